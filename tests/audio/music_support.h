// Song images built in memory, a gated fake clock for the music thread, and log reading.
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "audio/mds.h"
#include "audio/music.h"
#include "tests/app/test_support.h"

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void set32(Bytes& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_tag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

inline uint32_t short_msg(uint32_t status, uint32_t d1, uint32_t d2) {
  return status | (d1 << 8) | (d2 << 16);
}
inline uint32_t tempo_event(uint32_t us_per_quarter) { return 0x01000000u | us_per_quarter; }
inline constexpr uint32_t NOP_EVENT = 0x02000000u;

struct MdsEvent {
  uint32_t delta;
  uint32_t word;
  Bytes params = {};  // long events: the parameters (padded when written)
};
inline MdsEvent long_event(uint32_t delta, uint32_t length) {
  return MdsEvent{delta, 0x80000000u | length, Bytes(length, 0xEE)};
}

struct MdsBuffer {
  uint32_t start_tick;
  std::vector<MdsEvent> events;
};

// The bytes of one buffer's events; stream ids (zero) when stream_ids is set.
inline Bytes buffer_events(const MdsBuffer& buffer, bool stream_ids) {
  Bytes b;
  for (const MdsEvent& e : buffer.events) {
    put32(b, e.delta);
    if (stream_ids) put32(b, 0);
    put32(b, e.word);
    b.insert(b.end(), e.params.begin(), e.params.end());
    while (b.size() % 4) b.push_back(0);
  }
  return b;
}

// Room the game's stream layer needs for one buffer: events with stream ids (12
// bytes each, which is what 8-byte events widen to).
inline uint32_t widened_size(const MdsBuffer& buffer) {
  return static_cast<uint32_t>(buffer_events(buffer, true).size());
}

// Offsets with the fmt chunk of 12 bytes.
inline constexpr size_t DATA_TAG_OFFSET = 32;
inline constexpr size_t DATA_SIZE_OFFSET = 36;
inline constexpr size_t BUFFER_COUNT_OFFSET = 40;
inline constexpr size_t FIRST_BUFFER_OFFSET = 44;

// A complete song: RIFF, MIDS, fmt (division, largest buffer, flags), data.
// max_buffer 0 picks the smallest size the song's buffers need.
inline Bytes make_mds(uint32_t division, uint32_t flags, const std::vector<MdsBuffer>& buffers,
                      uint32_t max_buffer = 0) {
  Bytes data;
  put32(data, static_cast<uint32_t>(buffers.size()));
  uint32_t needed = 0;
  for (const MdsBuffer& buffer : buffers) {
    const Bytes events = buffer_events(buffer, !(flags & 1));
    put32(data, buffer.start_tick);
    put32(data, static_cast<uint32_t>(events.size()));
    data.insert(data.end(), events.begin(), events.end());
    needed = std::max(needed, widened_size(buffer));
  }
  Bytes b;
  put_tag(b, "RIFF");
  put32(b, 0);
  put_tag(b, "MIDS");
  put_tag(b, "fmt ");
  put32(b, 12);
  put32(b, division);
  put32(b, max_buffer ? max_buffer : needed);
  put32(b, flags);
  put_tag(b, "data");
  put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  set32(b, 4, static_cast<uint32_t>(b.size() - 8));
  return b;
}

// The music thread's clock: time moves only by its sleeps, and a sleep that would
// pass `limit` waits (in real time) until the test moves the limit or music stops.
namespace fake_clock {
inline std::atomic<uint64_t> now{0};
inline std::atomic<uint64_t> limit{UINT64_MAX};
inline std::atomic<uint64_t> blocked_at{0};
inline uint64_t now_ns() { return now.load(); }
inline void sleep_ns(uint64_t ns) {
  const uint64_t target = now.load() + ns;
  while (target > limit.load() && music_running()) {
    blocked_at.store(limit.load());
    SDL_Delay(1);
  }
  now.store(target);
}
inline const MusicClock CLOCK{now_ns, sleep_ns};

inline void reset() {
  now = 1000000000ull;  // not zero, so log times are measured from the log's opening
  limit = UINT64_MAX;
  blocked_at = 0;
  music_set_clock(&CLOCK);
}
inline constexpr uint64_t MS = 1000000ull;
// How long a test waits, in real time, for the music thread to get where it must; only a
// thread that never gets there runs into it (a loaded machine with sanitizers took over
// five seconds).
inline constexpr uint64_t THREAD_PATIENCE_MS = 120000;

// Lets the music thread run until its next sleep would pass `ms` after `base`.
// false if it did not get there within THREAD_PATIENCE_MS.
inline bool run_until(uint64_t base, uint64_t ms) {
  const uint64_t at = base + ms * MS;
  limit = at;
  const uint64_t give_up = SDL_GetTicks() + THREAD_PATIENCE_MS;
  while (SDL_GetTicks() < give_up) {
    if (blocked_at.load() == at) return true;
    SDL_Delay(1);
  }
  return blocked_at.load() == at;
}
}  // namespace fake_clock

// Waits (real time) until a thread has ended by itself; false after THREAD_PATIENCE_MS.
inline bool wait_music_end() {
  const uint64_t give_up = SDL_GetTicks() + fake_clock::THREAD_PATIENCE_MS;
  while (music_running() && SDL_GetTicks() < give_up) SDL_Delay(1);
  return !music_running();
}

inline std::vector<std::string> read_lines(const fs::path& path) {
  std::istringstream in(read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 32 lines music_all_notes_off writes at time `ms` (three decimals).
inline std::vector<std::string> all_notes_off_lines(const std::string& ms) {
  std::vector<std::string> lines;
  static const char* const HEX = "0123456789abcdef";
  for (int c = 0; c < 16; ++c) {
    lines.push_back(ms + " 007bb" + HEX[c]);
    lines.push_back(ms + " 0079b" + HEX[c]);
  }
  return lines;
}
