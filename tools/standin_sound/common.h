// Small shared pieces of the sound, song and board generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// xorshift32: our own fixed-seed generator, so output never depends on the
// standard library's distributions.
struct Rng {
  std::uint32_t state;
};

std::uint32_t rng_next(Rng& rng);
double rng_unit(Rng& rng);    // [0, 1)
double rng_signed(Rng& rng);  // [-1, 1)
int rng_below(Rng& rng, int n);

void put_u16(Bytes& out, unsigned value);
void put_u32(Bytes& out, std::uint32_t value);
void put_tag(Bytes& out, const char* tag);

// Writes under a temporary name first so a reader never sees half a file.
bool write_file_atomic(const std::string& path, const Bytes& data);
