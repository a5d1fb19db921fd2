// The main loop's turns: event translation into window messages, focus handling,
// Escape, and the idle presentation rule, on the virtual clock with scripted input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "game/game_frame.h"
#include "game/trig_tables.h"
#include "tests/game/screens/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

constexpr int32_t IDLE_MODE = 9;  // a mode without operations: its frames never flip

class MainLoopTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    destroy_surface(work);
    work_surface_slot.clear();
    work = nullptr;
    first_frame_pending.set(0);
    ASSERT_EQ(main_loop_start(), 0);
    game_mode.set(IDLE_MODE);
  }
  void TearDown() override {
    if (!host_loop().quit_now) game_window_proc(nullptr, WM_DESTROY, 0, 0);
    ScreenTest::TearDown();
  }
  // Scripted input: entries "time:command" relative to now.
  void script(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) {
      const size_t colon = e.find(':');
      text += std::to_string(ticks_ms() + std::stoul(e.substr(0, colon))) + e.substr(colon) + ";";
    }
    setenv("KRV_GIRDI", text.c_str(), 1);
    reset_input_script();
  }
  // Runs turns until the script is used up (one event per turn), advancing 1 ms per idle turn.
  int run_turns(int turns) {
    for (int i = 0; i < turns; ++i) {
      const int result = main_loop_turn();
      if (result >= 0) return result;
      advance_virtual_clock(1000000);
    }
    return -1;
  }
};

TEST_F(MainLoopTest, StartPreparesSlotsTablesAndMouseWords) {
  EXPECT_EQ(game_running.get(), 1);
  EXPECT_EQ(app_active.get(), 1);
  EXPECT_NE(window_handle_slot.get(), nullptr);
  EXPECT_NE(display_object_slot.get(), nullptr);
  EXPECT_NE(work_surface_slot.get(), nullptr);
  EXPECT_EQ(draw_target_slot.get(), primary_surface_slot.get());
  EXPECT_EQ(mouse_x.get(), 320);
  EXPECT_EQ(mouse_y.get(), 240);
  EXPECT_EQ(cos_table.get(0), 1024);
  EXPECT_EQ(sin_table.get(90), 1024);
  EXPECT_EQ(sin_table.get(30), 511);  // 511.99... truncated toward zero
  EXPECT_EQ(cos_table.get(180), -1024);
}

TEST_F(MainLoopTest, ModifierKeyUpsAreNeverDeliveredYetClearTheWords) {
  game_mode.set(MODE_CREDITS);  // any delivered key would request the title here
  app_active.set(0);            // no frames: only events are handled
  shift_down.set(1);
  ctrl_down.set(1);
  script({"0:U10", "0:U11", "0:U41"});
  run_turns(3);
  EXPECT_EQ(shift_down.get(), 0);
  EXPECT_EQ(ctrl_down.get(), 0);
  EXPECT_EQ(mode_change_pending.get(), 0);
  // Key-downs reach the game and set the words.
  game_mode.set(IDLE_MODE);
  script({"0:K10", "0:K11"});
  run_turns(2);
  EXPECT_EQ(shift_down.get(), 1);
  EXPECT_EQ(ctrl_down.get(), 1);
}

TEST_F(MainLoopTest, ButtonsSetAndClearTheMouseWord) {
  app_active.set(0);
  struct Case {
    const char* entry;
    int32_t button;
  };
  const Case cases[] = {{"0:L", 1}, {"0:l", 0}, {"0:R", 2}, {"0:r", 0}};
  for (const Case& c : cases) {
    script({c.entry});
    run_turns(1);
    EXPECT_EQ(mouse_button.get(), c.button) << c.entry;
  }
}

TEST_F(MainLoopTest, FocusLossClearsModifiersAndAsksForARedraw) {
  ctrl_down.set(1);
  shift_down.set(1);
  suspended.set(1);
  handle_input_event(InputEvent{EVENT_FOCUS, 0, 0, 0, 0});
  EXPECT_EQ(app_active.get(), 0);
  EXPECT_EQ(ctrl_down.get(), 0);
  EXPECT_EQ(shift_down.get(), 0);
  EXPECT_EQ(redraw_request.get(), 1);
  // While inactive no frame runs, so the request stays.
  main_loop_turn();
  EXPECT_EQ(redraw_request.get(), 1);
  ctrl_down.set(1);
  handle_input_event(InputEvent{EVENT_FOCUS, 0, 0, 1, 0});
  EXPECT_EQ(app_active.get(), 1);
  EXPECT_EQ(ctrl_down.get(), 0);
  EXPECT_EQ(suspended.get(), 0);
  EXPECT_EQ(redraw_request.get(), 1);  // regaining focus leaves it for the game frame
}

TEST_F(MainLoopTest, RightClickReachesTheGameWhenTheEscMenuDoesNotOpen) {
  handle_input_event(InputEvent{EVENT_BUTTON_DOWN, 0, 2, 0, 0});
  EXPECT_EQ(mouse_button.get(), 2);
  handle_input_event(InputEvent{EVENT_BUTTON_DOWN, 0, 3, 0, 0});  // middle: no effect
  EXPECT_EQ(mouse_button.get(), 2);
  handle_input_event(InputEvent{EVENT_BUTTON_UP, 0, 2, 0, 0});
  EXPECT_EQ(mouse_button.get(), 0);
}

TEST_F(MainLoopTest, EscapeOnTheTitleEndsWithExitCodeZero) {
  game_mode.set(MODE_TITLE);
  script({"0:K1B"});
  EXPECT_EQ(run_turns(10), 0);
  EXPECT_TRUE(host_loop().quit_now);
  EXPECT_EQ(game_running.get(), 0);
  EXPECT_EQ(work_surface_slot.get(), nullptr);
}

TEST_F(MainLoopTest, EscapeElsewhereLeadsToTheTitleAfterTheFrame) {
  game_mode.set(MODE_PLAY);
  app_active.set(0);
  script({"0:K1B"});
  run_turns(1);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_EQ(next_mode.get(), MODE_TITLE);
  EXPECT_EQ(game_mode.get(), MODE_PLAY);
  EXPECT_FALSE(host_loop().quit_requested);
}

TEST_F(MainLoopTest, QuitEventDestroysTheWindowWithExitCodeZero) {
  setenv("KRV_SURE", "0", 1);
  const int code = run_turns(5);
  unsetenv("KRV_SURE");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(game_running.get(), 0);
}

TEST_F(MainLoopTest, IdleScreenIsPresented50MsAfterTheLastFlipThenEvery16Ms) {
  const uint32_t start = host_loop().times.last_flip;
  std::vector<uint32_t> presents;
  uint32_t last = host_loop().times.last_present;
  for (int ms = 0; ms < 120; ++ms) {
    main_loop_turn();
    if (host_loop().times.last_present != last) {
      last = host_loop().times.last_present;
      presents.push_back(last - start);
    }
    advance_virtual_clock(1000000);
  }
  ASSERT_GE(presents.size(), 4u);
  EXPECT_EQ(presents[0], 50u);
  EXPECT_EQ(presents[1], 66u);
  EXPECT_EQ(presents[2], 82u);
  EXPECT_EQ(presents[3], 98u);
  EXPECT_EQ(host_loop().times.last_flip, start);
}

TEST_F(MainLoopTest, AFrameThatFlipsCountsAsPresented) {
  game_mode.set(MODE_CREDITS);             // the credits frame ends with a flip
  destroy_surface(picture_surface.get());  // the set-up makes its own
  picture_surface.clear();
  first_frame_pending.set(1);
  main_loop_turn();
  const HostTimes t = host_loop().times;
  EXPECT_EQ(t.last_flip, static_cast<uint32_t>(ticks_ms()));
  EXPECT_EQ(t.last_present, t.last_flip);
}

TEST_F(MainLoopTest, InactiveTurnsSleepAndRunNoFrame) {
  app_active.set(0);
  mouse_x.set(1);
  const uint64_t before = ticks_ns();
  main_loop_turn();
  EXPECT_EQ(ticks_ns() - before, 10000000u);
  EXPECT_EQ(mouse_x.get(), 1);  // no frame took the mouse position
  app_active.set(1);
  main_loop_turn();
  EXPECT_EQ(mouse_x.get(), 320);
}

}  // namespace
