#include "game/random.h"

namespace {
uint32_t rng_state = 0;
}

void seed_rand(uint32_t seed) { rng_state = seed; }

int32_t game_rand() {
  rng_state = rng_state * 214013u + 2531011u;
  return static_cast<int32_t>((rng_state >> 16) & 0x7FFF);
}

int32_t rand_below(int32_t n) {
  // A modulo by zero would stop the process; no caller asks for an empty range.
  if (n <= 0) return 0;
  return game_rand() % n;
}
