/*
 * Feeds hand-made memory readings to soak::MemoryWatch and checks which one it first rejects, and
 * what it reports after a run that passes. The watch carries its level and peak from sample to
 * sample, so readings go in by rising time and every case gets a fresh watch.
 */
#include "tools/soak/memory_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The samples rely on WARM - 1 still being warm-up time and WARM being past it.
constexpr uint64_t WARM = soak::MemoryWatch::WARM_UP_MS;

struct Sample {
  uint64_t ms;
  long kb;
  // True by default, so that time alone ends the warm-up.
  bool every_screen = true;
};

struct MemoryCase {
  const char* name;
  std::vector<Sample> samples;
  int first_broken;  // index of the first sample that breaks the rule, -1 for none
};

// The level is the warm-up's highest sample (the warm-up ends with both its time past and
// every screen entered); after it, 5 % above that level is allowed.
TEST(MemoryWatch, BreaksOnlyPastFivePercentAboveTheWarmUpLevel) {
  // In the slow leak the level is 100000 and the limit 105000: 103000 passes and 106000 breaks at
  // index 3. In the every-screen case 120000 still raises the level, or 125000 would already break
  // at index 2.
  const std::vector<MemoryCase> cases = {
      {"flat", {{0, 50000}, {WARM - 1, 100000}, {WARM, 100000}, {WARM * 6, 105000}}, -1},
      {"the warm-up's peak is the level", {{0, 100000}, {WARM / 2, 80000}, {WARM, 104000}}, -1},
      {"growth during the warm-up is free", {{0, 10000}, {WARM - 1, 200000}, {WARM, 200000}}, -1},
      {"one kB past the allowed level", {{0, 100000}, {WARM, 105000}, {WARM * 2, 105001}}, 2},
      {"a slow leak",
       {{0, 100000}, {WARM, 101000}, {WARM * 2, 103000}, {WARM * 3, 106000}, {WARM * 4, 90000}},
       3},
      {"no sample in the warm-up: the first is the level", {{WARM * 2, 100000}, {WARM * 3, 106000}}, 1},
      {"the warm-up lasts until every screen is entered",
       {{0, 100000}, {WARM, 120000, false}, {WARM * 2, 125000, true}, {WARM * 3, 126000}, {WARM * 4, 132000}},
       4},
      {"once warm, a screen not seen again changes nothing",
       {{0, 100000}, {WARM, 100000}, {WARM * 2, 106000, false}},
       2},
  };
  for (const MemoryCase& c : cases) {
    soak::MemoryWatch watch;
    int broken_at = -1;
    // Stops at the first break, so the slow leak's closing 90000 is not fed in.
    for (size_t i = 0; i < c.samples.size() && broken_at < 0; ++i) {
      std::string broken, detail;
      if (!watch.sample(c.samples[i].ms, c.samples[i].kb, c.samples[i].every_screen, broken, detail)) {
        broken_at = static_cast<int>(i);
        EXPECT_EQ(broken, "memory-flat") << c.name;
        EXPECT_NE(detail.find(std::to_string(c.samples[i].kb) + " kB"), std::string::npos)
            << c.name << ": " << detail;
      }
    }
    EXPECT_EQ(broken_at, c.first_broken) << c.name;
  }
}

TEST(MemoryWatch, ReportsTheLevelAndThePeakAfterTheWarmUp) {
  soak::MemoryWatch watch;
  std::string broken, detail;
  ASSERT_TRUE(watch.sample(0, 90000, true, broken, detail));
  ASSERT_TRUE(watch.sample(WARM - 1, 100000, true, broken, detail));
  // Warm-up samples leave the peak at 0, even the 100000 that sets the level.
  EXPECT_EQ(watch.peak_kb(), 0);
  ASSERT_TRUE(watch.sample(WARM, 99000, true, broken, detail));
  ASSERT_TRUE(watch.sample(WARM * 3, 102000, true, broken, detail));
  ASSERT_TRUE(watch.sample(WARM * 4, 101000, true, broken, detail));
  EXPECT_EQ(watch.warm_kb(), 100000);
  // The later 101000 does not lower the peak.
  EXPECT_EQ(watch.peak_kb(), 102000);
  EXPECT_EQ(watch.measured_until_ms(), WARM * 4);
}

}  // namespace
