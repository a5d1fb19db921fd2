/*
 * Supplies a seeded random generator, little-endian byte writers and a file writer that renames a
 * finished temporary file into place.
 */
#include "tools/standin_sound/common.h"

#include <cstdio>
#include <filesystem>

// A zero state stays zero for good, so seeds must not be zero.
std::uint32_t rng_next(Rng& rng) {
  std::uint32_t x = rng.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.state = x;
  return x;
}

// The top 24 bits over 2^24 fit a double exactly and stay below 1.
double rng_unit(Rng& rng) { return static_cast<double>(rng_next(rng) >> 8) / 16777216.0; }

double rng_signed(Rng& rng) { return rng_unit(rng) * 2.0 - 1.0; }

int rng_below(Rng& rng, int n) { return static_cast<int>(rng_next(rng) % static_cast<std::uint32_t>(n)); }

void put_u16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put_u32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

void put_tag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

bool write_file_atomic(const std::string& path, const Bytes& data) {
  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  // An empty vector may have no buffer, so fwrite is not called for it.
  const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // Closing flushes the last bytes, so a full disk may show only here.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(temp.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}
