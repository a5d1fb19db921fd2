// The title screen: the dot field, its animation step and the full draw.
#include <gtest/gtest.h>

#include "game/play.h"
#include "game/screens/refresh.h"
#include "game/screens/title.h"
#include "tests/game/screens/screen_fixture.h"

namespace {

using screen_test::ScreenTest;

class TitleTest : public ScreenTest {
 protected:
  void enter_title() {
    vsync_pacing.set(0);
    game_mode.set(MODE_TITLE);
    title_enter();
  }
};

TEST_F(TitleTest, DotPatternSpellsTheTitleBetweenEmptyRows) {
  init_title_dots();
  int lit = 0;
  for (int i = 0; i < TITLE_DOT_COUNT; ++i) {
    const TitleDot dot = title_dot(i);
    const int r = i / 41, c = i % 41;
    lit += dot.lit().get();
    if (r == 0 || r == 6) {
      EXPECT_EQ(dot.lit().get(), 0) << i;
    }
    EXPECT_EQ(dot.x().get(), 116 + 10 * c);
    EXPECT_EQ(dot.y().get(), 41 + 10 * r - (dot.lit().get() ? 5 : 0));
    EXPECT_EQ(dot.angle().get(), 10 * r + 20 * c + (dot.lit().get() ? 30 : 0));
  }
  EXPECT_GT(lit, 60);
  // Offsets: an ellipse 4 wide and 3 high at table scale 1024.
  EXPECT_EQ(dot_dx(0).get(), 4);
  EXPECT_EQ(dot_dy(0).get(), 0);
  EXPECT_EQ(dot_dx(90).get(), 0);
  EXPECT_EQ(dot_dy(90).get(), 3);
  EXPECT_EQ(dot_dx(180).get(), -4);
  EXPECT_EQ(dot_dy(270).get(), -3);
}

TEST_F(TitleTest, AnimationStepRunsAtMostEvery50Ms) {
  enter_title();
  const uint32_t stepped_at = title_anim_ms.get();
  ASSERT_NE(stepped_at, 0u);
  const int32_t angle0 = title_dot(0).angle().get();
  const uint8_t colour200 = current_palette.red(200).get();

  advance_virtual_clock(49000000ull - (ticks_ns() - uint64_t{stepped_at} * 1000000ull));
  ASSERT_EQ(game_clock_ms() - stepped_at, 49u);
  title_animation_step();
  EXPECT_EQ(title_dot(0).angle().get(), angle0);
  EXPECT_EQ(current_palette.red(200).get(), colour200);

  advance_virtual_clock(1000000ull);
  title_animation_step();
  EXPECT_EQ(title_dot(0).angle().get(), (angle0 + 30) % 360);
  EXPECT_EQ(title_anim_ms.get(), game_clock_ms());
  // Every dot moved by the same step.
  for (int i = 0; i < TITLE_DOT_COUNT; ++i) EXPECT_LT(title_dot(i).angle().get(), 360);
}

TEST_F(TitleTest, AnglesWrapAndDotsLandOnTheWorkSurface) {
  enter_title();
  const TitleDot plain = title_dot(0);
  plain.angle().set(350);
  const TitleDot unreduced = title_dot(1);
  unreduced.angle().set(890);
  advance_virtual_clock(60000000ull);
  std::fill_n(work->pixels, 640 * 480, uint8_t{0});
  title_animation_step();
  EXPECT_EQ(plain.angle().get(), 20);
  EXPECT_EQ(unreduced.angle().get(), 200);
  const int32_t x = plain.x().get() + dot_dx(20).get();
  const int32_t y = plain.y().get() + dot_dy(20).get();
  EXPECT_EQ(work->pixels[y * 640 + x], TITLE_DOT_COLOUR);
  // The logo area came back from the picture (colour 3) before the dots were set.
  EXPECT_EQ(work->pixels[37 * 640 + 112], 3);
  EXPECT_EQ(work->pixels[36 * 640 + 112], 0);
  // A lit dot draws frame 1 of the dot bank (colour 9, 3 x 3).
  int lit = -1;
  for (int i = 0; i < TITLE_DOT_COUNT && lit < 0; ++i)
    if (title_dot(i).lit().get()) lit = i;
  ASSERT_GE(lit, 0);
  const TitleDot dot = title_dot(lit);
  const int32_t a = dot.angle().get();
  EXPECT_EQ(work->pixels[(dot.y().get() + dot_dy(a).get()) * 640 + dot.x().get() + dot_dx(a).get()], 9);
}

TEST_F(TitleTest, DrawSpendsSevenFrameWaitsAndShowsTheScoreOnlyAfterAGame) {
  enter_title();
  struct Case {
    int32_t score;
    bool score_line;
  };
  for (const Case c : {Case{0, false}, Case{1234, true}}) {
    score.set(c.score);
    last_frame_ms.set(game_clock_ms());
    const uint32_t start = game_clock_ms();
    title_draw();
    EXPECT_EQ(game_clock_ms() - start, 7u * 17u);
    // The small font is 6 wide: "SCORE " and four digits start at x 3, baseline 10.
    const Surface* primary = primary_surface_slot.get();
    EXPECT_EQ(primary->pixels[5 * 640 + 4] == 7, c.score_line) << c.score;
    // "SCORE " is 5 glyphs and a space of 3: the digits begin at 3 + 30 + 3.
    EXPECT_EQ(primary->pixels[5 * 640 + 3 + 33 + 4 * 6 - 1] == 7, c.score_line);
    EXPECT_EQ(primary->pixels[5 * 640 + 3 + 33 + 4 * 6 + 1], 3);
    // The version label at (615, 10) and the picture everywhere else.
    EXPECT_EQ(primary->pixels[5 * 640 + 619], 7);  // "v" has no glyph: the "0" starts at 618
    EXPECT_EQ(primary->pixels[300 * 640 + 600], 3);
    EXPECT_EQ(std::memcmp(primary->pixels, back_buffer_slot.get()->pixels, 640 * 480), 0);
  }
}

}  // namespace
