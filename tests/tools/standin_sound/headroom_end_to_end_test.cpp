// The stand-in's effects leave the mixer headroom: a whole session of play, with
// bricks breaking and a lost ball and life sounding together, is recorded and no
// sample of the mix reaches full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/session_support.h"

namespace {

constexpr double RATE = 44100.0;
constexpr uint32_t PLAY_STARTS_MS = 7800;

// The play field's brick rows turn grey while a lost life is mourned.
bool field_is_grey(const session::Capture& c) {
  double chroma = 0, light = 0;
  int n = 0;
  for (int y = 95; y < 155; y += 3)
    for (int x = 80; x < 560; x += 3, ++n) {
      const uint32_t p = c.at(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      chroma += std::max({r, g, b}) - std::min({r, g, b});
      light += (r + g + b) / 3.0;
    }
  return n > 0 && chroma / n < 8 && light / n > 40;
}

TEST(HeadroomEndToEnd, PlayWithALostLifeNeverClips) {
  TempDir dir("headroom");
  const fs::path user = dir.path / "user";
  // Two lives: the first is lost and play goes on with the second.
  write_file(user / "devam.ini", "# Korvan recomp devam kaydi\nbolum=0\nskor=0\ncan=2\n");
  // Continue, credits, title, play; launch, then keep the paddle at the far left so
  // the ball is soon lost, and relaunch each second.
  std::string script = "1000:K0D;1050:U0D;3000:K20;5700:M400,240;5800:L;5850:l;" +
                       std::to_string(PLAY_STARTS_MS) + ":L;7850:l;7950:M20,240";
  for (int ms = 9000; ms < 17000; ms += 1000)
    script += ";" + std::to_string(ms) + ":L;" + std::to_string(ms + 50) + ":l";
  const session::ProgramRun run = session::run_program(user, {script, 18000, "--ingilizce", 250, true});
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GT(run.mix.size(), static_cast<size_t>(2 * RATE * 12)) << "most of the session is recorded";

  bool life_lost = false;
  for (const session::Capture& c : run.shots)
    life_lost = life_lost || (c.ms > PLAY_STARTS_MS && field_is_grey(c));
  EXPECT_TRUE(life_lost) << "the ball was never lost";

  float peak = 0;
  size_t clipped = 0;
  for (float v : run.mix) {
    peak = std::max(peak, std::fabs(v));
    if (std::fabs(v) >= 0.999f) ++clipped;
  }
  RecordProperty("peak", std::to_string(peak));
  RecordProperty("clipped", std::to_string(clipped));
  EXPECT_EQ(clipped, 0u) << "samples at full scale";
  // The sounds did play, and even their overlaps kept clear of full scale.
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.9f);
}

}  // namespace
