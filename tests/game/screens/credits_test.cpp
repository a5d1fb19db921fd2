// The credits screen: scroll text, banners, bars and the light bars' palette.
#include <gtest/gtest.h>

#include "frontend/flags.h"
#include "game/screens/credits.h"
#include "game/screens/refresh.h"
#include "tests/game/screens/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

class CreditsTest : public ScreenTest {
 protected:
  void enter_credits() {
    vsync_pacing.set(0);
    game_mode.set(MODE_CREDITS);
    credits_enter();
  }
};

TEST_F(CreditsTest, ScrollStartsWithCharacterOneAndASpaceLeavesSixteenPixels) {
  // Scroll text "A BC": character 1 is a space, 2 is a 12-pixel glyph.
  enter_credits();
  EXPECT_EQ(scroll_length.get(), 4);
  credits_frame();
  EXPECT_EQ(scroll_index.get(), 1);
  EXPECT_EQ(scroll_advance.get(), SCROLL_SPACE_ADVANCE);
  EXPECT_EQ(work->pixels[466 * 640 + 600], 4);  // a space draws nothing
  for (int frame = 2; frame <= 4; ++frame) {
    credits_frame();
    EXPECT_EQ(scroll_index.get(), 1) << frame;
  }
  credits_frame();  // 16 pixels scrolled: the next character enters
  EXPECT_EQ(scroll_index.get(), 2);
  EXPECT_EQ(scroll_advance.get(), 13);
  // Drawn at x 600, then the band moved 4 pixels left in the same frame.
  EXPECT_EQ(work->pixels[466 * 640 + 596], 7);
  EXPECT_EQ(work->pixels[466 * 640 + 607], 7);
  EXPECT_EQ(work->pixels[466 * 640 + 608], 4);
  credits_frame();
  EXPECT_EQ(work->pixels[466 * 640 + 592], 7);
  EXPECT_EQ(work->pixels[466 * 640 + 604], 4);
  // After the last character the index wraps to 0.
  scroll_index.set(3);
  scroll_progress.set(100);
  credits_frame();
  EXPECT_EQ(scroll_index.get(), 0);
}

TEST_F(CreditsTest, DrawPutsBarsAndCreditLinesWithFlagMarkers) {
  enter_credits();
  const Surface* primary = primary_surface_slot.get();
  const int32_t bars = bar_count.get();
  for (int32_t k = 0; k <= bars; ++k) {
    EXPECT_EQ(primary->pixels[(155 + 2 * k) * 640 + 0], 48 + k);
    EXPECT_EQ(primary->pixels[(156 + 2 * k) * 640 + 639], 48 + k);
    EXPECT_EQ(target_palette.red(static_cast<uint32_t>(48 + k)).get(), 0);
  }
  EXPECT_EQ(target_palette.red(48 + bars + 1).get(), 48 + bars + 1);  // only the bars go dark
  EXPECT_EQ(banner_angle.get(), 20);
  // Without a translation: names at x 180, the third line "RECOMP:" / "ZARBELIK".
  ASSERT_EQ(flag_marker_count(), 3);
  const FlagMarker* m = flag_markers();
  EXPECT_EQ(m[0].kind, FLAG_STARS_AND_STRIPES);
  EXPECT_EQ(m[0].x, 180 + 16 * 8);  // just past the 16-letter name
  EXPECT_EQ(m[0].y, 256);
  EXPECT_EQ(m[1].kind, FLAG_MAPLE_LEAF);
  EXPECT_EQ(m[1].x, 180 + 14 * 8);
  EXPECT_EQ(m[1].y, 276);
  EXPECT_EQ(m[2].kind, FLAG_CRESCENT_AND_STAR);
  EXPECT_EQ(m[2].x, 180 + 8 * 8);
  EXPECT_EQ(m[2].y, 296);
  EXPECT_EQ(primary->pixels[292 * 640 + 181], 7);
  EXPECT_EQ(std::memcmp(primary->pixels, back_buffer_slot.get()->pixels, 640 * 480), 0);
}

TEST_F(CreditsTest, LightBarsSwingAndFadeAndClicksAreConsumed) {
  enter_credits();
  for (uint32_t e = 48; e <= 64; ++e) {
    current_palette.red(e).set(0);
    current_palette.blue(e).set(0);
  }
  bar_angle.set(90);  // sine 1: shift = h - 1 = 7
  credits_frame();
  EXPECT_EQ(bar_shift.get(), 7);
  EXPECT_EQ(bar_angle.get(), 91);
  EXPECT_EQ(current_palette.red(48 + 8 + 7).get(), 160);
  EXPECT_EQ(current_palette.red(49 + 8 + 7).get(), 160);
  EXPECT_EQ(current_palette.blue(48 + 8 - 7).get(), 160);
  uint8_t shown[4];
  get_palette_entries(63, 1, shown);
  EXPECT_EQ(shown[0], 160);
  bar_angle.set(359);
  credits_frame();
  EXPECT_EQ(bar_angle.get(), 0);
  EXPECT_EQ(current_palette.red(63).get(), 156);  // the trail fades
  EXPECT_EQ(current_palette.blue(49).get(), 158);

  mouse_button.set(2);
  credits_frame();
  EXPECT_EQ(mouse_button.get(), 0);
  EXPECT_EQ(mode_change_pending.get(), 0);
  mouse_button.set(1);
  credits_frame();
  EXPECT_EQ(mouse_button.get(), 0);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_EQ(next_mode.get(), MODE_TITLE);
}

TEST_F(CreditsTest, SineReducesNegativeAnglesIntoTheTable) {
  sin_table.set(360, 77);
  sin_table.set(0, 0);
  EXPECT_DOUBLE_EQ(credits_sine(-360), 77.0 / 1024);
  EXPECT_DOUBLE_EQ(credits_sine(360), 0.0);
  EXPECT_DOUBLE_EQ(credits_sine(-90), sin_table.get(270) / 1024.0);
  EXPECT_DOUBLE_EQ(credits_sine(450), sin_table.get(90) / 1024.0);
}

}  // namespace
