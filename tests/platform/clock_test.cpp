/*
 * Checks the time functions over a clock source that can be swapped while the program runs. The
 * fixture starts each of its tests on a virtual clock at zero, and a test may restart it at
 * another nanosecond value. The source is shared by the whole process, so TearDown puts the
 * platform clock back; the last test has no fixture and does this itself.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { use_virtual_clock(0); }
  void TearDown() override { set_clock_source(nullptr); }
};

TEST_F(VirtualClock, WaitsMoveTimeAndNothingElseDoes) {
  use_virtual_clock(5'000'000'123ull);
  EXPECT_EQ(ticks_ms(), 5000u);
  EXPECT_EQ(ticks_ms(), 5000u);
  delay_ms(17);
  EXPECT_EQ(ticks_ns(), 5'017'000'123ull);
  // 5,017,000,123 + 999,877 ns is exactly 5,018 ms; one nanosecond less would still read 5,017.
  delay_ns(999'877);
  EXPECT_EQ(ticks_ms(), 5018u);
  advance_virtual_clock(2'000'000);
  EXPECT_EQ(ticks_ms(), 5020u);
  EXPECT_EQ(perf_frequency(), 1'000'000'000ull);
  EXPECT_EQ(perf_counter(), ticks_ns());
}

TEST_F(VirtualClock, GameClockIsTicksTruncatedTo32Bits) {
  use_virtual_clock((0x100000000ull + 42) * 1'000'000ull);
  EXPECT_EQ(ticks_ms(), 0x100000000ull + 42);
  EXPECT_EQ(game_clock_ms(), 42u);
}

TEST_F(VirtualClock, ClockOutsideWindow) {
  struct Case {
    uint64_t now_ms;
    uint32_t start, length;
    int expect;
  } cases[] = {
      {1000, 1000, 20, 0},                   // at the start: inside
      {1019, 1000, 20, 0},                   // last inside millisecond
      {1020, 1000, 20, 1},                   // at start + length: outside
      {999, 1000, 20, 1},                    // before start
      {5, 0xFFFFFFF0u, 32, 1},               // the end wraps to 16; 5 is below start
      {0xFFFFFFF5u, 0xFFFFFFF0u, 32, 1},     // wrapped window: the game's rule says outside
      {0x100000000ull + 1005, 1000, 20, 0},  // the game clock wrapped: compared in 32 bits
      {1000, 1000, 0, 1},                    // empty window
  };
  for (const Case& c : cases) {
    use_virtual_clock(c.now_ms * 1'000'000ull);
    // Inside means start <= now < start + length, with the sum cut to 32 bits. A window from
    // 0xFFFFFFF0 of length 32 ends at 16, so no time can satisfy both bounds.
    EXPECT_EQ(clock_outside(c.start, c.length), c.expect) << c.now_ms << " " << c.start << "+" << c.length;
  }
}

TEST(PlatformClock, IsRestoredAndMonotonic) {
  use_virtual_clock(7);
  set_clock_source(nullptr);
  const uint64_t a = ticks_ns();
  delay_ms(2);
  const uint64_t b = ticks_ns();
  EXPECT_GE(b - a, 2'000'000ull);
  EXPECT_GT(perf_frequency(), 0u);
  EXPECT_EQ(platform_clock()->now_ns, platform_clock()->now_ns);
  // A custom source is used as given.
  static uint64_t fake = 0;
  // Waits count double and the counter runs at half, so each function shows which callback it
  // used: 3 ms adds 6,000,000 ns, read as 6 ms and a counter of 3,000,000.
  static const ClockSource custom{[] { return fake; }, [](uint64_t ns) { fake += 2 * ns; },
                                  [] { return fake / 2; }, [] { return uint64_t{500}; }};
  set_clock_source(&custom);
  delay_ms(3);
  EXPECT_EQ(ticks_ms(), 6u);
  EXPECT_EQ(perf_counter(), 3'000'000u);
  EXPECT_EQ(perf_frequency(), 500u);
  set_clock_source(nullptr);
}

}  // namespace
