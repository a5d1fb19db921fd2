// A small reader of the picture (PCX subset) and sprite-bank formats, written
// apart from the game's loaders so the generated art is checked independently.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace art_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  int width = 0, height = 0;
  int bits = 0, encoding = 0, planes = 0;
  int marker = -1;              // the byte before the palette
  bool exact = false;           // the pixel data ends right at the marker
  std::vector<uint8_t> pixels;  // top row first
  std::array<Rgb, 256> palette{};
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Glyph {
  int width = 0, height = 0, code = 0, y_offset = 0;
  std::vector<uint8_t> pixels;  // top row first
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Glyph&) const = default;
};

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& p) { return file_bytes(p); }

inline int le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}
inline int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                              static_cast<uint32_t>(b[at + 2]) << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

inline std::optional<Picture> decode_picture(const std::vector<uint8_t>& b) {
  if (b.size() < 128 + 769) return std::nullopt;
  Picture p;
  p.encoding = b[2];
  p.bits = b[3];
  p.planes = b[65];
  p.width = le16(b, 8) - le16(b, 4) + 1;
  p.height = le16(b, 10) - le16(b, 6) + 1;
  if (p.width <= 0 || p.height <= 0) return std::nullopt;
  const size_t end = b.size() - 769, total = static_cast<size_t>(p.width) * p.height;
  size_t i = 128;
  while (p.pixels.size() < total && i < end) {
    uint8_t v = b[i++];
    size_t run = 1;
    if (v >= 192) {
      if (i >= end) break;
      run = v - 192u;
      v = b[i++];
    }
    for (size_t k = 0; k < run && p.pixels.size() < total; ++k) p.pixels.push_back(v);
  }
  if (p.pixels.size() != total) return std::nullopt;
  p.exact = i == end;
  p.marker = b[end];
  for (int c = 0; c < 256; ++c) p.palette[c] = {b[end + 1 + 3 * c], b[end + 2 + 3 * c], b[end + 3 + 3 * c]};
  return p;
}

// Every record of the bank, or nothing when the file is cut short or malformed.
inline std::optional<std::vector<Glyph>> decode_bank(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return std::nullopt;
  int32_t n = le32(b, 0);
  if (n < 0) return std::nullopt;
  std::vector<Glyph> out;
  size_t at = 4;
  for (int32_t k = 0; k < n; ++k) {
    if (at + 13 > b.size()) return std::nullopt;
    Glyph g;
    g.width = le32(b, at);
    g.height = le32(b, at + 4);
    g.code = b[at + 8];
    g.y_offset = le32(b, at + 9);
    at += 13;
    if (g.width < 1 || g.height < 1) return std::nullopt;
    size_t size = static_cast<size_t>(g.width) * g.height;
    if (at + size > b.size()) return std::nullopt;
    g.pixels.resize(size);
    for (int y = 0; y < g.height; ++y)  // the file stores the bottom row first
      for (int x = 0; x < g.width; ++x)
        g.pixels[static_cast<size_t>(y) * g.width + x] =
            b[at + static_cast<size_t>(g.height - 1 - y) * g.width + x];
    at += size;
    out.push_back(std::move(g));
  }
  if (at != b.size()) return std::nullopt;
  return out;
}

// The game renderer's lookup: frames 1..N-1, first match; the last frame never.
inline const Glyph* find_glyph(const std::vector<Glyph>& font, int code) {
  for (size_t k = 0; k + 1 < font.size(); ++k)
    if (font[k].code == code) return &font[k];
  return nullptr;
}

}  // namespace art_test
