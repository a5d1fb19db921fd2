// The real program on the stand-in copy, headless, with the start menu: the menu
// reaches the screen, the keys move in it, Return on START GAME starts the game (its
// credits screen follows), Escape quits without a game.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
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

using whole_program::Capture;
using whole_program::close;
using whole_program::expected_picture;

double credits_match(const Capture& c, const std::vector<uint32_t>& picture) {
  int hits = 0, samples = 0;
  for (int y = 30; y < 140; y += 4)
    for (int x = 0; x < 640; x += 4, ++samples)
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)] & 0xFFFFFF);
  return static_cast<double>(hits) / samples;
}

// The credits screen's top band: the menu's bars give well under half of the samples,
// the credits screen about three quarters (its stars and texts move over the picture).
bool is_credits(const Capture& c, const std::vector<uint32_t>& picture) {
  return credits_match(c, picture) > 0.65;
}

// The start menu as shown: copper bars over the top 140 rows (bright, coloured, the
// same across a row), a black body with text in the settings and button bands.
bool looks_like_menu(const Capture& c) {
  int bright_rows = 0;
  for (int y = 12; y < 120; y += 6) {
    const uint32_t p = c.at(3, y);  // the left margin: bars only, no text
    if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 150) ++bright_rows;
    if (c.at(636, y) != p) return false;
  }
  int text_pixels = 0, other = 0;
  for (int y = 145; y < 470; y += 2) {
    for (int x = 0; x < 640; x += 2) {
      const uint32_t p = c.at(x, y);
      if (p == 0) continue;
      if ((x >= 56 && x < 600) || y > 455) {
        ++text_pixels;
      } else {
        ++other;
      }
    }
  }
  return bright_rows >= 3 && text_pixels > 2000 && other < text_pixels / 10;
}

struct ProgramRun {
  int status = -1;
  std::string output;
  std::vector<Capture> shots;
  bool settings_written = false;
};

// English by default, so the game's screens are the game folder's own pictures.
ProgramRun run_program(const std::string& script, int quit_ms, const std::string& save = "",
                       const std::string& switches = "--pencere --ingilizce", bool automatic = true) {
  TempDir dir("menu-e2e");
  const fs::path captures = dir.path / "kareler";
  const fs::path user = dir.path / "user";
  fs::create_directories(captures);
  fs::create_directories(user);
  if (!save.empty()) write_file(user / "devam.ini", save);
  whole_program::Launch launch;
  launch.user = user;
  launch.captures = captures;
  launch.capture_every = 200;
  launch.script = script;
  launch.quit_ms = quit_ms;
  launch.switches = switches;
  launch.automatic = automatic;
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  ProgramRun run;
  run.status = finished.status;
  run.output = finished.output;
  run.shots = whole_program::read_captures(captures, whole_program::game_sized);
  run.settings_written = fs::exists(user / "ayarlar.ini");
  if (const char* keep = std::getenv("KRV_TEST_KEEP")) {
    std::error_code ignored;
    fs::copy(captures, fs::path(keep) / std::to_string(std::hash<std::string>{}(script)),
             fs::copy_options::recursive, ignored);
  }
  return run;
}

class ProgramMenuEndToEnd : public ::testing::Test {
 protected:
  std::vector<uint32_t> credits;
  void SetUp() override {
    const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
    set_game_folder(game.c_str());
    ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
    credits = expected_picture(CREDITS_PICTURE_NAME);
  }
};

constexpr uint32_t ENTER_MS = 2200;

TEST_F(ProgramMenuEndToEnd, ReturnOnStartGameStartsTheGame) {
  // Up to RECORDING, down back to START GAME, then Return.
  const ProgramRun run = run_program("1200:K26;1700:K28;" + std::to_string(ENTER_MS) + ":K0D;2300:U0D", 5000);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_GE(run.shots.size(), 8u);
  int menus_before = 0, credits_after = 0, menus_after = 0, credits_before = 0;
  for (const Capture& c : run.shots) {
    const bool menu = looks_like_menu(c);
    const bool game = is_credits(c, credits);
    EXPECT_FALSE(menu && game) << c.ms;
    if (c.ms < ENTER_MS) {
      menus_before += menu;
      credits_before += game;
    } else if (c.ms > ENTER_MS + 600) {
      menus_after += menu;
      credits_after += game;
    }
  }
  EXPECT_GE(menus_before, 3) << "the start menu never reached the screen";
  EXPECT_EQ(credits_before, 0);
  EXPECT_GE(credits_after, 2) << "the game did not start after Return on START GAME";
  EXPECT_EQ(menus_after, 0);
  EXPECT_FALSE(run.settings_written) << "automated runs never write ayarlar.ini";
}

TEST_F(ProgramMenuEndToEnd, MovingTheSelectionChangesTheMenuPicture) {
  const ProgramRun run = run_program("1000:K26;2000:K1B", 3000);
  ASSERT_EQ(run.status, 0) << run.output;
  const Capture* before = nullptr;
  const Capture* after = nullptr;
  for (const Capture& c : run.shots) {
    if (c.ms < 1000 && looks_like_menu(c)) before = &c;
    if (c.ms > 1100 && c.ms < 2000 && looks_like_menu(c) && !after) after = &c;
  }
  ASSERT_TRUE(before && after);
  // The RECORDING row (baseline 358) lights up, the START GAME button (396) goes dark.
  const auto band_differs = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 40; x < 600; ++x)
        if (before->at(x, y) != after->at(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(band_differs(340, 362));
  EXPECT_TRUE(band_differs(372, 400));
  EXPECT_FALSE(band_differs(200, 334));  // the rows above stay as they were
}

// Without KRV_OTO, which would keep the settings from being saved at all: Escape
// leaves without writing them, START writes them before the game.
TEST_F(ProgramMenuEndToEnd, EscapeQuitsBeforeTheGameWithoutSavingTheSettings) {
  const ProgramRun run = run_program("1000:K1B", 6000, "", "--pencere --ingilizce", false);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_FALSE(run.shots.empty());
  for (const Capture& c : run.shots) {
    EXPECT_LT(c.ms, 1500u) << "the program went on after Escape";
    EXPECT_FALSE(is_credits(c, credits));
  }
  EXPECT_FALSE(run.settings_written);
}

TEST_F(ProgramMenuEndToEnd, StartSavesTheSettings) {
  const ProgramRun run = run_program("1000:K0D;1050:U0D", 3000, "", "--pencere --ingilizce", false);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.settings_written);
  bool game_seen = false;
  for (const Capture& c : run.shots) game_seen = game_seen || is_credits(c, credits);
  EXPECT_TRUE(game_seen) << "START led to the game";
}

TEST_F(ProgramMenuEndToEnd, ContinueIsOfferedWithAValidSave) {
  // Three buttons: the first is CONTINUE, and Return on it starts the game too.
  const ProgramRun run =
      run_program("1500:K0D", 4000, "# Korvan recomp devam kaydi\nbolum=4\nskor=900\ncan=2\n");
  ASSERT_EQ(run.status, 0) << run.output;
  bool menu_seen = false, game_seen = false;
  for (const Capture& c : run.shots) {
    if (c.ms < 1500 && looks_like_menu(c)) {
      menu_seen = true;
      // Text in the third button's band (baseline 460) only with three buttons.
      int lit = 0;
      for (int y = 440; y < 462; ++y)
        for (int x = 200; x < 440; ++x) lit += c.at(x, y) != 0;
      EXPECT_GT(lit, 50) << c.ms;
    }
    if (c.ms > 2200 && is_credits(c, credits)) game_seen = true;
  }
  EXPECT_TRUE(menu_seen);
  EXPECT_TRUE(game_seen);
}

}  // namespace
