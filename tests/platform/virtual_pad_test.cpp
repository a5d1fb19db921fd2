// A gamepad made through SDL's own virtual joystick: script entries press its buttons and
// move its axes, and what reaches the game comes through SDL's gamepad events (plug-in,
// buttons in SDL's numbering, axes, a real unplug), on a virtual clock. Rumble goes to
// the open gamepads, through the seam and through SDL to the device.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "tests/support/press_events.h"

namespace {

int shown = PAD_AT_PLAY;
int probe() { return shown; }

struct Rumble {
  void* gamepad;
  uint16_t low, high;
  uint32_t ms;
};
std::vector<Rumble> rumbles;
int record_rumble(void* gamepad, uint16_t low, uint16_t high, uint32_t ms) {
  rumbles.push_back({gamepad, low, high, ms});
  return 1;
}

class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    use_virtual_clock(0);
    unsetenv("KRV_SURE");
    unsetenv("KRV_GIRDI");
    reset_input_script();
    shown = PAD_AT_PLAY;
    set_menu_query(probe);
    set_mouse_position(320, 240);
    rumbles.clear();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    ASSERT_EQ(virtual_pad_attach(), 1) << SDL_GetError();
    EXPECT_EQ(virtual_pad_attach(), 1);  // once is enough
    // Its plug-in comes as SDL's event, which opens it as any controller's does.
    EXPECT_EQ(open_pad_count(), 0);
    at(0);
    ASSERT_EQ(open_pad_count(), 1);
  }
  void TearDown() override {
    virtual_pad_detach();
    // Its removal closes the gamepad the plug-in opened.
    InputEvent e{};
    for (int i = 0; i < 64 && open_pad_count() > 0; ++i) poll_input_event(&e);
    EXPECT_EQ(open_pad_count(), 0);
    unsetenv("KRV_GIRDI");
    reset_input_script();
    set_menu_query(nullptr);
    set_rumble_call(nullptr);
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    set_clock_source(nullptr);
  }
  static void script(const std::string& text) {
    setenv("KRV_GIRDI", text.c_str(), 1);
    reset_input_script();
  }
  static std::vector<InputEvent> at(uint64_t ms) {
    use_virtual_clock(ms * 1'000'000);
    std::vector<InputEvent> events;
    InputEvent e{};
    for (int i = 0; i < 16; ++i)
      if (poll_input_event(&e)) events.push_back(e);
    return events;
  }
  static float pointer_x() {
    float x = 0, y = 0;
    get_mouse_position_exact(&x, &y);
    return x;
  }
};

TEST_F(VirtualPad, PluggedInButtonsReachTheGameThroughSdl) {
  struct Case {
    int32_t button;
    int showing;
    int32_t kind, key, mouse_button;
  } cases[] = {
      {SDL_GAMEPAD_BUTTON_SOUTH, PAD_AT_PLAY, EVENT_BUTTON_DOWN, 0, 1},
      {SDL_GAMEPAD_BUTTON_SOUTH, PAD_AT_MENU, EVENT_KEY_DOWN, VK_RETURN, 0},
      {SDL_GAMEPAD_BUTTON_EAST, PAD_AT_PLAY, EVENT_BUTTON_DOWN, 0, 2},
      {SDL_GAMEPAD_BUTTON_EAST, PAD_AT_MENU, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {SDL_GAMEPAD_BUTTON_START, PAD_AT_PLAY, EVENT_KEY_DOWN, VK_ESCAPE, 0},
      {SDL_GAMEPAD_BUTTON_START, PAD_AT_TITLE, EVENT_BUTTON_DOWN, 0, 1},  // starts, never quits
      {SDL_GAMEPAD_BUTTON_DPAD_DOWN, PAD_AT_MENU, EVENT_KEY_DOWN, VK_DOWN, 0},
      {SDL_GAMEPAD_BUTTON_DPAD_LEFT, PAD_AT_MENU, EVENT_KEY_DOWN, VK_LEFT, 0},
      {SDL_GAMEPAD_BUTTON_WEST, PAD_AT_PLAY, EVENT_NONE, 0, 0},
  };
  uint64_t t = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button << " showing " << c.showing);
    shown = c.showing;
    t += 1000;
    const std::string b = std::to_string(c.button);
    script(std::to_string(t) + ":P" + b + ";" + std::to_string(t + 10) + ":p" + b);
    std::vector<InputEvent> down = at(t);
    std::vector<InputEvent> up = at(t + 100);
    expect_press_and_release(down, up, c.kind, c.key, c.mouse_button);
  }
}

// Each entry's change counts from the entry's own time, though SDL reports it at a poll
// taken later: the run moves the same whatever its frames.
TEST_F(VirtualPad, AxesMoveAndPlaceThePointerAtTheEntriesTimes) {
  struct Case {
    std::string text;
    std::vector<uint64_t> polls;
    float end;
  } cases[] = {
      {"0:A0,32767;100:A0,0", {0, 130, 400}, 420},
      {"0:A0,-32767;50:A0,0", {0, 77, 300}, 270},
      // A release still due when the entry comes.
      {"0:P0;0:p0;40:A0,32767;100:A0,0", {0, 60, 130, 400}, 380},
      {"0:A2,32767", {0}, 639},
      {"0:A2,-32768", {0}, 0},
      {"0:A2,-32768;20:A2,0", {0, 20}, 319.5f},  // the stick let go: the middle
      {"0:A5,32767", {0}, 639},
      {"0:A4,32767", {0}, 0},
      {"0:A4,32767;10:A5,32767", {0, 10}, 319.5f},  // both pulled: they cancel
      {"0:A1,32767;10:A3,-32767", {0, 10}, 320},    // the vertical axes do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_pad_and_touch();
    set_mouse_position(320, 240);
    script(c.text);
    for (uint64_t ms : c.polls) at(ms);
    EXPECT_FLOAT_EQ(pointer_x(), c.end);
    // Back to rest for the next case, through the device too.
    script("0:A0,0;0:A2,0;0:A4,0;0:A5,0;0:A1,0;0:A3,0");
    for (int i = 0; i < 4; ++i) at(0);
  }
}

TEST_F(VirtualPad, ARealUnplugPausesUntilThePlayerActs) {
  script("100:A0,32767;200:G;300:K20;400:U20;500:K20");
  at(100);
  ASSERT_EQ(open_pad_count(), 1);
  std::vector<InputEvent> lost = at(250);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].kind, EVENT_FOCUS);
  EXPECT_EQ(lost[0].active, 0);
  EXPECT_EQ(open_pad_count(), 0);
  EXPECT_FLOAT_EQ(pointer_x(), 420);  // stopped at the unplug's time, not the poll's
  std::vector<InputEvent> back = at(300);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, EVENT_FOCUS);
  EXPECT_EQ(back[0].active, 1);
  EXPECT_EQ(at(400).size(), 1u);
  std::vector<InputEvent> next = at(500);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].kind, EVENT_KEY_DOWN);
  EXPECT_FLOAT_EQ(pointer_x(), 420);
}

TEST_F(VirtualPad, ALostBallRumblesEveryOpenGamepad) {
  set_rumble_call(record_rumble);
  pad_rumble_lost_ball();
  ASSERT_EQ(rumbles.size(), 1u);
  EXPECT_NE(rumbles[0].gamepad, nullptr);
  EXPECT_EQ(rumbles[0].low, PAD_RUMBLE_LOW);
  EXPECT_EQ(rumbles[0].high, PAD_RUMBLE_HIGH);
  EXPECT_EQ(rumbles[0].ms, PAD_RUMBLE_MS);
  // The platform's own call reaches the device.
  set_rumble_call(nullptr);
  testing::internal::CaptureStderr();
  pad_rumble_lost_ball();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("rumble " + std::to_string(PAD_RUMBLE_LOW) + " " + std::to_string(PAD_RUMBLE_HIGH)),
            std::string::npos)
      << said;
  // Unplugged, it is shaken no more.
  set_rumble_call(record_rumble);
  script("0:G");
  at(0);
  at(0);
  EXPECT_EQ(open_pad_count(), 0);
  pad_rumble_lost_ball();
  EXPECT_EQ(rumbles.size(), 1u);
}

}  // namespace
