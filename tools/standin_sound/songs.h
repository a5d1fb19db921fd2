// The six songs, composed in code and written as RIFF MIDS MIDI-stream files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_sound/common.h"

inline constexpr std::uint32_t SONG_TICKS_PER_QUARTER = 120;
inline constexpr std::uint32_t SONG_BUFFER_BYTES = 4096;

struct TimedEvent {
  std::uint32_t tick;   // absolute
  std::uint32_t event;  // MIDI-stream event word: short message, tempo or no-op
};

struct SongFile {
  std::string name;
  Bytes bytes;
};

// Packs events (sorted by tick) into buffers of at most SONG_BUFFER_BYTES.
Bytes mds_from_events(const std::vector<TimedEvent>& events);
std::vector<SongFile> make_songs();
