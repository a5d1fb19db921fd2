// The ESC menu through the main loop's event path: when it opens, what it swallows,
// its keys and buttons, its frame step and its overlay.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/folders.h"
#include "app/main_loop.h"
#include "frontend/continue_save.h"
#include "frontend/esc_menu.h"
#include "frontend/menus.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "platform/input.h"
#include "platform/video.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;
using frontend_test::STANDIN_GAME;

constexpr int32_t IDLE_MODE = 9;

InputEvent key_down(int32_t key) { return InputEvent{EVENT_KEY_DOWN, key, 0, 0, 0}; }
InputEvent key_up(int32_t key) { return InputEvent{EVENT_KEY_UP, key, 0, 0, 0}; }
InputEvent press(int32_t button) { return InputEvent{EVENT_BUTTON_DOWN, 0, button, 0, 0}; }
InputEvent release(int32_t button) { return InputEvent{EVENT_BUTTON_UP, 0, button, 0, 0}; }

class EscMenuTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    first_frame_pending.set(0);
    ASSERT_EQ(main_loop_start(), 0);
    esc_menu_reset();
    start_play();
  }
  void TearDown() override {
    set_replace_fault(REPLACE_STEP_NONE, 0);
    if (esc_menu_is_open()) esc_menu_filter(key_down(VK_ESCAPE));
    game_mode.set(IDLE_MODE);
    if (!host_loop().quit_now) game_window_proc(nullptr, WM_DESTROY, 0, 0);
    esc_menu_reset();
    reset_pad_and_touch();
    FrontendTest::TearDown();
  }
  static void start_play() {
    game_mode.set(MODE_PLAY);
    mode_change_pending.set(0);
    next_mode.set(0);
    paused.set(0);
    serve_over.set(0);
    level.set(4);
    score.set(1200);
    lives.set(3);
  }
  static void open_by_escape() {
    handle_input_event(key_down(VK_ESCAPE));
    ASSERT_EQ(esc_menu_is_open(), 1);
  }
};

TEST_F(EscMenuTest, OpensOnlyDuringUnpausedPlay) {
  struct Case {
    const char* name;
    int enabled;
    int32_t mode, paused, serve_over;
    int opens;
  } cases[] = {
      {"play", 1, MODE_PLAY, 0, 0, 1},
      {"switched off", 0, MODE_PLAY, 0, 0, 0},
      {"paused by the game", 1, MODE_PLAY, 1, 0, 0},
      {"between serves", 1, MODE_PLAY, 0, 1, 0},
      {"title", 1, MODE_TITLE, 0, 0, 0},
      {"editor", 1, MODE_EDITOR, 0, 0, 0},
      {"credits", 1, MODE_CREDITS, 0, 0, 0},
  };
  for (const auto& c : cases) {
    start_play();
    esc_menu_enable(c.enabled);
    game_mode.set(c.mode);
    paused.set(c.paused);
    serve_over.set(c.serve_over);
    set_mouse_position(10, 10);
    EXPECT_EQ(esc_menu_open(), c.opens) << c.name;
    EXPECT_EQ(esc_menu_is_open(), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(paused.get(), 1) << c.name;
      EXPECT_EQ(esc_menu_selection(), ESC_RESUME);
      int32_t x = 0, y = 0;
      get_mouse_position(&x, &y);
      EXPECT_EQ(x, 320);
      EXPECT_EQ(y, 228);
      EXPECT_EQ(esc_menu_open(), 0) << "a second opening while open";
      esc_menu_filter(key_down(VK_ESCAPE));
      EXPECT_EQ(esc_menu_is_open(), 0);
      EXPECT_EQ(paused.get(), 0);
    } else {
      EXPECT_EQ(paused.get(), c.paused) << c.name;
    }
  }
}

TEST_F(EscMenuTest, EscapeWithoutTheMenuActsAsInTheGame) {
  paused.set(1);  // the game's own pause key
  handle_input_event(key_down(VK_ESCAPE));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_EQ(next_mode.get(), MODE_TITLE);

  start_play();
  esc_menu_enable(0);
  handle_input_event(key_down(VK_ESCAPE));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_EQ(mode_change_pending.get(), 1);
}

TEST_F(EscMenuTest, EscapeAndRightClickOpenIt) {
  open_by_escape();
  EXPECT_EQ(mode_change_pending.get(), 0);  // the game never saw the Escape
  handle_input_event(key_down(VK_ESCAPE));
  EXPECT_EQ(esc_menu_is_open(), 0);
  mouse_button.set(0);
  handle_input_event(press(2));
  EXPECT_EQ(esc_menu_is_open(), 1);
  EXPECT_EQ(mouse_button.get(), 0);  // the right press did not reach the game
}

TEST_F(EscMenuTest, KeysMoveTheSelection) {
  struct Case {
    std::vector<int32_t> keys;
    int32_t selection;
  } cases[] = {
      {{VK_UP}, ESC_QUIT},
      {{VK_DOWN}, ESC_SAVE_AND_QUIT},
      {{'W'}, ESC_QUIT},
      {{'S', 'S'}, ESC_MAIN_MENU},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, ESC_RESUME},  // down from QUIT GAME wraps
      {{VK_UP, VK_DOWN}, ESC_RESUME},
      {{VK_UP, 'A', VK_LEFT, VK_F1}, ESC_QUIT},  // other keys change nothing
  };
  for (const auto& c : cases) {
    start_play();
    open_by_escape();
    for (int32_t k : c.keys) EXPECT_EQ(esc_menu_filter(key_down(k)), 1);
    EXPECT_EQ(esc_menu_selection(), c.selection);
    EXPECT_EQ(esc_menu_is_open(), 1);
    esc_menu_filter(key_down(VK_ESCAPE));
  }
}

TEST_F(EscMenuTest, WhatItSwallows) {
  open_by_escape();
  struct Case {
    InputEvent event;
    int consumed;
  } cases[] = {
      {key_down('P'), 1},
      {key_up(VK_ESCAPE), 1},
      {release(1), 1},
      {release(2), 1},
      {press(3), 1},
      {InputEvent{EVENT_FOCUS, 0, 0, 1, 0}, 0},
      {InputEvent{EVENT_QUIT, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(esc_menu_filter(c.event), c.consumed) << c.event.kind;
    EXPECT_EQ(esc_menu_is_open(), 1);
  }
  // The game's pause key never reached the game while the menu was open.
  EXPECT_EQ(paused.get(), 1);
  esc_menu_filter(key_down(VK_ESCAPE));
  EXPECT_EQ(esc_menu_filter(key_down('P')), 0);  // closed: nothing is swallowed
}

TEST_F(EscMenuTest, ClicksOnTheButtons) {
  struct Case {
    int32_t x, y;
    int open_after;
  } cases[] = {
      {600, 240, 1},                                // outside every button: nothing
      {320, 100, 1}, {119, 240, 1}, {320, 210, 0},  // RESUME
      {519, 248, 0},
  };
  for (const auto& c : cases) {
    start_play();
    open_by_escape();
    set_mouse_position(c.x, c.y);
    EXPECT_EQ(esc_menu_filter(press(1)), 1);
    EXPECT_EQ(esc_menu_is_open(), c.open_after) << c.x << "," << c.y;
    if (!c.open_after) {
      EXPECT_EQ(paused.get(), 0);
    }
    set_replace_fault(REPLACE_STEP_NONE, 0);
    if (esc_menu_is_open()) esc_menu_filter(key_down(VK_ESCAPE));
  }
  // A right click while open resumes.
  start_play();
  open_by_escape();
  esc_menu_filter(key_down(VK_DOWN));
  EXPECT_EQ(esc_menu_filter(press(2)), 1);
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_EQ(paused.get(), 0);
  EXPECT_FALSE(host_loop().quit_requested);
}

TEST_F(EscMenuTest, HitTest) {
  struct Case {
    int32_t x, y, hit;
  } cases[] = {
      {120, 210, 0},  {519, 248, 0},  {320, 249, -1}, {320, 251, -1}, {320, 252, 1},
      {320, 290, 1},  {320, 294, 2},  {320, 332, 2},  {320, 336, 3},  {320, 374, 3},
      {320, 375, -1}, {320, 209, -1}, {119, 240, -1}, {520, 240, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(esc_menu_hit(c.x, c.y), c.hit) << c.x << "," << c.y;
}

// Opened by a finger, every button's target is at least 44 CSS pixels high (7 mm at 160
// dpi) on a phone's page held either way, each text drawn within its own target, and a
// tap in a target picks it; the mouse's next opening is laid out as ever.
TEST_F(EscMenuTest, AFingersOpeningHasFingerSizedTargets) {
  touch_finger(1, TOUCH_DOWN, 0.5f, 0.5f, 640, 480, 0);
  open_by_escape();
  EXPECT_EQ(esc_menu_for_fingers(), 1);
  const uint32_t* o = esc_menu_overlay();
  ASSERT_NE(o, nullptr);
  int previous_bottom = -1;
  for (int32_t i = 0; i < ESC_BUTTON_COUNT; ++i) {
    SCOPED_TRACE(i);
    int top = -1, bottom = -1;
    for (int y = 0; y < 480; ++y)
      if (esc_menu_hit(320, y) == i) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0);
    EXPECT_GT(top, previous_bottom);
    previous_bottom = bottom;
    for (int y = top; y <= bottom; ++y) EXPECT_EQ(esc_menu_hit(320, y), i) << y;  // one band
    const int height = bottom - top + 1;
    for (const auto& [w, h] : {std::pair{390, 844}, std::pair{844, 390}})
      EXPECT_GE(static_cast<float>(height) * compute_layout(w, h, 0).scale, 44.0f) << w << "x" << h;
    int drawn = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = 120; x < 520; ++x) drawn += o[y * 640 + x] != 0xC0000000u;
    EXPECT_GT(drawn, 0);
  }
  // Below the title and its line, nothing is drawn outside the targets.
  int stray = 0;
  for (int y = 101; y < 480; ++y)
    for (int x = 120; x < 520; ++x) stray += o[y * 640 + x] != 0xC0000000u && esc_menu_hit(x, y) < 0;
  EXPECT_EQ(stray, 0);
  set_mouse_position(320, 300);
  esc_menu_filter(press(1));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_EQ(next_mode.get(), MODE_TITLE);  // MAIN MENU, at 300 in this layout

  start_play();
  reset_pad_and_touch();  // the finger is no longer the last to act
  open_by_escape();
  EXPECT_EQ(esc_menu_for_fingers(), 0);
  EXPECT_EQ(esc_menu_hit(320, 300), ESC_MAIN_MENU);  // the mouse's targets: 294 ... 332
  EXPECT_EQ(esc_menu_hit(320, 252), ESC_SAVE_AND_QUIT);
}

TEST_F(EscMenuTest, MainMenuLeavesPlayForTheTitle) {
  open_by_escape();
  esc_menu_filter(key_down(VK_DOWN));
  esc_menu_filter(key_down(VK_DOWN));
  esc_menu_filter(key_down(VK_RETURN));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_EQ(paused.get(), 0);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_EQ(next_mode.get(), MODE_TITLE);
  EXPECT_FALSE(host_loop().quit_requested);
  EXPECT_FALSE(fs::exists(user_file("devam.ini")));
}

TEST_F(EscMenuTest, SaveAndQuitWritesTheSaveAndEndsTheProgram) {
  lives.set(0);
  level.set(11);
  open_by_escape();
  set_mouse_position(320, 270);  // SAVE AND QUIT
  esc_menu_filter(press(1));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_TRUE(host_loop().quit_requested);
  EXPECT_EQ(read_file(user_file("devam.ini")), "# Korvan recomp devam kaydi\nbolum=11\nskor=1200\ncan=1\n");
  ContinueData d;
  ASSERT_EQ(continue_read(&d), 1);
  EXPECT_EQ(d.level + 1, 12);  // what the start menu's continue button shows
}

// A save that cannot be written must not end the game as if it had been: the menu
// stays over the paused game and says so below its buttons, the old save (if any)
// is kept byte for byte, and a later SAVE AND QUIT that works ends the program.
TEST_F(EscMenuTest, AFailedSaveKeepsTheMenuOpenAndSaysSo) {
  const std::string old_save = "# Korvan recomp devam kaydi\nbolum=2\nskor=70\ncan=2\n";
  struct Case {
    const char* label;
    bool folder_in_the_way;
    int step;
  };
  const Case cases[] = {
      {"a folder where the temporary file goes", true, REPLACE_STEP_NONE},
      {"disk full half-way", false, REPLACE_STEP_WRITE},
      {"rename refused", false, REPLACE_STEP_RENAME},
  };
  const auto message_pixels = [](const uint32_t* o) {
    int n = 0;
    for (int y = 395; y < 430; ++y)
      for (int x = 120; x < 520; ++x) n += o[y * 640 + x] != 0xC0000000u;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    start_play();
    write_file(user_file("devam.ini"), old_save);
    if (c.folder_in_the_way) fs::create_directories(user_file("devam.ini.yeni"));
    set_replace_fault(c.step, ENOSPC);
    open_by_escape();
    EXPECT_EQ(message_pixels(esc_menu_overlay()), 0) << "nothing under the buttons before a failure";
    esc_menu_filter(key_down(VK_DOWN));
    testing::internal::CaptureStderr();
    esc_menu_filter(key_down(VK_RETURN));
    const std::string said = testing::internal::GetCapturedStderr();
    set_replace_fault(REPLACE_STEP_NONE, 0);

    EXPECT_EQ(esc_menu_is_open(), 1);
    EXPECT_EQ(esc_menu_save_failed(), 1);
    EXPECT_EQ(paused.get(), 1);
    EXPECT_FALSE(host_loop().quit_requested);
    EXPECT_EQ(read_file(user_file("devam.ini")), old_save);
    EXPECT_EQ(said.rfind("Korvan: oyun kaydedilemedi (devam.ini: ", 0), 0u) << said;
    esc_menu_frame();
    EXPECT_GT(message_pixels(esc_menu_overlay()), 100) << "the failure is shown";

    // Resuming closes the menu and the game goes on; the next opening starts clean.
    esc_menu_filter(key_down(VK_ESCAPE));
    EXPECT_EQ(paused.get(), 0);
    open_by_escape();
    EXPECT_EQ(esc_menu_save_failed(), 0);
    EXPECT_EQ(message_pixels(esc_menu_overlay()), 0);
    esc_menu_filter(key_down(VK_ESCAPE));
    if (c.folder_in_the_way) fs::remove(user_file("devam.ini.yeni"));
  }
  // With the disk writable again the same choice saves and ends the program.
  open_by_escape();
  esc_menu_filter(key_down(VK_DOWN));
  esc_menu_filter(key_down(VK_RETURN));
  EXPECT_EQ(esc_menu_is_open(), 0);
  EXPECT_TRUE(host_loop().quit_requested);
  EXPECT_EQ(read_file(user_file("devam.ini")), "# Korvan recomp devam kaydi\nbolum=4\nskor=1200\ncan=3\n");
}

TEST_F(EscMenuTest, QuitGameEndsWithoutASave) {
  open_by_escape();
  esc_menu_filter(key_down(VK_UP));
  esc_menu_filter(key_down(VK_SPACE));
  EXPECT_TRUE(host_loop().quit_requested);
  EXPECT_FALSE(fs::exists(user_file("devam.ini")));
  EXPECT_EQ(paused.get(), 1);  // the game stays frozen until it ends
}

TEST_F(EscMenuTest, FrameStepHoverAndClosing) {
  open_by_escape();
  set_mouse_position(320, 330);
  esc_menu_frame();
  EXPECT_EQ(esc_menu_selection(), ESC_MAIN_MENU);
  set_mouse_position(10, 10);  // outside: the selection stays
  esc_menu_frame();
  EXPECT_EQ(esc_menu_selection(), ESC_MAIN_MENU);
  esc_menu_filter(key_down(VK_UP));
  esc_menu_frame();  // the mouse did not move: the keys' choice stands
  EXPECT_EQ(esc_menu_selection(), ESC_SAVE_AND_QUIT);
  EXPECT_EQ(esc_menu_is_open(), 1);

  paused.set(0);  // the game resumed by itself
  esc_menu_frame();
  EXPECT_EQ(esc_menu_is_open(), 0);

  start_play();
  open_by_escape();
  game_mode.set(MODE_TITLE);  // the game left play
  esc_menu_frame();
  EXPECT_EQ(esc_menu_is_open(), 0);
}

TEST_F(EscMenuTest, OverlayShadeLineAndButtons) {
  open_by_escape();
  const uint32_t* o = esc_menu_overlay();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o[0], 0xC0000000u);
  EXPECT_EQ(o[479 * 640 + 639], 0xC0000000u);
  EXPECT_EQ(o[172 * 640 + 139], 0xC0000000u);
  EXPECT_EQ(o[172 * 640 + 140], 0xFF000000u);  // the line fades out at its ends
  EXPECT_EQ(o[172 * 640 + 320], 0xFF9696C8u);  // and is brightest in the middle
  EXPECT_EQ(o[172 * 640 + 230], 0xFF4B4B64u);  // w = 0.5
  EXPECT_EQ(o[172 * 640 + 500], 0xC0000000u);
  // Something is drawn in the title's and each button's band.
  const auto drawn = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 120; x < 520; ++x) n += o[y * 640 + x] != 0xC0000000u;
    return n;
  };
  EXPECT_GT(drawn(110, 155), 0);
  for (int i = 0; i < 4; ++i) EXPECT_GT(drawn(212 + 42 * i, 246 + 42 * i), 0) << i;
  // The selected button is drawn in another colour: moving the selection redraws.
  const std::vector<uint32_t> before(o, o + 640 * 480);
  esc_menu_filter(key_down(VK_DOWN));
  esc_menu_frame();
  int changed = 0;
  for (int i = 0; i < 640 * 480; ++i) changed += before[static_cast<size_t>(i)] != o[i];
  EXPECT_GT(changed, 0);
}

TEST_F(EscMenuTest, WithoutItsFontTheMenuDoesNotOpen) {
  // An opening first, so that a glyph set kept from it cannot stand in later.
  open_by_escape();
  esc_menu_filter(key_down(VK_ESCAPE));
  paused.set(0);
  esc_menu_reset();
  for (const char* present : {"LETTERS.SBK", "LOBBY.PCX"}) {
    TempDir game("esc-game");
    fs::copy_file(STANDIN_GAME / present, game.path / present);  // the other one is missing
    set_game_folder(game.path.c_str());
    EXPECT_EQ(esc_menu_open(), 0) << "only " << present;
    EXPECT_EQ(esc_menu_is_open(), 0);
    EXPECT_EQ(paused.get(), 0);
  }
}

}  // namespace
