// The game's random numbers: one generator serves every draw, so the order of draws
// decides the game.
#pragma once

#include <cstdint>

void seed_rand(uint32_t seed);
// 0 ... 32767.
int32_t game_rand();
// 0 ... n-1 for n > 0; 0 for n <= 0 (no draw is made then).
int32_t rand_below(int32_t n);
