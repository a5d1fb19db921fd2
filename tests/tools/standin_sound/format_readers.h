// Small readers of the stand-in's file formats, written from the format
// descriptions independently of the game's own readers.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::string& path) { return file_bytes(path); }

inline std::string game_path(const std::string& name) {
  return std::string(KRV_STANDIN_DIR) + "/game/" + name;
}

inline std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline unsigned u16_at(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
inline bool tag_at(const Bytes& b, std::size_t at, const char* tag) {
  return b.size() >= at + 4 &&
         std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4) == tag;
}

// Works for any struct with an error member, and hands back the partly filled copy it was given.
template <class Info>
Info fail(Info info, const char* message) {
  info.error = message;
  return info;
}

// ---- RIFF WAVE ----

struct WavInfo {
  unsigned format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::vector<double> samples;  // first channel, -1..1
  std::string error;
};

inline WavInfo read_wav(const Bytes& b) {
  WavInfo w;
  if (b.size() < 12 || !tag_at(b, 0, "RIFF") || !tag_at(b, 8, "WAVE")) return fail(w, "not RIFF WAVE");
  // The RIFF size leaves out the tag and the size field itself, so a 44-byte file stores 36.
  if (u32_at(b, 4) + 8 != b.size()) return fail(w, "RIFF size does not match the file");
  std::size_t at = 12;
  bool fmt = false, data = false;
  std::size_t data_at = 0, data_size = 0;
  // Walks the chunks in whatever order they come and skips unknown ones; fmt and data are judged
  // only after the walk.
  while (at + 8 <= b.size()) {
    const std::uint32_t size = u32_at(b, at + 4);
    if (at + 8 + size > b.size()) return fail(w, "chunk runs past the end");
    if (tag_at(b, at, "fmt ") && size >= 16) {
      fmt = true;
      w.format = u16_at(b, at + 8);
      w.channels = u16_at(b, at + 10);
      w.rate = u32_at(b, at + 12);
      w.bits = u16_at(b, at + 22);
    } else if (tag_at(b, at, "data")) {
      data = true;
      data_at = at + 8;
      data_size = size;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data) return fail(w, "missing fmt or data");
  if (w.format != 1 || (w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16))
    return fail(w, "format the game cannot play");
  // Bytes for one sample of every channel, 4 for 16-bit stereo. The format check above keeps this
  // from being 0, which would make the loop below endless.
  const std::size_t frame = w.channels * w.bits / 8;
  for (std::size_t i = 0; i + frame <= data_size; i += frame) {
    const std::size_t p = data_at + i;
    // 8-bit samples are unsigned around 128, so 0 becomes -1.0 and 128 becomes 0.0; 16-bit ones
    // are signed. Reading only at the frame's start picks the first channel.
    w.samples.push_back(w.bits == 8 ? (b[p] - 128) / 128.0
                                    : static_cast<std::int16_t>(u16_at(b, p)) / 32768.0);
  }
  return w;
}

// ---- RIFF MIDS ----

struct MidsEvent {
  std::uint64_t tick;
  std::uint32_t word;
};

struct MidsInfo {
  std::uint32_t division = 0, max_buffer = 0, flags = 0, buffer_count = 0;
  std::vector<std::uint32_t> buffer_bytes;
  std::vector<MidsEvent> events;  // long events excluded
  std::string error;
};

inline MidsInfo read_mids(const Bytes& b) {
  MidsInfo m;
  if (b.size() < 20 || !tag_at(b, 0, "RIFF") || !tag_at(b, 8, "MIDS")) return fail(m, "not RIFF MIDS");
  if (u32_at(b, 4) > b.size() - 8) return fail(m, "RIFF length too large");
  if (!tag_at(b, 12, "fmt ")) return fail(m, "fmt chunk not first");
  const std::uint32_t f = u32_at(b, 16);
  if (f < 12 || f > b.size() - 20) return fail(m, "bad fmt size");
  m.division = u32_at(b, 20);
  m.max_buffer = u32_at(b, 24);
  m.flags = u32_at(b, 28);
  const std::size_t d = 20 + f;
  if (d + 12 > b.size() || !tag_at(b, d, "data")) return fail(m, "no data chunk");
  const std::uint32_t size = u32_at(b, d + 4);
  if (size < 4 || d + 8 + size > b.size()) return fail(m, "bad data size");
  const std::size_t end = d + 8 + size;
  m.buffer_count = u32_at(b, d + 8);
  // An event is a tick delta and an event word, with one more word between them unless flag bit 0
  // is set. The event word is the last four bytes in both layouts.
  const std::size_t stride = (m.flags & 1) ? 8 : 12;
  std::size_t at = d + 12;
  // Runs on across buffers, so that each stored event has an absolute tick.
  std::uint64_t tick = 0;
  for (std::uint32_t k = 0; k < m.buffer_count; ++k) {
    if (at + 8 > end) return fail(m, "buffer header past the data");
    const std::uint32_t n = u32_at(b, at + 4);
    if (n > m.max_buffer || at + 8 + n > end) return fail(m, "buffer larger than allowed");
    if (n % stride != 0) return fail(m, "buffer not whole events");
    m.buffer_bytes.push_back(n);
    std::size_t e = at + 8;
    const std::size_t buffer_end = at + 8 + n;
    while (e + stride <= buffer_end) {
      tick += u32_at(b, e);
      const std::uint32_t word = u32_at(b, e + stride - 4);
      e += stride;
      // The high bit marks a long event, whose low 24 bits give a byte count padded to a multiple
      // of four: 5 bytes skip 8. Its delta has already been added to tick, so later events keep
      // their time.
      if (word & 0x80000000u) {
        e += ((word & 0xFFFFFFu) + 3) / 4 * 4;
        continue;
      }
      m.events.push_back({tick, word});
    }
    at = buffer_end;
  }
  return m;
}

// Seconds from the first event to the last, with the player's default tempo until the first tempo event.
inline double mids_seconds(const MidsInfo& m) {
  double seconds = 0.0;
  double tempo = 500000.0;
  std::uint64_t last = 0;
  for (const MidsEvent& e : m.events) {
    // Adds the time before this event at the old tempo, so a tempo event affects only what follows
    // it. At 500000 microseconds per quarter note and division 96, a gap of 96 ticks adds 0.5
    // seconds.
    seconds += static_cast<double>(e.tick - last) * tempo / 1e6 / m.division;
    last = e.tick;
    if (((e.word >> 24) & 0x3F) == 1) tempo = e.word & 0xFFFFFFu;
  }
  return seconds;
}
