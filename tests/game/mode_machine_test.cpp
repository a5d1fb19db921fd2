// The game frame: the one-time set-up, the frame order and the mode machine, driven
// through the window procedure as the main loop drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/main_loop.h"
#include "frontend/flags.h"
#include "game/assets/board_set.h"
#include "game/game_frame.h"
#include "game/screens/credits.h"
#include "game/screens/refresh.h"
#include "game/screens/title.h"
#include "tests/game/screens/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

class ModeMachineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    destroy_surface(picture_surface.get());
    picture_surface.clear();
    destroy_surface(work);  // the loop's start makes its own work surface
    work_surface_slot.clear();
    first_frame_pending.set(1);
    // Play and the editor load these; the fixture's own banks and picture serve.
    screen_test::put_string(5056, "DOTS.SBK");
    screen_test::put_string(5068, "TITLE.PCX");
    screen_test::put_string(5612, "TITLE.PCX");
    ASSERT_EQ(main_loop_start(), 0);
    work = nullptr;
  }
  void TearDown() override {
    work = nullptr;  // the window procedure's destroy released it
    if (!host_loop().quit_now) game_window_proc(nullptr, WM_DESTROY, 0, 0);
    ScreenTest::TearDown();
  }
  static void key(int32_t code) { game_window_proc(nullptr, WM_KEYDOWN, static_cast<uint32_t>(code), 0); }
  static void click(uint32_t message) { game_window_proc(nullptr, message, 0, 0); }
};

TEST_F(ModeMachineTest, FirstFrameSetsUpEntersCreditsAndRunsItsFrame) {
  const uint64_t before = ticks_ms();
  game_frame();
  EXPECT_EQ(first_frame_pending.get(), 0);
  EXPECT_NE(picture_surface.get(), nullptr);
  EXPECT_EQ(game_mode.get(), MODE_CREDITS);
  EXPECT_EQ(scroll_index.get(), 1);  // the credits frame ran in the same call
  // 32 boundaries of 1/60 s on the virtual counter: more than 400 ms.
  EXPECT_EQ(vsync_pacing.get(), 1);
  EXPECT_EQ(reduced_mode.get(), 0);
  EXPECT_GE(ticks_ms() - before, 500u);
  // The credits faded in toward the picture's palette (bars stay dark).
  EXPECT_EQ(current_palette.red(100).get(), 100);
  EXPECT_EQ(flag_overlay_is_shown(), 1);
}

// A counter running twice as fast as the clock makes every wait half as long.
uint64_t fast_now = 0;
uint64_t fast_now_ns() { return fast_now; }
void fast_wait(uint64_t ns) { fast_now += ns; }
uint64_t fast_counter() { return fast_now * 2; }
uint64_t fast_frequency() { return 1000000000ull; }
uint64_t no_frequency() { return 0; }
const ClockSource FAST_COUNTER{fast_now_ns, fast_wait, fast_counter, fast_frequency};
const ClockSource NO_COUNTER{fast_now_ns, fast_wait, fast_counter, no_frequency};

TEST_F(ModeMachineTest, PacingMeasurementDecidesVsyncAndReducedMode) {
  struct Case {
    const ClockSource* clock;
    int32_t no_fallback;
    uint32_t min_ms, max_ms;
    int32_t vsync, reduced;
  };
  const Case cases[] = {
      {&NO_COUNTER, 0, 544, 544, 1, 0},    // 32 sleeps of 17 ms
      {&FAST_COUNTER, 0, 250, 290, 0, 1},  // too fast: the reduced presentation
      {&FAST_COUNTER, 1, 250, 290, 0, 0},  // unless the fallback is switched off
  };
  for (const Case& c : cases) {
    fast_now = 5000000000ull;
    set_clock_source(c.clock);
    reduced_mode.set(0);
    no_reduced_fallback.set(c.no_fallback);
    const uint32_t measured = measure_pacing();
    set_clock_source(nullptr);
    EXPECT_GE(measured, c.min_ms);
    EXPECT_LE(measured, c.max_ms);
    EXPECT_EQ(vsync_pacing.get(), c.vsync);
    EXPECT_EQ(reduced_mode.get(), c.reduced);
  }
}

// The flag overlay as the screen would show it at each wait of the clock (-1: none
// shown). The counter runs twice as fast as the clock, which selects timer pacing: every
// fade round then waits through the clock.
std::vector<int32_t> overlay_seen;
uint64_t sampled_now = 0;
uint64_t sampled_now_ns() { return sampled_now; }
void sampled_wait(uint64_t ns) {
  const int32_t seen = flag_overlay_is_shown() ? flag_overlay_alpha() : -1;
  if (overlay_seen.empty() || overlay_seen.back() != seen) overlay_seen.push_back(seen);
  sampled_now += ns;
}
uint64_t sampled_counter() { return sampled_now * 2; }
const ClockSource SAMPLED{sampled_now_ns, sampled_wait, sampled_counter, fast_frequency};

// The shown alphas from the first one on, dropping the waits with no overlay after it.
std::vector<int32_t> shown_alphas() {
  std::vector<int32_t> out;
  for (int32_t a : overlay_seen)
    if (a >= 0) out.push_back(a);
  return out;
}

TEST_F(ModeMachineTest, CreditFlagsFadeInAndOutWithTheCreditsPalette) {
  sampled_now = 5000000000ull;
  overlay_seen.clear();
  set_clock_source(&SAMPLED);
  no_reduced_fallback.set(1);
  game_frame();  // the credits' enter and its fade-in
  ASSERT_EQ(vsync_pacing.get(), 0);
  ASSERT_EQ(game_mode.get(), MODE_CREDITS);
  std::vector<int32_t> in = shown_alphas();
  ASSERT_GE(in.size(), 10u) << "the flags did not take part in the fade-in";
  EXPECT_LT(in.front(), 64);
  EXPECT_EQ(in.back(), 255);
  EXPECT_TRUE(std::is_sorted(in.begin(), in.end()));

  overlay_seen.clear();
  key('A');
  game_frame();  // the credits' leave and its fade-out, then the title's fade-in
  ASSERT_EQ(game_mode.get(), MODE_TITLE);
  std::vector<int32_t> out = shown_alphas();
  ASSERT_GE(out.size(), 10u) << "the flags did not take part in the fade-out";
  EXPECT_GT(out.front(), 192);
  EXPECT_EQ(out.back(), 0);
  EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
  EXPECT_EQ(overlay_seen.back(), -1) << "the overlay outlived the credits";
  EXPECT_EQ(flag_overlay_is_shown(), 0);
  set_clock_source(nullptr);
}

TEST_F(ModeMachineTest, TransitionsFollowKeysAndClicks) {
  game_frame();
  ASSERT_EQ(game_mode.get(), MODE_CREDITS);
  struct Step {
    const char* what;
    void (*act)();
    int32_t expected_mode;
  };
  const Step steps[] = {
      {"ctrl+F1 on the credits returns to the title",
       [] {
         key(VK_CONTROL);
         key(VK_F1);
       },
       MODE_TITLE},
      {"F1 alone on the title does nothing",
       [] {
         ctrl_down.set(0);
         key(VK_F1);
       },
       MODE_TITLE},
      {"a right click on the title is consumed", [] { click(WM_RBUTTONDOWN); }, MODE_TITLE},
      {"ctrl+F1 on the title opens the editor",
       [] {
         key(VK_CONTROL);
         key(VK_F1);
       },
       MODE_EDITOR},
      {"Escape in the editor returns to the title", [] { key(VK_ESCAPE); }, MODE_TITLE},
      {"a left click on the title starts play",
       [] {
         // The fixture's folder has no board set; one brick keeps the game from ending at once.
         set_u8(board_set.offset + 20 * 5 + 10, 1);
         click(WM_LBUTTONDOWN);
       },
       MODE_PLAY},
      {"Escape in play returns to the title", [] { key(VK_ESCAPE); }, MODE_TITLE},
  };
  for (const Step& s : steps) {
    s.act();
    game_frame();
    EXPECT_EQ(game_mode.get(), s.expected_mode) << s.what;
    EXPECT_EQ(mode_change_pending.get(), 0) << s.what;
    EXPECT_EQ(mouse_button.get(), 0) << s.what;
  }
}

TEST_F(ModeMachineTest, OneChangePerFrameAfterTheFramesOwnWork) {
  game_frame();
  ASSERT_EQ(game_mode.get(), MODE_CREDITS);
  // A key requests the title; the credits frame still runs whole before the change.
  const int32_t index = scroll_index.get();
  const int32_t progress = scroll_progress.get();
  key('A');
  EXPECT_EQ(game_mode.get(), MODE_CREDITS);
  EXPECT_EQ(mode_change_pending.get(), 1);
  game_frame();
  EXPECT_TRUE(scroll_index.get() != index || scroll_progress.get() == progress + SCROLL_STEP);
  EXPECT_EQ(game_mode.get(), MODE_TITLE);
  EXPECT_EQ(flag_overlay_is_shown(), 0);  // withdrawn in the frame the credits stopped
  EXPECT_NE(title_anim_ms.get(), 0u);     // the title was entered

  // Two requests in one frame: the second overwrites the first, and one change happens.
  mode_change_pending.set(1);
  next_mode.set(MODE_HIGH_SCORES);
  next_mode.set(MODE_EDITOR);
  game_frame();
  EXPECT_EQ(game_mode.get(), MODE_EDITOR);
  game_frame();
  EXPECT_EQ(game_mode.get(), MODE_EDITOR);
}

TEST_F(ModeMachineTest, RedrawRequestIsClearedByTheNextFrame) {
  game_frame();
  redraw_request.set(1);
  game_frame();
  EXPECT_EQ(redraw_request.get(), 0);
}

}  // namespace
