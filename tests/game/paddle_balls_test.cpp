// Paddle and balls: trig lookups, the paddle's limits, the aim zones, walls, loss of
// a ball, paddle contact, catching and launching.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/game/play_fixture.h"

namespace play_test {
namespace {

using PaddleBalls = PlayTest;

// A positive angle is reduced to 0 ... 359, while a negative one has 360 added to its remainder:
// -90 gives 270, but -360 leaves 0 and so gives 360. Index 360 must therefore be a filled entry of
// both tables.
TEST_F(PaddleBalls, TrigIndexOfAnyAngle) {
  const struct {
    int32_t angle, index;
  } cases[] = {{0, 0}, {359, 359}, {360, 0}, {725, 5}, {-90, 270}, {-360, 360}, {-1, 359}, {-720, 360}};
  for (const auto& c : cases) EXPECT_EQ(trig_index(c.angle), c.index) << c.angle;
  EXPECT_DOUBLE_EQ(sin_of(-90), sin_table.get(270) * mem_f64(608));
  EXPECT_DOUBLE_EQ(cos_of(-360), cos_table.get(360) * mem_f64(616));
}

TEST_F(PaddleBalls, PanFollowsTheScreenSide) {
  EXPECT_EQ(pan_of(320), 0);
  EXPECT_LT(pan_of(20), 0);
  EXPECT_GT(pan_of(619), 0);
  pan_gain.set(pan_gain.get() * pan_flip.get());
  EXPECT_GT(pan_of(20), 0);
}

TEST_F(PaddleBalls, PaddleFollowsThePointerWithinItsLimits) {
  place_paddle(320);
  const int32_t half = paddle_width.get() / 2;
  // The limits apply to the paddle's centre, half a width in from 21 on the left and from 618 on
  // the right. A paddle 80 wide would stop at 61 and 578, so a pointer at 0 or 639 is written back
  // as those values.
  const struct {
    int32_t mouse, paddle;
  } cases[] = {
      {0, half + 21}, {half + 21, half + 21}, {320, 320}, {618 - half, 618 - half}, {639, 618 - half}};
  for (const auto& c : cases) {
    mouse_x.set(c.mouse);
    update_paddle();
    EXPECT_EQ(paddle_x.get(), c.paddle) << c.mouse;
    EXPECT_EQ(mouse_x.get(), c.paddle) << "the pointer is kept on the paddle";
    EXPECT_EQ(paddle_y.get(), 450);
  }
}

struct Aim {
  double along;  // place of the ball's centre on the paddle, 0 left end ... 1 right end
  int32_t angle, dx, dy;
};

// Eight zones from left to right give fixed angles, none of them straight up. Steps are cut toward
// zero: at 150 degrees and speed 5, 5 * cos is -4.33 and becomes -4, while 5 * sin is 2.5 and
// becomes -2, negative because y grows downward.
TEST_F(PaddleBalls, AimZonesGiveTheTableAngles) {
  place_paddle(320);
  const int32_t pw = paddle_width.get();
  ASSERT_GT(pw, 20);
  // Speed 5 with the stand-in's 1024-step tables and unit factors.
  const Aim aims[] = {{0.02, 150, -4, -2}, {0.16, 135, -3, -3}, {0.30, 120, -2, -4}, {0.44, 105, -1, -4},
                      {0.57, 75, 1, -4},   {0.71, 60, 2, -4},   {0.84, 45, 3, -3},   {0.97, 30, 4, -2}};
  for (const Aim& a : aims) {
    list_clear(ball_list);
    Ball* b = add_ball(0, 300, 0, 0);
    // x is the ball's left edge, so half its width is taken off to put the centre at the wanted
    // place. On a paddle 80 wide, 0.30 gives 24 and the centre lands at 320 - 40 + 24 = 304.
    b->x = static_cast<int32_t>(std::lround(a.along * pw)) - ball_w() / 2 + 320 - pw / 2;
    aim_ball(b);
    EXPECT_EQ(b->angle, a.angle) << a.along;
    EXPECT_EQ(b->dx, a.dx) << a.along;
    EXPECT_EQ(b->dy, a.dy) << a.along;
    // The outermost zones keep the ball's height; the others put it on the paddle.
    EXPECT_EQ(b->y, (a.angle == 30 || a.angle == 150) ? 300 : 450 - ball_h()) << a.along;
  }
}

TEST_F(PaddleBalls, WallsAndCeilingReflect) {
  place_paddle(100);
  empty_grid();
  const struct {
    int32_t x, y, dx, dy, x_after, y_after, dx_after, dy_after;
  } cases[] = {
      {21, 200, -3, 2, 20, 202, 3, 2},   // left wall
      {0, 200, 3, 2, 0, 202, -3, 2},     // right wall (x from the ball's width)
      {300, 1, 2, -3, 302, 0, 2, 3},     // ceiling
      {300, 200, 2, 3, 302, 203, 2, 3},  // open field
  };
  const int32_t w = ball_w();
  for (const auto& c : cases) {
    list_clear(ball_list);
    // Only the right wall's row ends with a negative dx, so that sign picks the row whose x values
    // are built from the ball's width. The ball starts one pixel short of 619 - w, would go two
    // pixels past it, and is set back onto it.
    const bool right = c.dx_after < 0;
    Ball* b = add_ball(right ? 619 - w - 1 : c.x, c.y, c.dx, c.dy);
    update_balls();
    ASSERT_EQ(list_length(ball_list), 1);
    EXPECT_EQ(b->x, right ? 619 - w : c.x_after);
    EXPECT_EQ(b->y, c.y_after);
    EXPECT_EQ(b->dx, c.dx_after);
    EXPECT_EQ(b->dy, c.dy_after);
    const int32_t contacts = (c.dx != c.dx_after || c.dy != c.dy_after) ? 1 : 0;
    EXPECT_EQ(b->hits, contacts);
    EXPECT_EQ(b->bounces, contacts);
  }
}

// A play bank whose every frame claims a side of 2^31 - 1 (and holds no pixels): in play
// the side counts as PLAY_SIDE_LIMIT, so the paddle's and balls' sums of positions and
// sides stay in range (the sanitizer build stops on any overflow here).
TEST_F(PaddleBalls, FramesOfHugeSidesKeepPlaysSumsInRange) {
  const fs::path folder = fs::temp_directory_path() / ("krv-huge-bank-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const bool tall : {true, false}) {
    SCOPED_TRACE(tall ? "0 x (2^31 - 1)" : "(2^31 - 1) x 0");
    std::string bank;
    auto put = [&bank](int32_t v) {
      for (int i = 0; i < 4; ++i) bank.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(BANK_MAX_FRAMES);
    // Each record is 13 bytes: width, height, one byte and a last 32-bit zero. With one side zero
    // the area is 0 however large the other side is, so no pixel bytes follow.
    for (int32_t k = 0; k < BANK_MAX_FRAMES; ++k) {
      put(tall ? 0 : INT32_MAX);
      put(tall ? INT32_MAX : 0);
      bank.push_back(0);
      put(0);
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load_sprite_bank reads it.
    std::ofstream(folder / "HUGE.SBK", std::ios::binary) << bank;
    set_game_folder(folder.c_str());
    load_sprite_bank(0, "HUGE.SBK");
    ASSERT_EQ(bank_frame_count(0), BANK_MAX_FRAMES);
    select_bank(0);
    EXPECT_EQ(tall ? ball_h() : ball_w(), PLAY_SIDE_LIMIT);
    empty_grid();
    place_paddle(320);
    list_clear(ball_list);
    add_ball(300, 200, 2, 3);
    for (int frame = 0; frame < 3; ++frame) {
      update_paddle();
      update_balls();
      draw_paddle();
      draw_balls();
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TEST_F(PaddleBalls, ABallIsLostOnePixelBelowTheLimit) {
  place_paddle(100);
  empty_grid();
  const int32_t h = ball_h();
  // The first pass brings the top to 479 - h, which still counts as in play; the second brings it
  // to 480 - h and removes the ball. The paddle is centred at 100, away from the ball's path at
  // 500.
  Ball* b = add_ball(500, 479 - h - 1, 0, 1);
  update_balls();
  ASSERT_EQ(list_length(ball_list), 1) << "top at exactly 479 - height stays";
  EXPECT_EQ(b->y, 479 - h);
  update_balls();
  EXPECT_TRUE(list_empty(ball_list));
  EXPECT_EQ(ball_count.get(), 0);
  // The next pass finds no ball: a life is lost.
  lives.set(3);
  update_balls();
  EXPECT_EQ(lives.get(), 2);
  EXPECT_EQ(serve_over.get(), 1);
  EXPECT_EQ(hud_score_shown.get(), HUD_FORCE_REDRAW);
}

TEST_F(PaddleBalls, PaddleContactNeedsAFallingBallAtThePaddleTop) {
  empty_grid();
  const int32_t h = ball_h();
  const struct {
    int32_t bottom_after_move, dy;
    bool bounce;
  } cases[] = {{450, 1, true}, {449, 1, false}, {455, -1, false}, {456, 1, true}};
  for (const auto& c : cases) {
    place_paddle(320);
    list_clear(ball_list);
    // The start height is worked back from the wanted bottom edge, as update_balls moves the ball
    // before it tests for contact: for a bottom of 450 and dy 1, the bottom starts at 449.
    Ball* b = add_ball(320, c.bottom_after_move - h - c.dy, 0, c.dy);
    b->hits = 7;
    b->bounces = 9;
    update_balls();
    ASSERT_EQ(list_length(ball_list), 1);
    EXPECT_EQ(b->dy < 0 && c.dy > 0, c.bounce) << c.bottom_after_move;
    EXPECT_EQ(b->bounces == 0, c.bounce) << c.bottom_after_move;
  }
}

TEST_F(PaddleBalls, SpeedRisesAtThePaddleAfterFortyContacts) {
  empty_grid();
  const int32_t h = ball_h();
  // The rise needs more than 40 hits, and the paddle contact itself adds none, since 40 stays 40.
  // From 41 the speed goes up by one and the count restarts; at speed 9 only the count restarts.
  const struct {
    int32_t hits, speed, speed_after, hits_after;
  } cases[] = {{40, 5, 5, 40}, {41, 5, 6, 0}, {41, 9, 9, 0}};
  for (const auto& c : cases) {
    place_paddle(320);
    list_clear(ball_list);
    Ball* b = add_ball(320, 449 - h, 0, 1);
    b->hits = c.hits;
    b->speed = c.speed;
    update_balls();
    EXPECT_EQ(b->speed, c.speed_after);
    EXPECT_EQ(b->hits, c.hits_after);
  }
}

TEST_F(PaddleBalls, CatchHoldsTheBallWithinTheLimit) {
  empty_grid();
  const int32_t h = ball_h();
  const int32_t w = ball_w();
  place_paddle(320);
  const int32_t limit = static_cast<int32_t>(paddle_width.get() * catch_limit.get());
  // Offsets run from the paddle's centre to the ball's left edge. Beyond the limit the ball is
  // pulled in until its centre sits on the limit: with a limit of 30 and a ball 10 wide, 32 is
  // held at 25 and -32 at -35.
  const struct {
    int32_t offset, held_offset;
  } cases[] = {{0, 0}, {limit, limit}, {limit + 2, limit - w / 2}, {-limit - 2, -limit - w / 2}};
  for (const auto& c : cases) {
    place_paddle(320);
    catch_on.set(1);
    list_clear(ball_list);
    Ball* b = add_ball(320 + c.offset, 449 - h, 0, 1);
    update_balls();
    EXPECT_EQ(b->held, 1) << c.offset;
    EXPECT_EQ(b->held_offset, c.held_offset) << c.offset;
    // The held ball follows the paddle at its offset.
    mouse_x.set(300);
    update_paddle();
    update_balls();
    EXPECT_EQ(b->x, 300 + c.held_offset);
    EXPECT_EQ(b->y, 450 - h);
    EXPECT_EQ(ball_held.get(), 1);
  }
}

TEST_F(PaddleBalls, AHeldBallLeavesOnTheLaunchRequestAndMovesNextPass) {
  empty_grid();
  place_paddle(320);
  Ball* b = new_ball();
  b->held = 1;
  EXPECT_EQ(ball_count.get(), 1);
  EXPECT_EQ(ball_list.current().get(), b);
  update_balls();
  EXPECT_EQ(b->held, 1);
  launch_request.set(1);
  update_balls();
  EXPECT_EQ(b->held, 0);
  EXPECT_EQ(b->y, 450 - ball_h()) << "still placed on the paddle in the launch frame";
  EXPECT_LT(b->dy, 0);
  launch_request.set(0);
  const int32_t y = b->y;
  update_balls();
  EXPECT_EQ(b->y, y + b->dy);
}

TEST_F(PaddleBalls, ReleasingHeldBallsAimsOnlyThem) {
  place_paddle(320);
  Ball* held = add_ball(330, 440, 0, 0);
  held->held = 1;
  Ball* free_ball = add_ball(200, 200, 1, 1);
  release_held_balls();
  EXPECT_EQ(held->held, 0);
  EXPECT_LT(held->dy, 0);
  EXPECT_EQ(free_ball->dx, 1);
  EXPECT_EQ(free_ball->dy, 1);
}

TEST_F(PaddleBalls, BricksReflectUnlessPassingThrough) {
  place_paddle(100);
  empty_grid();
  // A plain brick at column 10, row 10: x 320 ... 350, y 200 ... 215.
  brick_grid.set(10 + 20 * 10, 9);
  bricks_left.set(1);
  const int32_t w = ball_w();
  for (int32_t through : {0, 1}) {
    brick_grid.set(10 + 20 * 10, 9);
    through_on.set(through);
    list_clear(ball_list);
    Ball* b = add_ball(335 - w / 2, 218, 0, -4);
    update_balls();
    EXPECT_EQ(brick_grid.get(10 + 20 * 10), 0);
    EXPECT_EQ(b->dy, through ? -4 : 4) << through;
    EXPECT_EQ(b->hits, 1);
    EXPECT_EQ(b->bounces, 1);
    // The score is not reset between the two rounds, so 20 means another 10 for the second brick,
    // the same as without passing through.
    EXPECT_EQ(score.get(), through ? 20 : 10);
  }
}

TEST_F(PaddleBalls, ThreeHundredContactsWithoutThePaddleWeakenTheBricks) {
  place_paddle(100);
  empty_grid();
  brick_grid.set(0, 3);  // a hard brick weakens to 5
  // The ball meets the left wall at y 200 and does not touch brick 0 in the top row, so the change
  // from 3 to 5 comes from the contact counter alone, which then starts again at 0.
  Ball* b = add_ball(21, 200, -3, 0);
  b->bounces = 300;
  update_balls();
  EXPECT_EQ(b->bounces, 0);
  EXPECT_EQ(brick_grid.get(0), 5);
}

}  // namespace
}  // namespace play_test
