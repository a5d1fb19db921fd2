// From play to the high-score table and back to the title: a continued game with one
// life loses its ball, the name typed on the high-score screen lands at the top of
// the per-user "tally.dat" above the shifted defaults, and a click shows the title.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/session_support.h"

namespace {

using session::Capture;
using session::ProgramRun;

constexpr uint32_t TITLE_PICTURE_NAME = 10464;
constexpr uint32_t HIGH_SCORE_PICTURE_NAME = 5744;
constexpr uint32_t LAUNCH_MS = 7800;
constexpr uint32_t NAME_MS = 15000;  // the lost ball's fades are over by then
constexpr uint32_t TITLE_CLICK_MS = 18000;
constexpr unsigned SAVED_SCORE = 5000;  // above every default score

struct Entry {
  std::string name;
  uint32_t score = 0;
};

std::vector<Entry> table(const std::string& bytes) {
  std::vector<Entry> out;
  for (size_t at = 0; at + 44 <= bytes.size(); at += 44) {
    Entry e;
    e.name = std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 40));
    std::memcpy(&e.score, bytes.data() + at + 40, 4);
    out.push_back(e);
  }
  return out;
}

TEST(GameOverEndToEnd, NameEnteredAfterTheLastLifeTopsTheTable) {
  const std::vector<uint32_t> hall = session::expected_picture(HIGH_SCORE_PICTURE_NAME);
  const std::vector<uint32_t> title = session::expected_picture(TITLE_PICTURE_NAME);
  TempDir dir("game-over");
  const fs::path user = dir.path / "user";
  write_file(user / "devam.ini",
             "# Korvan recomp devam kaydi\nbolum=0\nskor=" + std::to_string(SAVED_SCORE) + "\ncan=1\n");
  // Continue, credits, title, play; launch and move the paddle to the far left so the
  // ball is lost; then type "Zed 7" (Shift for the capital) and Enter, then click.
  const std::string n = std::to_string(NAME_MS);
  const std::string script = "1000:K0D;1050:U0D;3000:K20;5700:M400,240;5800:L;5850:l;" +
                             std::to_string(LAUNCH_MS) + ":L;7850:l;" + "7950:M20,240;" + n +
                             ":K10;15050:K5A;15100:U10;15150:K45;15200:K44;15250:K20;15300:K37;16000:K0D;" +
                             std::to_string(TITLE_CLICK_MS) + ":L;18050:l";
  const ProgramRun run = session::run_program(user, {script, 19500, "--ingilizce", 400});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(user / "devam.ini")) << "the continued save was not consumed";

  const std::vector<Entry> defaults = table(read_file(session::standin_game() / "TALLY.DAT"));
  ASSERT_EQ(defaults.size(), 15u);
  const std::string bytes = read_file(user / "tally.dat");
  ASSERT_EQ(bytes.size(), 660u) << "no per-user high-score file\n" << run.output;
  const std::vector<Entry> scores = table(bytes);
  EXPECT_EQ(scores[0].name, "Zed 7");
  // The saved score plus the bricks the ball broke.
  EXPECT_GT(scores[0].score, SAVED_SCORE);
  EXPECT_LT(scores[0].score, SAVED_SCORE + 2000);
  for (size_t i = 1; i < 15; ++i) {
    EXPECT_EQ(scores[i].name, defaults[i - 1].name) << i;
    EXPECT_EQ(scores[i].score, defaults[i - 1].score) << i;
  }

  // The high-score screen came between the lost ball and the click, the title after.
  bool hall_seen = false, title_after = false;
  for (const Capture& c : run.shots) {
    const bool is_hall = session::match(c, hall, 0, 0, 640, 130) > 0.8;
    const bool is_title = session::match(c, title, 0, 300, 640, 440) > 0.8;
    EXPECT_FALSE(is_hall && is_title) << c.ms;
    if (c.ms > LAUNCH_MS && c.ms < TITLE_CLICK_MS) {
      hall_seen = hall_seen || is_hall;
      EXPECT_FALSE(is_title) << c.ms;
    }
    if (c.ms > TITLE_CLICK_MS + 800) {
      EXPECT_FALSE(is_hall) << c.ms;
      title_after = title_after || is_title;
    }
  }
  EXPECT_TRUE(hall_seen) << "the high-score screen never reached the screen";
  EXPECT_TRUE(title_after) << "the click on the table did not lead to the title";
}

}  // namespace
