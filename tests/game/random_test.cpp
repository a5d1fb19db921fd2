// The game's random generator.
#include <gtest/gtest.h>

#include "game/random.h"

namespace {

TEST(GameRand, LinearCongruentialSequence) {
  seed_rand(0);
  EXPECT_EQ(game_rand(), 38);  // state 2531011
  // The next states follow state * 214013 + 2531011.
  uint32_t state = 2531011u;
  // The unsigned state wraps modulo 2^32, and a draw is bits 16 to 30: 2531011 >> 16 is the 38
  // above.
  for (int i = 0; i < 1000; ++i) {
    state = state * 214013u + 2531011u;
    ASSERT_EQ(game_rand(), static_cast<int32_t>((state >> 16) & 0x7FFF)) << i;
  }
  seed_rand(12345);
  const int32_t a = game_rand();
  seed_rand(12345);
  EXPECT_EQ(game_rand(), a);
}

TEST(GameRand, RandBelowStaysInRangeAndDrawsOnce) {
  // 32768 and 40000 lie above the largest draw, 32767.
  const int32_t limits[] = {1, 2, 6, 300, 32768, 40000};
  for (int32_t n : limits) {
    seed_rand(7);
    for (int i = 0; i < 200; ++i) {
      const int32_t v = rand_below(n);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, n);
    }
  }
  // Reseeding gives both calls the same draw, so the result must be that draw modulo 1000.
  seed_rand(99);
  const int32_t first = game_rand();
  seed_rand(99);
  EXPECT_EQ(rand_below(1000), first % 1000);
  // A limit of zero or less leaves no valid range, and the answer is 0.
  EXPECT_EQ(rand_below(0), 0);
  EXPECT_EQ(rand_below(-5), 0);
}

}  // namespace
