// The ESC menu in real play and the continue save across two runs: SAVE AND QUIT ends
// the program and leaves "devam.ini" with the game's level, score and lives; the next
// start menu offers it, continuing takes those values into play and removes the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play.h"
#include "tests/support/session_support.h"

namespace {

using session::Capture;
using session::Options;
using session::ProgramRun;

constexpr uint32_t PLAY_CLICK_MS = 5700;  // --hemen: credits, Space at 2.5 s, title, click
constexpr uint32_t ESCAPE_MS = 8000;
constexpr uint32_t SAVE_MS = 9000;

// Credits, title, play, then the ESC menu by Escape and SAVE AND QUIT by the down key.
const std::string HEMEN_SAVE_SCRIPT =
    "2500:K20;5600:M400,240;5700:L;5750:l;8000:K1B;8050:U1B;8600:K28;" + std::to_string(SAVE_MS) + ":K0D";

std::string save_text(int level, unsigned score, int lives) {
  return "# Korvan recomp devam kaydi\nbolum=" + std::to_string(level) + "\nskor=" + std::to_string(score) +
         "\ncan=" + std::to_string(lives) + "\n";
}

// Play at full brightness: the empty lower field shows the backdrop.
bool is_play(const Capture& c, const std::vector<uint32_t>& backdrop) {
  return session::match(c, backdrop, 20, 360, 620, 440) > 0.9;
}

// The ESC menu over play: the bright side walls beside the lower field dimmed to a
// quarter, the SAVE AND QUIT band lit.
bool is_esc_menu(const Capture& c, const std::vector<uint32_t>& backdrop) {
  const auto quartered = [](uint32_t shown, uint32_t full) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((full >> shift) & 0xFF) / 4;
      if (d > 4 || d < -4) return false;
    }
    return true;
  };
  int dimmed = 0, samples = 0;
  for (int y = 380; y < 440; y += 2)
    for (int x : {4, 8, 12, 16, 624, 628, 632, 636}) {
      const uint32_t full = backdrop[static_cast<size_t>(y * 640 + x)];
      if (((full >> 16) & 0xFF) + ((full >> 8) & 0xFF) + (full & 0xFF) < 240) continue;  // too dark to tell
      ++samples;
      dimmed += quartered(c.at(x, y), full);
    }
  return samples > 50 && dimmed > samples * 9 / 10 && session::brightness(c, 160, 262, 480, 290) > 30;
}

// The start menu's third button band (baseline 460) holds text only with three buttons.
int third_button_pixels(const Capture& c) {
  int lit = 0;
  for (int y = 440; y < 462; ++y)
    for (int x = 200; x < 440; ++x) lit += c.at(x, y) != 0;
  return lit;
}

struct Language {
  const char* name;
  const char* switches;
};

TEST(ContinueSaveEndToEnd, SaveAndQuitInBothLanguagesThenContinue) {
  const std::vector<uint32_t> backdrop = session::expected_picture(PLAY_PICTURE_NAME);
  TempDir dir("continue");
  const Language languages[] = {{"english", "--hemen --ingilizce"}, {"turkish", "--hemen"}};
  std::vector<const Capture*> menus;
  std::vector<ProgramRun> runs;
  runs.reserve(2);
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    const fs::path user = dir.path / language.name;
    runs.push_back(session::run_program(user, {HEMEN_SAVE_SCRIPT, 12000, language.switches, 250}));
    const ProgramRun& run = runs.back();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(user / "devam.ini"), save_text(0, 0, 3));
    ASSERT_FALSE(run.shots.empty());
    // The save ended the run, long before the time limit.
    EXPECT_LT(run.shots.back().ms, SAVE_MS + 1000);
    const Capture* play = nullptr;
    const Capture* menu = nullptr;
    for (const Capture& c : run.shots) {
      if (c.ms > PLAY_CLICK_MS && c.ms < ESCAPE_MS && is_play(c, backdrop)) play = &c;
      if (c.ms > ESCAPE_MS && !menu && is_esc_menu(c, backdrop)) menu = &c;
      if (c.ms < ESCAPE_MS) {
        EXPECT_FALSE(is_esc_menu(c, backdrop)) << c.ms;
      }
    }
    EXPECT_TRUE(play) << "play never reached the screen";
    ASSERT_TRUE(menu) << "the ESC menu never showed over play";
    menus.push_back(menu);
  }
  // The menu's texts come in the run's language; the dimmed field under them
  // (above the paddle's glue, which is chosen at random) is the same.
  ASSERT_EQ(menus.size(), 2u);
  int title_differs = 0, buttons_differ = 0, field_differs = 0;
  for (int x = 20; x < 620; ++x) {
    for (int y = 120; y < 160; ++y) title_differs += menus[0]->at(x, y) != menus[1]->at(x, y);
    for (int y = 215; y < 370; ++y) buttons_differ += menus[0]->at(x, y) != menus[1]->at(x, y);
    for (int y = 390; y < 430; ++y) field_differs += menus[0]->at(x, y) != menus[1]->at(x, y);
  }
  EXPECT_GT(title_differs, 500);
  EXPECT_GT(buttons_differ, 2000);
  EXPECT_EQ(field_differs, 0);

  // The next start, with the menu, offers the save and continues it; the game then
  // owns the values and the file is gone.
  const fs::path user = dir.path / "english";
  const ProgramRun next = session::run_program(
      user, {"1000:K0D;1050:U0D;3000:K20;5700:M400,240;5800:L;5850:l", 8500, "--ingilizce", 250});
  ASSERT_EQ(next.status, 0) << next.output;
  bool three_buttons = false, play = false;
  for (const Capture& c : next.shots) {
    if (c.ms < 1000) three_buttons = three_buttons || third_button_pixels(c) > 50;
    if (c.ms > 5800) play = play || is_play(c, backdrop);
  }
  EXPECT_TRUE(three_buttons) << "the start menu did not offer the save";
  EXPECT_TRUE(play) << "continuing did not reach play";
  EXPECT_FALSE(fs::exists(user / "devam.ini")) << "continuing left the save in place";
}

struct MenuChoice {
  const char* name;
  const char* menu_keys;
  int level;
  unsigned score;
  int lives;
};

// Continuing replaces the new game's start values by the saved ones (saved again on
// the next SAVE AND QUIT); a new game keeps its own. The ESC menu opens by a right
// click here and SAVE AND QUIT is clicked.
TEST(ContinueSaveEndToEnd, ContinuedGameTakesTheSavedValues) {
  const MenuChoice choices[] = {
      {"continue", "1000:K0D;1050:U0D", 4, 900, 2},
      {"start game", "900:K28;950:U28;1000:K0D;1050:U0D", 0, 0, 3},
  };
  TempDir dir("continued");
  for (const MenuChoice& choice : choices) {
    SCOPED_TRACE(choice.name);
    const fs::path user = dir.path / choice.name;
    write_file(user / "devam.ini", save_text(4, 900, 2));
    const std::string script =
        std::string(choice.menu_keys) +
        ";3000:K20;5700:M400,240;5800:L;5850:l;8300:R;8350:r;8800:M320,270;8900:L;8950:l";
    const ProgramRun run = session::run_program(user, {script, 12000, "--ingilizce", 0});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto values = session::ini_values(read_file(user / "devam.ini"));
    ASSERT_EQ(values.size(), 3u) << read_file(user / "devam.ini") << run.output;
    EXPECT_EQ(values.at("bolum"), std::to_string(choice.level));
    EXPECT_EQ(values.at("skor"), std::to_string(choice.score));
    EXPECT_EQ(values.at("can"), std::to_string(choice.lives));
  }
}

// Light drawn in the band below the ESC menu's buttons, where a failed save is told.
int message_band_pixels(const Capture& c, const Capture& before) {
  int differ = 0;
  for (int y = 395; y < 430; ++y)
    for (int x = 120; x < 520; ++x) differ += c.at(x, y) != before.at(x, y);
  return differ;
}

// A save that cannot be written (a folder stands where its temporary file goes) does
// not end the program: the menu stays, says so in the run's language, and Escape
// then resumes the game.
TEST(ContinueSaveEndToEnd, AFailedSaveKeepsTheMenuOpenAndTheGameGoingInBothLanguages) {
  constexpr uint32_t RESUME_MS = 10500;
  const std::vector<uint32_t> backdrop = session::expected_picture(PLAY_PICTURE_NAME);
  TempDir dir("unsaved");
  const Language languages[] = {{"english", "--hemen --ingilizce"}, {"turkish", "--hemen"}};
  std::vector<Capture> told;
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    const fs::path user = dir.path / language.name;
    fs::create_directories(user / "devam.ini.yeni");
    const std::string script = HEMEN_SAVE_SCRIPT + ";" + std::to_string(RESUME_MS) + ":K1B;" +
                               std::to_string(RESUME_MS + 50) + ":U1B";
    const ProgramRun run = session::run_program(user, {script, 13000, language.switches, 250});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(user / "devam.ini"));
    EXPECT_NE(run.output.find("Korvan: oyun kaydedilemedi (devam.ini: "), std::string::npos) << run.output;
    ASSERT_FALSE(run.shots.empty());
    EXPECT_GT(run.shots.back().ms, RESUME_MS + 1000) << "the failed save ended the program";
    const Capture* menu = nullptr;
    const Capture* failed = nullptr;
    bool resumed = false;
    for (const Capture& c : run.shots) {
      if (c.ms > ESCAPE_MS + 200 && c.ms < SAVE_MS - 100 && is_esc_menu(c, backdrop)) menu = &c;
      if (c.ms > SAVE_MS + 300 && c.ms < RESUME_MS - 100 && !failed && is_esc_menu(c, backdrop)) failed = &c;
      if (c.ms > RESUME_MS + 600) resumed = resumed || is_play(c, backdrop);
    }
    ASSERT_TRUE(menu) << "the ESC menu never showed";
    ASSERT_TRUE(failed) << "the menu did not stay after the failed save";
    EXPECT_EQ(message_band_pixels(*menu, *menu), 0);
    EXPECT_GT(message_band_pixels(*failed, *menu), 200) << "nothing told the player";
    EXPECT_TRUE(resumed) << "Escape did not resume the game";
    told.push_back(*failed);
  }
  ASSERT_EQ(told.size(), 2u);
  EXPECT_GT(message_band_pixels(told[0], told[1]), 200) << "the message is not in the run's language";
}

}  // namespace
