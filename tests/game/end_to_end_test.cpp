// The program on the stand-in copy, headless: the credits reach the screen, a key
// leads to the title, and the title's dots move between captures.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "game/assets/picture.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

constexpr uint32_t CREDITS_PICTURE_NAME = 10116;
constexpr uint32_t TITLE_PICTURE_NAME = 10464;
constexpr uint32_t KEY_AT_MS = 2500;

using whole_program::Capture;
using whole_program::close;
using whole_program::expected_picture;
using whole_program::read_capture;

// Share of sampled game pixels in rows top ... bottom that match the picture, counting
// only the pixels where it differs from `other` (so that what both screens share
// cannot make either match).
double match(const Capture& c, const std::vector<uint32_t>& picture, const std::vector<uint32_t>& other,
             int top, int bottom) {
  const int scale = c.width / 640;
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += 4) {
    for (int x = 0; x < 640; x += 4) {
      const size_t at = static_cast<size_t>(y * 640 + x);
      if (close(picture[at], other[at])) continue;
      ++samples;
      const uint32_t shown = c.pixels[static_cast<size_t>(y * scale) * static_cast<size_t>(c.width) +
                                      static_cast<size_t>(x * scale)];
      hits += close(shown & 0xFFFFFF, picture[at] & 0xFFFFFF);
    }
  }
  return samples ? static_cast<double>(hits) / samples : 0.0;
}

bool logo_area_differs(const Capture& a, const Capture& b) {
  const int scale = a.width / 640;
  for (int y = 37 * scale; y < 115 * scale; ++y)
    for (int x = 112 * scale; x < 530 * scale; ++x)
      if (a.pixels[static_cast<size_t>(y * a.width + x)] != b.pixels[static_cast<size_t>(y * b.width + x)])
        return true;
  return false;
}

// Under the sanitizers the audio libraries' own start-up allocations would count as
// leaks of the run; the run is judged by its pictures and exit status.
TEST(EndToEnd, CreditsThenTitleWithMovingDots) {
  const fs::path& game = whole_program::standin_game();
  ASSERT_TRUE(fs::exists(game / "KORVAN.EXE"));
  const whole_program::RunFolders folders("e2e");
  const fs::path& captures = folders.captures;
  const TempDir& dir = folders.dir;

  whole_program::Launch launch = folders.launch();
  launch.script = std::to_string(KEY_AT_MS) + ":K20;5600:M320,240;5700:L;5750:l";
  launch.quit_ms = 6500;
  launch.switches = "--pencere --hemen --ingilizce";
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  ASSERT_EQ(finished.status, 0) << finished.output;

  set_game_folder(game.c_str());
  ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  const std::vector<uint32_t> credits_picture = expected_picture(CREDITS_PICTURE_NAME);
  const std::vector<uint32_t> title_picture = expected_picture(TITLE_PICTURE_NAME);

  std::vector<Capture> shots;
  for (const whole_program::CaptureFile& file : whole_program::capture_files(captures)) {
    Capture c;
    c.ms = file.ms;
    ASSERT_TRUE(read_capture(file.path, c)) << file.path.filename().string();
    ASSERT_GE(c.width, 640);
    shots.push_back(std::move(c));
  }
  ASSERT_GE(shots.size(), 10u);

  int last_credits = -1, first_title = -1;
  std::vector<int> titles;
  for (size_t i = 0; i < shots.size(); ++i) {
    // The credits' heading band: below it the light bars and the texts move over the
    // picture, so rows further down match only at some moments.
    const bool credits = match(shots[i], credits_picture, title_picture, 24, 64) > 0.8;
    const bool title = match(shots[i], title_picture, credits_picture, 300, 440) > 0.8;
    EXPECT_FALSE(credits && title) << shots[i].ms;
    if (credits) last_credits = static_cast<int>(i);
    if (title) {
      if (first_title < 0) first_title = static_cast<int>(i);
      titles.push_back(static_cast<int>(i));
    }
  }
  ASSERT_GE(last_credits, 0) << "the credits never reached the screen";
  ASSERT_GE(first_title, 0) << "the title never reached the screen";
  EXPECT_LT(shots[static_cast<size_t>(last_credits)].ms, KEY_AT_MS + 500);
  EXPECT_GT(first_title, last_credits);
  EXPECT_GT(shots[static_cast<size_t>(first_title)].ms, KEY_AT_MS);
  ASSERT_GE(titles.size(), 2u);
  bool moved = false;
  for (size_t i = 1; i < titles.size(); ++i)
    moved = moved || logo_area_differs(shots[static_cast<size_t>(titles[i - 1])],
                                       shots[static_cast<size_t>(titles[i])]);
  EXPECT_TRUE(moved) << "the title's dots did not move between captures";
  // The click on the title left it: the last capture is no longer the title.
  EXPECT_LT(titles.back(), static_cast<int>(shots.size()) - 1);
}

}  // namespace
