#include "platform/input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/video.h"

namespace {

TEST(KeyMap, PlatformCodesToVirtualKeys) {
  struct Case {
    uint32_t key;
    int32_t vk;
  } cases[] = {
      {8, 8},
      {9, 9},
      {13, 13},
      {0x40000058, 13},
      {27, 27},
      {32, 32},
      {44, 188},
      {45, 189},
      {46, 190},
      {47, 191},
      {48, 48},
      {57, 57},
      {59, 186},
      {61, 187},
      {97, 65},
      {122, 90},
      {127, 46},
      {231, 225},
      {287, 226},
      {305, 227},
      {246, 228},
      {351, 229},
      {252, 230},
      {0x4000003A, 112},
      {0x40000044, 122},
      {0x40000045, 123},
      {0x40000048, 19},
      {0x40000049, 45},
      {0x4000004A, 36},
      {0x4000004B, 33},
      {0x4000004D, 35},
      {0x4000004E, 34},
      {0x4000004F, 39},
      {0x40000050, 37},
      {0x40000051, 40},
      {0x40000052, 38},
      {0x40000059, 97},
      {0x40000061, 105},
      {0x40000062, 96},
      {0x400000E0, 17},
      {0x400000E4, 17},
      {0x400000E1, 16},
      {0x400000E5, 16},
      {0x400000E2, 18},
      {0x400000E6, 18},
      // Not in the map.
      {65, 0},
      {0, 0},
      {96, 0},
      {123, 0},
      {0x4000004C, 0},
      {0x40000046, 0},
      {0x40000063, 0},
      {0x40000102, 0},
      {232, 0},
      {0x400000E3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(map_platform_key(c.key), c.vk) << std::hex << c.key;
}

TEST(Motion, ScaledByWindowAndClamped) {
  set_mouse_position(320, 240);
  add_mouse_motion(10, -10, 1280, 960);  // a window of twice the game size halves every delta
  float x, y;
  get_mouse_position_exact(&x, &y);
  EXPECT_FLOAT_EQ(x, 325);
  EXPECT_FLOAT_EQ(y, 235);
  add_mouse_motion(3, 3, 1920, 1080);  // the smaller of 3 and 2.25
  get_mouse_position_exact(&x, &y);
  EXPECT_FLOAT_EQ(x, 325 + 3 / 2.25f);
  EXPECT_FLOAT_EQ(y, 235 + 3 / 2.25f);
  add_mouse_motion(-5000, 5000, 640, 480);
  int32_t ix, iy;
  get_mouse_position(&ix, &iy);
  EXPECT_EQ(ix, 0);
  EXPECT_EQ(iy, 479);
  add_mouse_motion(5000, -5000, 0, 0);  // no window size: scale 1
  get_mouse_position(&ix, &iy);
  EXPECT_EQ(ix, 639);
  EXPECT_EQ(iy, 0);
  set_mouse_position(-7, 900);  // stored as given
  get_mouse_position(&ix, &iy);
  EXPECT_EQ(ix, -7);
  EXPECT_EQ(iy, 900);
  set_mouse_position(10, 10);
  add_mouse_motion(0.75f, -0.75f, 640, 480);
  get_mouse_position(&ix, &iy);
  EXPECT_EQ(ix, 10);  // truncated toward zero
  EXPECT_EQ(iy, 9);
}

// Scripted input on a virtual clock, without any platform events.
class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    use_virtual_clock(0);
    unsetenv("KRV_SURE");
    unsetenv("KRV_GIRDI");
    reset_input_script();
  }
  void TearDown() override {
    unsetenv("KRV_SURE");
    unsetenv("KRV_GIRDI");
    reset_input_script();
    set_clock_source(nullptr);
    set_menu_query(nullptr);
  }
  static void at_ms(uint64_t ms) { use_virtual_clock(ms * 1'000'000); }
  static InputEvent step(int expect_produced) {
    InputEvent e{};
    EXPECT_EQ(input_script_step(&e), expect_produced);
    return e;
  }
};

TEST_F(Script, TimedKeysAndClicksOnePerPoll) {
  setenv("KRV_GIRDI", "1000:K20;1050:U20;2000:L;2050:l", 1);
  at_ms(999);
  step(0);
  at_ms(1000);
  InputEvent e = step(1);
  EXPECT_EQ(e.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(e.key, 0x20);
  step(0);      // 1050 not reached
  at_ms(5000);  // late: still one entry per step, in order
  e = step(1);
  EXPECT_EQ(e.kind, EVENT_KEY_UP);
  EXPECT_EQ(e.key, 0x20);
  e = step(1);
  EXPECT_EQ(e.kind, EVENT_BUTTON_DOWN);
  EXPECT_EQ(e.button, 1);
  e = step(1);
  EXPECT_EQ(e.kind, EVENT_BUTTON_UP);
  EXPECT_EQ(e.button, 1);
  step(0);  // the text is used up
  step(0);
}

// A driver feeding the script turn by turn for long: every entry comes out once, in
// order, while what has been read is let go (the text passes 64 kB many times over).
TEST_F(Script, AppendedForLongEveryEntryReadOnceInOrder) {
  setenv("KRV_GIRDI", "0:K30", 1);
  const auto batch = [](int i) {
    const int code = 0x41 + i % 26;
    char text[64];
    std::snprintf(text, sizeof text, "%d:K%X;%d:U%X;", i * 10, code, i * 10 + 5, code);
    return std::string(text);
  };
  at_ms(0);
  EXPECT_EQ(step(1).key, 0x30);
  input_script_append(batch(1).c_str());
  const int turns = 20000;
  for (int i = 1; i < turns; ++i) {
    input_script_append(batch(i + 1).c_str());  // one batch ahead, unread when appended
    at_ms(static_cast<uint64_t>(i) * 10);
    InputEvent e = step(1);
    ASSERT_EQ(e.kind, EVENT_KEY_DOWN) << "turn " << i;
    ASSERT_EQ(e.key, 0x41 + i % 26) << "turn " << i;
    step(0);
    at_ms(static_cast<uint64_t>(i) * 10 + 5);
    e = step(1);
    ASSERT_EQ(e.kind, EVENT_KEY_UP) << "turn " << i;
    ASSERT_EQ(e.key, 0x41 + i % 26) << "turn " << i;
  }
  at_ms(static_cast<uint64_t>(turns) * 10);
  EXPECT_EQ(step(1).key, 0x41 + turns % 26);
}

// A script too long for one environment string comes from a file; KRV_GIRDI, when set,
// still wins, and a file that cannot be read gives no input at all.
TEST_F(Script, FromTheFileKrvGirdiDosyaNames) {
  const std::string file = testing::TempDir() + "krv-input-script.txt";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("0:K41;10:K42\n", f);
  std::fclose(f);
  struct Case {
    const char* girdi;
    std::string path;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {nullptr, file, {0x41, 0x42}},
      {"0:K43", file, {0x43}},
      {nullptr, file + ".missing", {}},
  };
  for (const Case& c : cases) {
    if (c.girdi) setenv("KRV_GIRDI", c.girdi, 1);
    setenv("KRV_GIRDI_DOSYA", c.path.c_str(), 1);
    reset_input_script();
    at_ms(100);
    std::vector<int> keys;
    for (InputEvent e{}; input_script_step(&e) == 1; e = InputEvent{}) keys.push_back(e.key);
    EXPECT_EQ(keys, c.keys) << (c.girdi ? c.girdi : "") << " " << c.path;
    unsetenv("KRV_GIRDI");
    unsetenv("KRV_GIRDI_DOSYA");
  }
  std::remove(file.c_str());
}

TEST_F(Script, CommandsTable) {
  struct Case {
    const char* text;
    int produced;
    int32_t kind, key, button;
  } cases[] = {
      {"0:K1b", 1, EVENT_KEY_DOWN, 0x1B, 0}, {"0:U7A;", 1, EVENT_KEY_UP, 0x7A, 0},
      {"0:L", 1, EVENT_BUTTON_DOWN, 0, 1},   {"0:l", 1, EVENT_BUTTON_UP, 0, 1},
      {"0:R", 1, EVENT_BUTTON_DOWN, 0, 2},   {"0:r", 1, EVENT_BUTTON_UP, 0, 2},
      {"0:X12", 0, EVENT_NONE, 0, 0},        {"0:", 0, EVENT_NONE, 0, 0},
      {"0:Q", 1, EVENT_QUIT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("KRV_GIRDI", c.text, 1);
    reset_input_script();
    InputEvent e = step(c.produced);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(e.button, c.button);
  }
}

// A wait for a screen holds every later entry, however late, until that screen shows;
// the rest then keeps its spacing from that moment. A time too far off to be moved stays
// unreached rather than wrapping round to now.
int screen_now = PAD_AT_PLAY;
int screen_query() { return screen_now; }

TEST_F(Script, AWaitForAScreenHoldsTheRestAndMovesItsTimes) {
  set_menu_query(screen_query);
  screen_now = PAD_AT_PLAY;
  setenv("KRV_GIRDI", "1000:W2;1100:K41;1200:Q;1300:W0;18446744073709551615:K42", 1);
  at_ms(1000);
  step(0);
  at_ms(5000);  // the key's time has long passed, but the title has not shown
  step(0);
  step(0);
  screen_now = PAD_AT_TITLE;
  step(0);  // the wait ends here, 4000 ms after its written time
  at_ms(5099);
  step(0);
  at_ms(5100);
  InputEvent e = step(1);
  EXPECT_EQ(e.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(e.key, 0x41);
  at_ms(5199);
  step(0);
  at_ms(5200);
  EXPECT_EQ(step(1).kind, EVENT_QUIT);
  screen_now = PAD_AT_PLAY;
  at_ms(5300);
  step(0);  // the second wait, met at once
  at_ms(UINT64_MAX / 1'000'000 - 1);
  step(0);
}

TEST_F(Script, MouseMoveWithAnySeparator) {
  struct Case {
    const char* text;
    int32_t x, y;
  } cases[] = {{"500:M100,200", 100, 200}, {"0:M-5x-8;", -5, -8}, {"0:M7", 7, 0}, {"0:M12 34;0:L", 12, 34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set_mouse_position(1, 1);
    setenv("KRV_GIRDI", c.text, 1);
    reset_input_script();
    at_ms(500);
    InputEvent e = step(0);
    EXPECT_EQ(e.kind, EVENT_NONE);
    int32_t x, y;
    get_mouse_position(&x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(Script, MalformedEntryStopsForGood) {
  setenv("KRV_GIRDI", "0:K41;100K42;200:K43", 1);
  at_ms(0);
  EXPECT_EQ(step(1).key, 0x41);
  at_ms(10'000);
  for (int i = 0; i < 5; ++i) step(0);
}

TEST_F(Script, LookedUpAgainUntilSetAndCopied) {
  step(0);
  setenv("KRV_GIRDI", "0:K31;0:K32", 1);
  EXPECT_EQ(step(1).key, 0x31);
  setenv("KRV_GIRDI", "0:K99", 1);  // once found, the text in hand is kept
  EXPECT_EQ(step(1).key, 0x32);
}

TEST_F(Script, RunTimeLimitQuitsOnEveryPoll) {
  setenv("KRV_SURE", "5000", 1);
  setenv("KRV_GIRDI", "0:K31", 1);
  at_ms(4999);
  EXPECT_EQ(step(1).kind, EVENT_KEY_DOWN);
  at_ms(5000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(step(1).kind, EVENT_QUIT);
  InputEvent e{};
  EXPECT_EQ(poll_input_event(&e), 1);
  EXPECT_EQ(e.kind, EVENT_QUIT);
}

// Platform events through a real (hidden) window.
class PlatformEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KRV_OTO", "1", 1);
    setenv("KRV_GORUNUR", "1", 1);
    unsetenv("KRV_KAYIT");
    setenv("KRV_PENCERE", "1280x960", 1);
    ASSERT_EQ(init_video("input test", 0), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    video_shutdown();
    unsetenv("KRV_OTO");
    unsetenv("KRV_GORUNUR");
    unsetenv("KRV_PENCERE");
  }
  void SetUp() override {
    unsetenv("KRV_SURE");
    unsetenv("KRV_GIRDI");
    reset_input_script();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    if (is_fullscreen()) set_fullscreen(0);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }
  static void push_key(bool down, SDL_Keycode key, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.key = key;
    e.key.mod = mod;
    e.key.repeat = repeat;
    e.key.down = down;
    ASSERT_TRUE(SDL_PushEvent(&e));
  }
  static void push_button(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = button;
    e.button.down = down;
    ASSERT_TRUE(SDL_PushEvent(&e));
  }
  static void push_motion(float dx, float dy) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    ASSERT_TRUE(SDL_PushEvent(&e));
  }
  // Polls, skipping whatever the window system adds on its own (focus, resizes).
  static InputEvent next() {
    InputEvent e{};
    while (poll_input_event(&e) && e.kind == EVENT_FOCUS) {
    }
    return e;
  }
};

TEST_F(PlatformEvents, UnmappedKeysAndMotionAreSkippedInTheSameCall) {
  set_mouse_position(320, 240);
  push_key(true, SDLK_MEDIA_PLAY);
  push_motion(-20, 40);  // 1280 x 960 halves it
  push_key(true, SDLK_A, SDL_KMOD_NONE, true);
  InputEvent e{};
  ASSERT_EQ(poll_input_event(&e), 1);
  EXPECT_EQ(e.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(e.key, 65);
  EXPECT_EQ(e.repeat, 1);
  int32_t x, y;
  get_mouse_position(&x, &y);
  EXPECT_EQ(x, 310);
  EXPECT_EQ(y, 260);
  EXPECT_EQ(poll_input_event(&e), 0);
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.key, 0);
}

TEST_F(PlatformEvents, ButtonsAndQuit) {
  push_button(true, SDL_BUTTON_LEFT);
  push_button(false, SDL_BUTTON_RIGHT);
  push_button(true, SDL_BUTTON_MIDDLE);
  SDL_Event q{};
  q.type = SDL_EVENT_QUIT;
  SDL_PushEvent(&q);
  InputEvent e = next();
  EXPECT_EQ(e.kind, EVENT_BUTTON_DOWN);
  EXPECT_EQ(e.button, 1);
  e = next();
  EXPECT_EQ(e.kind, EVENT_BUTTON_UP);
  EXPECT_EQ(e.button, 2);
  e = next();
  EXPECT_EQ(e.kind, EVENT_BUTTON_DOWN);
  EXPECT_EQ(e.button, 3);
  EXPECT_EQ(next().kind, EVENT_QUIT);
}

TEST_F(PlatformEvents, FullscreenTogglesAreConsumedAndRepeatsDoNotToggle) {
  ASSERT_EQ(is_fullscreen(), 0);
  // A bare X server without a window manager never grants fullscreen; nothing to observe there.
  set_fullscreen(1);
  const bool can_switch = is_fullscreen() == 1;
  set_fullscreen(0);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  if (!can_switch) GTEST_SKIP() << "this video driver cannot switch to fullscreen";
  // One press and one repeat: were the repeat to toggle too, the window would be back.
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT);
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT, true);
  EXPECT_EQ(next().kind, EVENT_NONE);
  EXPECT_EQ(is_fullscreen(), 1) << "toggled once, the repeat consumed";
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT, true);
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT, true);
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT, true);
  EXPECT_EQ(next().kind, EVENT_NONE);
  EXPECT_EQ(is_fullscreen(), 1) << "repeats alone never toggle";
  push_key(true, SDLK_F11);
  push_key(false, SDLK_F11);
  InputEvent e = next();
  EXPECT_EQ(e.kind, EVENT_KEY_UP);
  EXPECT_EQ(e.key, 122);
  EXPECT_EQ(is_fullscreen(), 0);
  EXPECT_EQ(next().kind, EVENT_NONE) << "the F11 key-down itself is not delivered";
  // Keypad Enter with Alt is an ordinary Return.
  push_key(true, SDLK_KP_ENTER, SDL_KMOD_RALT);
  e = next();
  EXPECT_EQ(e.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(e.key, 13);
  EXPECT_EQ(is_fullscreen(), 0);
}

// A host that keeps full screen itself (the web page): the program's requests, from its
// start and from its keys, go to the host, and the window stays as it is.
struct FakeHost {
  static inline int on = 0;
  static inline int asked = 0;
  static void set(int flag) {
    on = flag;
    ++asked;
  }
  static int get() { return on; }
};

TEST_F(PlatformEvents, FullscreenGoesToTheHostThatKeepsIt) {
  auto window_full = [] {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(video_window_handle())) & SDL_WINDOW_FULLSCREEN) != 0;
  };
  video_shutdown();
  FakeHost::on = FakeHost::asked = 0;
  set_fullscreen_host({FakeHost::set, FakeHost::get});
  ASSERT_EQ(init_video("input test", 1), 0) << SDL_GetError();
  EXPECT_EQ(FakeHost::asked, 1) << "the full screen setting at the start goes to the host";
  EXPECT_EQ(FakeHost::on, 1);
  EXPECT_FALSE(window_full());
  EXPECT_EQ(is_fullscreen(), 1) << "the host answers";
  push_key(true, SDLK_F11);
  EXPECT_EQ(next().kind, EVENT_NONE);
  EXPECT_EQ(FakeHost::on, 0);
  push_key(true, SDLK_RETURN, SDL_KMOD_LALT);
  EXPECT_EQ(next().kind, EVENT_NONE);
  EXPECT_EQ(FakeHost::on, 1);
  EXPECT_EQ(FakeHost::asked, 3);
  EXPECT_FALSE(window_full());
  // Back to the window's own full screen, for the tests after this one.
  video_shutdown();
  set_fullscreen_host({});
  ASSERT_EQ(init_video("input test", 0), 0) << SDL_GetError();
  EXPECT_EQ(FakeHost::asked, 3);
  EXPECT_EQ(is_fullscreen(), 0);
}

TEST_F(PlatformEvents, FocusEvents) {
  SDL_Event f{};
  f.type = SDL_EVENT_WINDOW_FOCUS_LOST;
  f.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(video_window_handle()));
  SDL_PushEvent(&f);
  f.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
  SDL_PushEvent(&f);
  InputEvent e{};
  ASSERT_EQ(poll_input_event(&e), 1);
  EXPECT_EQ(e.kind, EVENT_FOCUS);
  EXPECT_EQ(e.active, 0);
  ASSERT_EQ(poll_input_event(&e), 1);
  EXPECT_EQ(e.kind, EVENT_FOCUS);
  EXPECT_EQ(e.active, 1);
}

TEST_F(PlatformEvents, ScriptedMoveThenPlatformEventInOnePoll) {
  use_virtual_clock(600'000'000);
  setenv("KRV_GIRDI", "500:M100,200", 1);
  push_button(true, SDL_BUTTON_LEFT);
  InputEvent e = next();
  EXPECT_EQ(e.kind, EVENT_BUTTON_DOWN);
  int32_t x, y;
  get_mouse_position(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  set_clock_source(nullptr);
}

TEST_F(PlatformEvents, TurkishKeyboardAnswerMatchesLayout) {
  const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_SCANCODE_I, SDL_KMOD_NONE, false);
  EXPECT_EQ(has_turkish_keyboard(), key == 305 ? 1 : 0);
  EXPECT_EQ(has_turkish_keyboard(), 0) << "the headless layout is a Latin one";
}

}  // namespace

namespace {

// Fingers and gamepads come as their own events; the mouse the platform makes of a touch
// is dropped, or the pointer would move twice.
TEST_F(PlatformEvents, FingersAndGamepadButtonsAndNoTouchMouse) {
  reset_pad_and_touch();
  set_mouse_position(320, 240);
  SDL_Event motion{};
  motion.type = SDL_EVENT_MOUSE_MOTION;
  motion.motion.which = SDL_TOUCH_MOUSEID;
  motion.motion.xrel = 100;
  ASSERT_TRUE(SDL_PushEvent(&motion));
  SDL_Event click{};
  click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
  click.button.which = SDL_TOUCH_MOUSEID;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.down = true;
  ASSERT_TRUE(SDL_PushEvent(&click));
  EXPECT_EQ(next().kind, EVENT_NONE);
  float x = 0, y = 0;
  get_mouse_position_exact(&x, &y);
  EXPECT_FLOAT_EQ(x, 320);

  SDL_Event finger{};
  finger.type = SDL_EVENT_FINGER_DOWN;
  finger.tfinger.fingerID = 5;
  finger.tfinger.x = 0.25f;  // of the 1280 x 960 window
  finger.tfinger.y = 0.75f;
  ASSERT_TRUE(SDL_PushEvent(&finger));
  SDL_Event pad{};
  pad.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
  pad.gbutton.button = SDL_GAMEPAD_BUTTON_SOUTH;
  pad.gbutton.down = true;
  ASSERT_TRUE(SDL_PushEvent(&pad));
  const InputEvent e = next();
  EXPECT_EQ(e.kind, EVENT_BUTTON_DOWN);
  EXPECT_EQ(e.button, 1);
  get_mouse_position_exact(&x, &y);
  EXPECT_FLOAT_EQ(x, 160);
  EXPECT_FLOAT_EQ(y, 360);
  reset_pad_and_touch();
}

}  // namespace
