// The program on the stand-in copy, headless: a click on the title starts play, the
// play screen (board, score, paddle) reaches the window, and after a second click the
// ball flies.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "game/assets/picture.h"
#include "game/play.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

constexpr uint32_t PLAY_AT_MS = 5700;    // the click on the title
constexpr uint32_t LAUNCH_AT_MS = 9000;  // the click that launches the ball
constexpr int PADDLE_AT = 400;

using whole_program::Capture;
using whole_program::close;
using whole_program::read_capture;

std::vector<uint32_t> backdrop() { return whole_program::expected_picture(PLAY_PICTURE_NAME); }

// Share of sampled pixels of the box that show the backdrop.
double match(const Capture& c, const std::vector<uint32_t>& picture, int left, int top, int right, int bottom,
             int step) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += step)
    for (int x = left; x < right; x += step) {
      ++samples;
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
    }
  return static_cast<double>(hits) / samples;
}

TEST(PlayEndToEnd, PlayReachesTheScreenAndTheBallFlies) {
  const fs::path& game = whole_program::standin_game();
  ASSERT_TRUE(fs::exists(game / "KORVAN.EXE"));
  const whole_program::RunFolders folders("play-e2e");
  const fs::path& captures = folders.captures;
  const TempDir& dir = folders.dir;
  const std::string at = std::to_string(PADDLE_AT);
  whole_program::Launch launch = folders.launch();
  launch.script = "2500:K20;5600:M" + at + ",240;" + std::to_string(PLAY_AT_MS) + ":L;5750:l;" +
                  std::to_string(LAUNCH_AT_MS) + ":L;9050:l";
  launch.quit_ms = 10500;
  launch.switches = "--pencere --hemen";
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  ASSERT_EQ(finished.status, 0) << finished.output;

  set_game_folder(game.c_str());
  ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  const std::vector<uint32_t> picture = backdrop();

  std::vector<Capture> play;
  for (const whole_program::CaptureFile& file : whole_program::capture_files(captures)) {
    Capture c;
    c.ms = file.ms;
    ASSERT_TRUE(read_capture(file.path, c)) << file.path.filename().string();
    ASSERT_GE(c.width, 640);
    // Play at full brightness: the empty lower field shows the backdrop.
    if (c.ms > PLAY_AT_MS && match(c, picture, 20, 360, 620, 440, 4) > 0.9) play.push_back(std::move(c));
  }
  ASSERT_GE(play.size(), 4u) << "play never reached the screen";

  // The serve's fade-in runs before the first play frame draws the paddle; from then
  // on every capture shows it under the pointer and nowhere else on its row.
  const auto paddle_shown = [&](const Capture& c) {
    return match(c, picture, PADDLE_AT - 20, 451, PADDLE_AT + 20, 459, 1) < 0.5;
  };
  const auto first = std::find_if(play.begin(), play.end(), paddle_shown);
  ASSERT_NE(first, play.end()) << "the paddle never appeared";
  EXPECT_LT(first->ms, PLAY_AT_MS + 2500);
  play.erase(play.begin(), first);
  for (const Capture& c : play) {
    // Bricks cover the field's upper rows of the first board.
    EXPECT_LT(match(c, picture, 20, 50, 620, 350, 3), 0.9) << c.ms;
    // The score's digit sits at the top left.
    EXPECT_LT(match(c, picture, 30, 4, 60, 31, 1), 0.9) << c.ms;
    EXPECT_TRUE(paddle_shown(c)) << c.ms;
    EXPECT_GT(match(c, picture, 40, 451, 200, 459, 1), 0.95) << c.ms;
  }

  // Before the launch the field above the paddle (and its glue) stands still; after
  // it the ball moves.
  std::vector<const Capture*> before, after;
  for (const Capture& c : play) (c.ms < LAUNCH_AT_MS ? before : after).push_back(&c);
  ASSERT_GE(before.size(), 2u);
  ASSERT_GE(after.size(), 2u);
  const auto field_differs = [](const Capture& a, const Capture& b) {
    for (int y = 60; y < 430; ++y)
      for (int x = 20; x < 620; ++x)
        if (a.at(x, y) != b.at(x, y)) return true;
    return false;
  };
  EXPECT_FALSE(field_differs(*before[before.size() - 2], *before.back()));
  bool moved = false;
  for (size_t i = 1; i < after.size(); ++i) moved = moved || field_differs(*after[i - 1], *after[i]);
  EXPECT_TRUE(moved) << "the ball did not fly";
}

}  // namespace
