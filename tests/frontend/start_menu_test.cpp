// The start menu driven by scripted input on the virtual clock: keyboard and mouse
// navigation, the settings it changes, its results, its buttons and its language.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/mixer.h"
#include "frontend/continue_save.h"
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "frontend/start_menu.h"
#include "platform/crt.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;
using frontend_test::STANDIN_GAME;
using frontend_test::STANDIN_TURKISH;

struct Seen {
  int32_t selection;
  int32_t turkish;
  int32_t turkish_available;
  int32_t button_count;
  int32_t mouse_x, mouse_y;
  std::vector<uint32_t> pixels;
};
std::vector<Seen> seen;
bool keep_pixels = false;

void record(const MenuFrameView& v) {
  Seen s{v.selection, v.turkish, v.turkish_available, v.button_count, 0, 0, {}};
  get_mouse_position(&s.mouse_x, &s.mouse_y);
  if (keep_pixels) s.pixels.assign(v.pixels, v.pixels + 640 * 480);
  seen.push_back(std::move(s));
  advance_virtual_clock(1000000);  // time moves even where presentation does not wait
}

class StartMenuTest : public FrontendTest {
 protected:
  Settings settings;
  void SetUp() override {
    FrontendTest::SetUp();
    seen.clear();
    keep_pixels = false;
    set_menu_frame_hook(record);
    settings = Settings{};
    settings.tam_ekran = 0;
  }
  void TearDown() override {
    set_menu_frame_hook(nullptr);
    set_side_style(1);
    set_crt_filter(0);
    set_effects_volume(10);
    FrontendTest::TearDown();
  }
  int run(const std::vector<std::string>& entries, const char* translation = nullptr) {
    script(entries);
    return start_menu(settings, translation);
  }
  void save_continue(const char* text = "bolum=3\nskor=10\ncan=2\n") {
    write_file(user_file("devam.ini"), text);
  }
};

TEST(StartMenuLayout, ButtonPositions) {
  EXPECT_EQ(menu_button_y(3, 0), 384);
  EXPECT_EQ(menu_button_y(3, 1), 422);
  EXPECT_EQ(menu_button_y(3, 2), 460);
  EXPECT_EQ(menu_button_y(2, 0), 396);
  EXPECT_EQ(menu_button_y(2, 1), 438);
}

TEST(StartMenuLayout, HitTest) {
  struct Case {
    int32_t x, y, buttons, hit;
  } cases[] = {
      {40, 142, 2, 0},
      {599, 168, 2, 0},
      {39, 150, 2, -1},
      {600, 150, 2, -1},
      {300, 141, 2, -1},
      {300, 169, 2, -1},
      {300, 170, 2, 1},
      {300, 310, 2, 6},
      {300, 337, 2, -1},
      {300, 324, 2, 6},
      {300, 338, 2, 7},
      {599, 364, 2, 7},
      {300, 365, 2, -1},
      {39, 350, 2, -1},
      {120, 368, 2, 8},
      {519, 402, 2, 8},
      {119, 380, 2, -1},
      {520, 380, 2, -1},
      {320, 367, 2, -1},
      {320, 403, 2, -1},
      {320, 410, 2, 9},
      {320, 444, 2, 9},
      {320, 445, 2, -1},
      {320, 390, 3, 8},
      {320, 394, 3, 9},
      {320, 428, 3, 9},
      {320, 432, 3, 10},
      {320, 466, 3, 10},
      {320, 467, 3, -1},
      {320, 330, 3, 6},
      {0, 0, 3, -1},
      // The last row's band meets the first of three buttons': the button keeps its own.
      {320, 355, 3, 7},
      {320, 356, 3, 8},
      {320, 364, 3, 8},
      {100, 360, 3, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(menu_hit(c.x, c.y, c.buttons), c.hit) << c.x << "," << c.y << " with " << c.buttons;
}

// Reference values of the bar formula: the bars' phases in single precision as the
// menu computes them (at large tick counts they decide everything), the rest in double.
TEST(StartMenuLayout, CopperBars) {
  std::vector<uint32_t> frame(640 * 480, 0x12345678u);
  for (uint32_t ticks : {0u, 1234u, 987654u, 4294967295u}) {
    draw_copper_bars(frame.data(), ticks);
    const float s = static_cast<float>(ticks) / 1000.0f;
    const double colours[5][3] = {
        {1.0, 0.3, 0.2}, {1.0, 0.8, 0.1}, {0.2, 0.9, 0.3}, {0.2, 0.6, 1.0}, {0.8, 0.3, 1.0}};
    for (int i = 0; i < 140; ++i) {
      const double e = i < 12 ? i / 12.0 : i <= 120 ? 1.0 : (140 - i) / 20.0;
      double rgb[3] = {4, 3, 14};
      for (int j = 0; j < 5; ++j) {
        const float fj = static_cast<float>(j);
        const float phase = s * (0.17f * fj + 0.7f) + 1.3f * fj;
        const double c = std::sin(static_cast<double>(phase)) * 58 + 70;
        const double d = (i - c) / 9;
        if (d <= -1 || d >= 1) continue;
        const double w = 1 - d * d;
        for (int ch = 0; ch < 3; ++ch) rgb[ch] += colours[j][ch] * 190 * (0.4 * w * w * w * w + 0.6 * w);
      }
      const uint32_t px = frame[static_cast<size_t>(i) * 640];
      EXPECT_EQ(px >> 24, 0xFFu);
      for (int ch = 0; ch < 3; ++ch) {
        const double want = std::min(rgb[ch] * e, 255.0);
        const double got = (px >> (16 - 8 * ch)) & 0xFF;
        EXPECT_NEAR(got, want, 1.01) << "row " << i << " ticks " << ticks;
      }
      for (int x = 1; x < 640; ++x) ASSERT_EQ(frame[static_cast<size_t>(i) * 640 + x], px);
    }
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0u);        // row 0 is fully faded
    EXPECT_EQ(frame[140 * 640], 0x12345678u);  // rows from 140 are not touched
  }
}

TEST_F(StartMenuTest, ResultsOfKeysAndButtons) {
  struct Case {
    const char* name;
    bool with_continue;
    std::vector<std::string> entries;
    int result;
  } cases[] = {
      {"Escape", false, {"0:K1B"}, 0},
      {"window closed", false, {"5000:K0D"}, 0},  // the script's quit comes first
      {"Return on start", false, {"0:K0D"}, 1},
      {"space on start", false, {"0:K20"}, 1},
      {"down, Return: quit", false, {"0:K28", "20:K0D"}, 0},
      {"Return on continue", true, {"0:K0D"}, 2},
      {"down, Return with a save: start", true, {"0:K28", "20:K0D"}, 1},
      {"up to the last row and back", false, {"0:K26", "20:K28", "40:K0D"}, 1},
      {"left and right on a button do nothing", false, {"0:K25", "20:K27", "40:K0D"}, 1},
      {"other keys are ignored", false, {"0:K41", "10:K70", "40:K0D"}, 1},
  };
  for (const auto& c : cases) {
    fs::remove(user_file("devam.ini"));
    if (c.with_continue) save_continue();
    settings = Settings{};
    settings.tam_ekran = 0;
    EXPECT_EQ(run(c.entries), c.result) << c.name;
  }
}

TEST_F(StartMenuTest, UpFromTheFirstRowWrapsToTheLastButtonAndBack) {
  // From START (8): eight ups reach DISPLAY (0), one more the last button (QUIT, 9),
  // then down returns to DISPLAY and down again reaches SIDES via LANGUAGE.
  std::vector<std::string> entries;
  for (int i = 1; i <= 9; ++i) entries.push_back(std::to_string(20 * i) + ":K26");
  entries.push_back("200:K28");
  entries.push_back("220:K28");
  entries.push_back("240:K28");
  entries.push_back("260:K27");  // SIDES forwards: copper bars to ambient
  entries.push_back("300:K1B");
  EXPECT_EQ(run(entries), 0);
  std::vector<int32_t> path;
  for (const Seen& s : seen)
    if (path.empty() || path.back() != s.selection) path.push_back(s.selection);
  EXPECT_EQ(path, (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 0, 1, 2}));
  EXPECT_EQ(settings.yan, 2);
  EXPECT_EQ(side_style(), 2);
}

TEST_F(StartMenuTest, KeysChangeTheSelectedSetting) {
  // From START: up once is RECORDING (7), up again MUSIC (6), up again SOUND (5).
  settings.ses = 0;
  settings.muzik = 10;
  EXPECT_EQ(run({"0:K26", "10:K26", "20:K0D", "40:K27", "60:K26", "80:K25", "100:K25", "120:K27", "140:K1B"}),
            0);
  EXPECT_EQ(settings.muzik, 10);  // Return on MUSIC at 10 keeps 10
  EXPECT_EQ(settings.ses, 1);     // 0, left keeps 0, left keeps 0, right gives 1
  EXPECT_EQ(settings.oturum, 1);  // passed over
  EXPECT_GT(effects_gain(), 0.0f);
}

TEST_F(StartMenuTest, TheRecordingRowTogglesAndShowsItsValue) {
  keep_pixels = true;
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int32_t oturum;
  } cases[] = {
      {"up once, Return", {"0:K26", "40:K0D", "80:K1B"}, 0},
      {"up once, left and right", {"0:K26", "40:K25", "60:K27", "80:K25", "100:K1B"}, 0},
      {"a click on its right half", {"0:M500,350", "40:L", "60:l", "80:K1B"}, 0},
      {"two clicks", {"0:M200,350", "40:L", "50:l", "60:L", "70:l", "80:K1B"}, 1},
  };
  for (const auto& c : cases) {
    settings = Settings{};
    settings.tam_ekran = 0;
    seen.clear();
    EXPECT_EQ(run(c.entries), 0) << c.name;
    EXPECT_EQ(settings.oturum, c.oturum) << c.name;
    EXPECT_EQ(settings.muzik, 10) << c.name;
  }
  // The row's value is drawn: the first frame (ON) and the last (OFF, after one toggle)
  // differ in its band and only the value's half of it.
  settings = Settings{};
  settings.tam_ekran = 0;
  seen.clear();
  set_mouse_position(0, 0);
  EXPECT_EQ(run({"0:K26", "40:K0D", "80:K1B"}), 0);
  ASSERT_GE(seen.size(), 3u);
  const Seen& before = seen[1];  // selected, still ON
  const Seen& after = seen.back();
  ASSERT_EQ(before.selection, 7);
  ASSERT_EQ(after.selection, 7);
  int label = 0, value = 0, lit = 0;
  for (int y = 340; y < 364; ++y)
    for (int x = 40; x < 600; ++x) {
      const size_t i = static_cast<size_t>(y * 640 + x);
      lit += after.pixels[i] != 0;
      if (before.pixels[i] != after.pixels[i]) ++(x < 330 ? label : value);
    }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(label, 0);
  EXPECT_GT(value, 20);
}

TEST_F(StartMenuTest, MouseStartsAboveTheFirstButton) {
  EXPECT_EQ(run({"0:K1B"}), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].mouse_x, 320);
  EXPECT_EQ(seen[0].mouse_y, 384);
  EXPECT_EQ(seen[0].button_count, 2);
  EXPECT_EQ(seen[0].selection, MENU_FIRST_BUTTON);
  seen.clear();
  save_continue();
  EXPECT_EQ(run({"0:K1B"}), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].mouse_y, 372);
  EXPECT_EQ(seen[0].button_count, 3);
}

TEST_F(StartMenuTest, AnInvalidSaveOffersNoContinueButton) {
  save_continue("bolum=3\ncan=2\n");
  EXPECT_EQ(run({"0:K0D"}), 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].button_count, 2);
}

TEST_F(StartMenuTest, MouseHoverAndClicks) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    int result;
    int32_t yan;
  } cases[] = {
      {"hover on QUIT, Return", {"0:M320,430", "40:K0D"}, 0, 1},
      {"hover outside keeps the selection", {"0:M10,10", "40:K0D"}, 1, 1},
      {"click START", {"0:M320,390", "20:L", "40:l"}, 1, 1},
      {"click QUIT", {"0:M300,420", "20:L"}, 0, 1},
      {"click outside does nothing", {"0:M600,470", "20:L", "40:K0D"}, 1, 1},
      {"right click does nothing", {"0:M320,420", "20:R", "40:M320,390", "60:K0D"}, 1, 1},
      {"click left half of SIDES steps back", {"0:M200,210", "20:L", "40:K1B"}, 0, 0},
      {"click right half of SIDES steps on", {"0:M430,210", "20:L", "40:K1B"}, 0, 2},
      {"two clicks on the right half", {"0:M500,210", "20:L", "30:l", "40:L", "60:K1B"}, 0, 0},
      {"a click selects the row for the keys", {"0:M500,210", "20:L", "30:M10,10", "40:K27", "60:K1B"}, 0, 0},
  };
  for (const auto& c : cases) {
    settings = Settings{};
    settings.tam_ekran = 0;
    EXPECT_EQ(run(c.entries), c.result) << c.name;
    EXPECT_EQ(settings.yan, c.yan) << c.name;
  }
}

TEST_F(StartMenuTest, LanguageFollowsTheToggleAtTheNextFrame) {
  keep_pixels = true;
  settings.turkce = 0;
  // LANGUAGE is row 1: click its right half.
  EXPECT_EQ(run({"0:M500,180", "30:L", "100:K1B"}, STANDIN_TURKISH.c_str()), 0);
  EXPECT_EQ(settings.turkce, 1);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().turkish, 0);
  EXPECT_EQ(seen.front().turkish_available, 1);
  EXPECT_EQ(seen.back().turkish, 1);
  // The subtitle, the rows and the buttons are drawn anew, in the other language.
  size_t first_turkish = 0;
  while (first_turkish < seen.size() && !seen[first_turkish].turkish) ++first_turkish;
  ASSERT_LT(first_turkish, seen.size());
  const auto differs = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 640; ++x)
        if (seen[first_turkish - 1].pixels[static_cast<size_t>(y * 640 + x)] !=
            seen[first_turkish].pixels[static_cast<size_t>(y * 640 + x)])
          return true;
    return false;
  };
  EXPECT_TRUE(differs(110, 136));  // SETTINGS / AYARLAR
  EXPECT_TRUE(differs(146, 166));  // DISPLAY: / GÖRÜNTÜ:
  EXPECT_TRUE(differs(370, 444));  // the buttons
  EXPECT_TRUE(differs(460, 480));  // the footer
}

TEST_F(StartMenuTest, WithoutTranslationTheLanguageRowIsDimmedAndFixed) {
  keep_pixels = true;
  settings.turkce = 1;
  // The click selected LANGUAGE, so Return changes nothing and the run ends by its quit.
  EXPECT_EQ(run({"0:M500,180", "30:L", "40:K27", "60:K0D"}), 0);
  EXPECT_EQ(settings.turkce, 0);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.turkish, 0);
    EXPECT_EQ(s.turkish_available, 0);
  }
}

TEST_F(StartMenuTest, AFontTheTranslationLacksIsTheGamesOwn) {
  // The preparation could not build GLOSSY.SBK (the rows' font): the game folder's serves,
  // and Turkish stays as the record has it.
  keep_pixels = true;
  TempDir partial("partial-tr");
  for (const char* name : {"CARVED2.SBK", "LETTERS.SBK", "MINILET.SBK"})
    fs::copy_file(STANDIN_TURKISH / name, partial.path / name);
  settings.turkce = 1;
  EXPECT_EQ(run({"0:K1B"}, partial.path.c_str()), 0);
  EXPECT_EQ(settings.turkce, 1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].turkish_available, 1);
  EXPECT_EQ(seen[0].turkish, 1);
  int lit = 0;  // the DISPLAY row, drawn with the game's font
  for (int y = 146; y < 166; ++y)
    for (int x = 60; x < 300; ++x) lit += seen[0].pixels[static_cast<size_t>(y * 640 + x)] != 0;
  EXPECT_GT(lit, 50);

  // The texts' source folder, which holds none of the fonts, is no translation of them.
  TempDir source("source-tr");
  write_file(source.path / "METINLER.TXT", "esc_devam=DEVAM\n");
  seen.clear();
  EXPECT_EQ(run({"0:K1B"}, source.path.c_str()), 0);
  EXPECT_EQ(settings.turkce, 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].turkish_available, 0);
}

TEST_F(StartMenuTest, WithoutTranslationTheLanguageRowIsDrawnDimmed) {
  // The LANGUAGE row's band (around y = 180), unselected, in a menu without the
  // translation and in one with it: the same English text, the first one dimmed.
  const auto row_brightness = [](const Seen& s) {
    double sum = 0;
    for (int y = 170; y < 192; ++y)
      for (int x = 40; x < 600; ++x) {
        const uint32_t p = s.pixels[static_cast<size_t>(y * 640 + x)];
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
      }
    return sum;
  };
  keep_pixels = true;
  std::vector<Seen> first_frames;
  for (const char* translation : {static_cast<const char*>(nullptr), STANDIN_TURKISH.c_str()}) {
    set_mouse_position(0, 0);
    settings.turkce = 0;
    seen.clear();
    EXPECT_EQ(run({"0:K1B"}, translation), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().turkish_available, translation ? 1 : 0);
    EXPECT_NE(seen.front().selection, 1) << "the row must not be the selected one";
    first_frames.push_back(seen.front());
  }
  EXPECT_LT(row_brightness(first_frames[0]), 0.75 * row_brightness(first_frames[1]))
      << "the row is not dimmed";
  EXPECT_GT(row_brightness(first_frames[0]), 0.0) << "the dimmed row is still drawn";
}

TEST_F(StartMenuTest, TheShownRecordHoldsWhatTheRunForced) {
  // No translation forces Turkish off, and the display row follows the (hidden, so not
  // full-screen) window: the record as first shown says so, and neither counts as the
  // player's change when saving.
  settings.turkce = 1;
  settings.tam_ekran = 1;
  settings.ses = 6;
  Settings shown;
  script({"0:K26", "10:K26", "20:K26", "40:K25", "60:K1B"});  // SOUND one step down
  EXPECT_EQ(start_menu(settings, nullptr, &shown), 0);
  EXPECT_EQ(shown.turkce, 0);
  EXPECT_EQ(shown.tam_ekran, 0);
  EXPECT_EQ(shown.ses, 6);
  EXPECT_EQ(settings.ses, 5);
  Settings file;
  file.ses = 9;
  const Settings saved = settings_to_save(file, shown, settings);
  EXPECT_EQ(saved.turkce, 1);
  EXPECT_EQ(saved.tam_ekran, 1);
  EXPECT_EQ(saved.ses, 5);
}

TEST_F(StartMenuTest, WithoutItsPicturesOrFontsTheMenuStartsTheGame) {
  for (const char* missing :
       {"OPENING.PCX", "LOBBY.PCX", "CARVED2.SBK", "GLOSSY.SBK", "LETTERS.SBK", "MINILET.SBK"}) {
    TempDir game("menu-game");
    for (const char* name :
         {"OPENING.PCX", "LOBBY.PCX", "CARVED2.SBK", "GLOSSY.SBK", "LETTERS.SBK", "MINILET.SBK"})
      if (std::string(name) != missing) fs::copy_file(STANDIN_GAME / name, game.path / name);
    set_game_folder(game.path.c_str());
    settings = Settings{};
    settings.yan = 2;
    seen.clear();
    EXPECT_EQ(run({"0:K1B"}), 1) << missing;
    EXPECT_TRUE(seen.empty()) << missing;
    EXPECT_EQ(settings.yan, 2) << missing;
  }
}

TEST_F(StartMenuTest, TheMenuAppliesTheRecordAndTheTvSound) {
  settings.yan = 0;
  settings.crt = 1;
  settings.ses = 0;
  EXPECT_EQ(run({"0:K1B"}), 0);
  EXPECT_EQ(side_style(), 0);
  EXPECT_EQ(crt_filter(), 1);
  EXPECT_EQ(tv_filter_is_on(), 1);
  EXPECT_EQ(effects_gain(), 0.0f);
  tv_filter_enable(0);
}

}  // namespace
