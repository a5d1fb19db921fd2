// The game's songs: RIFF "MIDS" MIDI streams. The checks the game's stream layer makes
// before it accepts a song, and the flat event list the sequencer plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// "MDSI" while the instance is valid; "data" once closed, so a closed one is refused.
inline constexpr uint32_t SONG_SIGNATURE = 0x4953444D;
inline constexpr uint32_t SONG_CLOSED_SIGNATURE = 0x61746164;

inline constexpr uint32_t SONG_STATE_LOOP = 1u << 1;
inline constexpr uint32_t SONG_STATE_PAUSED = 1u << 2;

// One loaded song, owned by the current-song holder.
struct SongInstance {
  uint32_t signature;
  uint32_t time_format;
  uint32_t max_buffer_bytes;
  uint32_t format_flags;
  uint32_t playing;
  uint32_t state;
  uint32_t buffer_count;
  uint8_t* image;  // the whole file, released with std::free
  uint32_t image_size;
};

// 0 valid; 1 zero buffers (or no memory); 3 format error. Fills the fmt words and
// buffer_count of `instance` as far as the checks get.
int song_parse(SongInstance* instance, const uint8_t* image, size_t size);

// One sequencer event: absolute tick and the stream's event word.
struct SongEvent {
  uint32_t tick;
  uint32_t event;
  bool operator==(const SongEvent&) const = default;
};

// Builds `events` (replacing its contents) from a song image. `time_division` is set
// as soon as a fmt chunk is seen and otherwise keeps its value. 0 if at least one
// event was stored, else -1.
int song_events_build(const uint8_t* image, size_t size, uint32_t* time_division,
                      std::vector<SongEvent>* events);
