// Gamepads and touch mapped onto the pointer, buttons and keys: the stick's dead zone and
// speed, the picture's letterbox, taps, the d-pad and buttons in and out of menus, and
// the pause of an unplugged gamepad; driven by script entries on a virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "tests/support/press_events.h"

namespace {

TEST(PadStick, DeadZoneAndSpeedTable) {
  struct Case {
    int32_t value;
    float speed;  // game pixels per ms
  } cases[] = {
      {0, 0.0f},
      {4000, 0.0f},
      {-4000, 0.0f},
      {PAD_DEAD_ZONE, 0.0f},
      {-PAD_DEAD_ZONE, 0.0f},
      {PAD_DEAD_ZONE + 24767 / 2, 0.5f},
      {-20384, -0.5f},
      {32767, 1.0f},
      {-32767, -1.0f},
      {-32768, -1.0f},
      {PAD_DEAD_ZONE + 1, 0.0f},  // just beyond: barely moving
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_NEAR(pad_stick_speed(c.value), c.speed, 1e-3f);
  }
  EXPECT_GT(pad_stick_speed(PAD_DEAD_ZONE + 1), 0.0f);
  EXPECT_EQ(pad_stick_speed(32767), PAD_TOP_SPEED);  // exact: scripted runs count on it
}

TEST(TouchPlace, ThroughTheLetterboxAndScaleTable) {
  struct Case {
    float fx, fy;
    int32_t w, h;
    float x, y;
  } cases[] = {
      {0.5f, 0.5f, 640, 480, 320, 240},
      {0.25f, 0.75f, 1280, 960, 160, 360},
      {0.18f, 0.5f, 1000, 480, 0, 240},  // the left edge of a pillar-boxed picture
      {0.5f, 0.5f, 1000, 480, 320, 240},
      {0.1f, 0.5f, 1000, 480, 0, 240},     // on the left bar: the picture's edge
      {0.82f, 0.5f, 1000, 480, 639, 240},  // 640 is past the last column
      {0.5f, 0.25f, 640, 960, 320, 0},     // letter-boxed above and below
      {0.5f, 0.625f, 640, 960, 320, 360},
      {0.2421875f, 0.5f, 1920, 1080, 100, 240},  // scale 2.25, 240 pixels of bar
      {0.5f, 0.5f, 0, 0, 320, 240},              // no output yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << "," << c.fy << " on " << c.w << "x" << c.h);
    float x = -1, y = -1;
    output_to_game(c.fx, c.fy, c.w, c.h, &x, &y);
    EXPECT_NEAR(x, c.x, 1e-3f);
    EXPECT_NEAR(y, c.y, 1e-3f);
  }
}

int menu_flag = 0;
int menu_probe() { return menu_flag; }

class PadTouch : public ::testing::Test {
 protected:
  void SetUp() override {
    use_virtual_clock(0);
    unsetenv("KRV_SURE");
    unsetenv("KRV_GIRDI");
    reset_input_script();
    reset_pad_and_touch();
    menu_flag = 0;
    set_menu_query(menu_probe);
    set_mouse_position(320, 240);
  }
  void TearDown() override {
    unsetenv("KRV_GIRDI");
    reset_input_script();
    reset_pad_and_touch();
    set_menu_query(nullptr);
    set_clock_source(nullptr);
  }
  static void script(const char* text) {
    setenv("KRV_GIRDI", text, 1);
    reset_input_script();
  }
  // Every event polled at `ms`.
  static std::vector<InputEvent> at(uint64_t ms) {
    use_virtual_clock(ms * 1'000'000);
    std::vector<InputEvent> events;
    InputEvent e{};
    for (int i = 0; i < 1024 && poll_input_event(&e); ++i) events.push_back(e);
    // Entries that make no event are taken one a poll: a few more empty polls take them.
    for (int i = 0; i < 8; ++i)
      if (poll_input_event(&e)) events.push_back(e);
    return events;
  }
  static float pointer_x() {
    float x = 0, y = 0;
    get_mouse_position_exact(&x, &y);
    return x;
  }
};

// The web page asks what shows to bring up its own keyboard at the name entry: the
// query's answer as it stands, the play's without a query.
TEST_F(PadTouch, WhatShowsIsTheQuerysAnswerNow) {
  for (int flag : {PAD_AT_NAME, PAD_AT_MENU, PAD_AT_TITLE, PAD_AT_PLAY}) {
    menu_flag = flag;
    EXPECT_EQ(menu_showing_now(), flag);
  }
  menu_flag = PAD_AT_NAME;
  set_menu_query(nullptr);
  EXPECT_EQ(menu_showing_now(), PAD_AT_PLAY);
}

TEST_F(PadTouch, ButtonsInAndOutOfMenus) {
  struct Case {
    int32_t button;
    int menu;
    int32_t kind, key, mouse_button;
  } cases[] = {
      {PAD_BUTTON_SOUTH, 0, EVENT_BUTTON_DOWN, 0, 1},
      {PAD_BUTTON_SOUTH, 1, EVENT_KEY_DOWN, VK_RETURN, 0},
      {PAD_BUTTON_EAST, 0, EVENT_BUTTON_DOWN, 0, 2},
      {PAD_BUTTON_EAST, 1, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {PAD_BUTTON_START, 0, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {PAD_BUTTON_START, 1, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {PAD_BUTTON_DPAD_UP, 1, EVENT_KEY_DOWN, VK_UP, 0},
      {PAD_BUTTON_DPAD_DOWN, 0, EVENT_KEY_DOWN, VK_DOWN, 0},
      {PAD_BUTTON_DPAD_LEFT, 1, EVENT_KEY_DOWN, VK_LEFT, 0},
      {PAD_BUTTON_DPAD_RIGHT, 1, EVENT_KEY_DOWN, VK_RIGHT, 0},
      {PAD_BUTTON_DPAD_RIGHT, 0, EVENT_NONE, 0, 0},  // in play it only moves
      {4, 0, EVENT_NONE, 0, 0},                      // a button the game has no use for
      // On the title Start starts a game, as A does, rather than quitting.
      {PAD_BUTTON_START, PAD_AT_TITLE, EVENT_BUTTON_DOWN, 0, 1},
      {PAD_BUTTON_SOUTH, PAD_AT_TITLE, EVENT_BUTTON_DOWN, 0, 1},
      // The name entry's letter picker.
      {PAD_BUTTON_DPAD_UP, PAD_AT_NAME, EVENT_KEY_DOWN, VK_PAD_LETTER_NEXT, 0},
      {PAD_BUTTON_DPAD_DOWN, PAD_AT_NAME, EVENT_KEY_DOWN, VK_PAD_LETTER_BACK, 0},
      {PAD_BUTTON_SOUTH, PAD_AT_NAME, EVENT_KEY_DOWN, VK_PAD_LETTER_TAKE, 0},
      {PAD_BUTTON_DPAD_RIGHT, PAD_AT_NAME, EVENT_KEY_DOWN, VK_PAD_LETTER_TAKE, 0},
      {PAD_BUTTON_EAST, PAD_AT_NAME, EVENT_KEY_DOWN, VK_BACK, 0},
      {PAD_BUTTON_DPAD_LEFT, PAD_AT_NAME, EVENT_KEY_DOWN, VK_BACK, 0},
      {PAD_BUTTON_START, PAD_AT_NAME, EVENT_KEY_DOWN, VK_RETURN, 0},
      {4, PAD_AT_NAME, EVENT_NONE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " menu " << c.menu);
    reset_pad_and_touch();
    menu_flag = c.menu;
    const std::string text = "0:P" + std::to_string(c.button) + ";10:p" + std::to_string(c.button);
    script(text.c_str());
    std::vector<InputEvent> down = at(0);
    menu_flag = 1 - c.menu;  // the release matches the press whatever shows by then
    std::vector<InputEvent> early = at(49);
    std::vector<InputEvent> up = at(50);  // held long enough for a frame to see it
    EXPECT_TRUE(early.empty());
    expect_press_and_release(down, up, c.kind, c.key, c.mouse_button);
  }
}

TEST_F(PadTouch, StickAndDpadMoveThePointerExactlyWhateverThePolls) {
  struct Case {
    const char* text;
    float start;
    std::vector<uint64_t> polls;
    float end;
  } cases[] = {
      {"0:A0,32767;100:A0,0", 100, {0, 150, 400}, 200},
      {"0:A0,-32767;100:A0,0", 100, {0, 37, 99, 250}, 0},  // stops at the edge
      {"0:A0,8000;100:A0,0", 100, {0, 50, 150}, 100},      // within the dead zone
      {"0:A1,32767;100:A1,0", 100, {0, 150}, 100},         // other axes: nothing
      {"0:P14;50:p14", 100, {0, 80}, 150},
      {"0:P13;10:P14;40:p14;50:p13", 100, {0, 20, 45, 200}, 80},  // both held: still between
      // Taken late against the right edge: the stop still counts from its own time.
      {"0:A0,32767;100:A0,0;200:A0,-32767;439:A0,0", 600, {0, 130, 250, 260, 500}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_pad_and_touch();
    use_virtual_clock(0);
    set_mouse_position(static_cast<int32_t>(c.start), 240);
    script(c.text);
    for (uint64_t ms : c.polls) at(ms);
    EXPECT_FLOAT_EQ(pointer_x(), c.end);
  }
}

TEST_F(PadTouch, UnpluggedGamepadPausesUntilThePlayerActs) {
  script("100:A0,32767;200:G;300:P0;400:p0;500:P0");
  at(100);
  std::vector<InputEvent> lost = at(200);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].kind, EVENT_FOCUS);
  EXPECT_EQ(lost[0].active, 0);
  const float stopped = pointer_x();
  EXPECT_FLOAT_EQ(stopped, 420);
  std::vector<InputEvent> back = at(300);  // the press only resumes
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, EVENT_FOCUS);
  EXPECT_EQ(back[0].active, 1);
  EXPECT_EQ(at(400).size(), 1u);  // its release, harmless
  std::vector<InputEvent> next = at(500);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].kind, EVENT_BUTTON_DOWN);
  EXPECT_FLOAT_EQ(pointer_x(), stopped);  // the unplugged stick no longer moves it
}

TEST_F(PadTouch, TapsAndTwoFingerTaps) {
  struct Case {
    const char* text;
    uint64_t lift;
    int32_t kind, key, button;
  } cases[] = {
      {"0:T0,0.25,0.5;100:t0", 100, EVENT_BUTTON_DOWN, 0, 1},
      {"0:T0,0.25,0.5;50:D0,0.26,0.5;100:t0", 100, EVENT_BUTTON_DOWN, 0, 1},  // 6 pixels: still a tap
      {"0:T0,0.25,0.5;300:t0", 300, EVENT_BUTTON_DOWN, 0, 1},
      {"0:T0,0.25,0.5;301:t0", 301, EVENT_NONE, 0, 0},                // held: no tap
      {"0:T0,0.25,0.5;50:D0,0.5,0.5;100:t0", 100, EVENT_NONE, 0, 0},  // a drag
      {"0:T0,0.25,0.5;20:T1,0.5,0.5;90:t1;100:t0", 100, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {"0:T0,0.25,0.5;20:T1,0.5,0.5;100:t0;150:t1", 150, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {"0:t3;10:D3,0.9,0.9", 10, EVENT_NONE, 0, 0},  // unknown fingers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_pad_and_touch();
    script(c.text);
    std::vector<InputEvent> before;
    for (uint64_t ms = 0; ms < c.lift; ms += 10)
      for (const InputEvent& e : at(ms)) before.push_back(e);
    EXPECT_TRUE(before.empty());
    std::vector<InputEvent> lift = at(c.lift);
    std::vector<InputEvent> later = at(c.lift + TAP_HOLD_MS);
    expect_press_and_release(lift, later, c.kind, c.key, c.button);
  }
}

// A finger's platform events are timed by their own stamps, not by the polls that took
// them (a long frame between the two polls leaves a tap a tap); a finger held still in
// the board editor is the right button, elsewhere nothing.
TEST_F(PadTouch, TapsTimedByTheirStampsAndTheEditorsLongPress) {
  constexpr uint64_t MS = 1'000'000;
  struct Case {
    const char* name;
    uint64_t up_poll, up_stamp;  // the lift's poll (ms) and stamp (ns after the press's)
    int showing;
    int32_t kind, button;
  } cases[] = {
      {"tapped, polled 400 ms apart", 400, 60 * MS, PAD_AT_PLAY, EVENT_BUTTON_DOWN, 1},
      {"held 400 ms, polled 10 ms apart", 10, 400 * MS, PAD_AT_PLAY, EVENT_NONE, 0},
      {"held 600 ms in play", 600, 600 * MS, PAD_AT_PLAY, EVENT_NONE, 0},
      {"held 600 ms in the editor", 600, 600 * MS, PAD_AT_EDITOR, EVENT_BUTTON_DOWN, 2},
      {"held 400 ms in the editor", 400, 400 * MS, PAD_AT_EDITOR, EVENT_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_pad_and_touch();
    menu_flag = c.showing;
    constexpr uint64_t PRESSED = 5'000 * MS;
    touch_finger(3, TOUCH_DOWN, 0.25f, 0.5f, 640, 480, 0, PRESSED);
    EXPECT_TRUE(at(0).empty());
    touch_finger(3, TOUCH_UP, 0.25f, 0.5f, 640, 480, c.up_poll, PRESSED + c.up_stamp);
    std::vector<InputEvent> lift = at(c.up_poll);
    std::vector<InputEvent> later = at(c.up_poll + TAP_HOLD_MS);
    expect_press_and_release(lift, later, c.kind, 0, c.button);
  }
}

// A reader that never polls (a notice box reads the script alone) piles up nothing
// without end; a script reset forgets what waits.
TEST_F(PadTouch, EventsNobodyTakesAreBounded) {
  for (uint64_t i = 0; i < 1000; ++i) {
    pad_button(PAD_BUTTON_SOUTH, 1, i);
    pad_button(PAD_BUTTON_SOUTH, 0, i);
  }
  EXPECT_EQ(at(5000).size(), 256u);
  pad_button(PAD_BUTTON_START, 1, 0);
  reset_input_script();
  EXPECT_TRUE(at(6000).empty());
}

TEST_F(PadTouch, TheFingerPlacesThePointerOnThePicture) {
  // 1000 x 480: the picture sits between bars of 180 pixels.
  touch_finger(7, TOUCH_DOWN, 0.5f, 0.5f, 1000, 480, 0);
  EXPECT_FLOAT_EQ(pointer_x(), 320);
  touch_finger(7, TOUCH_MOVE, 0.2f, 0.5f, 1000, 480, 10);
  EXPECT_FLOAT_EQ(pointer_x(), 20);
  touch_finger(8, TOUCH_DOWN, 0.7f, 0.5f, 1000, 480, 20);  // a second finger does not move it
  touch_finger(8, TOUCH_MOVE, 0.75f, 0.5f, 1000, 480, 30);
  EXPECT_FLOAT_EQ(pointer_x(), 20);
  touch_finger(7, TOUCH_UP, 0.9f, 0.5f, 1000, 480, 40);  // a lift leaves it
  EXPECT_FLOAT_EQ(pointer_x(), 20);
}

}  // namespace

namespace {

// A finger down makes the finger the last to act, until a key, a mouse or a gamepad acts;
// a finger's moves and lift keep it so.
TEST_F(PadTouch, TheFingerIsInUseUntilAnotherDeviceActs) {
  struct Case {
    const char* text;
    int in_use;
  } cases[] = {
      {"", 0},
      {"0:T0,0.5,0.5", 1},
      {"0:T0,0.5,0.5;10:D0,0.6,0.5;20:t0", 1},
      {"0:T0,0.5,0.5;20:t0;30:K41", 0},
      {"0:T0,0.5,0.5;20:t0;30:M10,10", 0},
      {"0:T0,0.5,0.5;20:t0;30:L", 0},
      {"0:T0,0.5,0.5;20:t0;30:P12", 0},
      {"0:K41;10:T0,0.5,0.5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_pad_and_touch();
    script(c.text);
    for (uint64_t ms : {0, 10, 20, 30, 100}) at(ms);
    EXPECT_EQ(finger_in_use(), c.in_use);
  }
  reset_pad_and_touch();
  EXPECT_EQ(finger_in_use(), 0);
}

}  // namespace
