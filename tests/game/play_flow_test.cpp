// The game flow: entering play, the click that launches, a lost ball and a lost game,
// a cleared board, the last board, pausing and the keys of play.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/game/play_fixture.h"

namespace play_test {
namespace {

// Enters play through play_enter on top of the base fixture. The base's sprite bank is freed
// first, so the one used here is what play_enter sets up, and the board set is read beforehand
// because boards are copied out of it.
class PlayFlow : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    free_sprite_banks();
    mouse_x.set(320);
    mouse_y.set(240);
    next_mode.set(MODE_PLAY);
    ASSERT_EQ(read_board_set(), static_cast<int32_t>(BOARD_SET_SIZE));
    play_enter();
  }

  // The one ball of the serve; a missing ball ends the test at once.
  Ball* only_ball() {
    // ASSERT macros need a function returning void, so the failure is recorded and an exception
    // thrown instead; otherwise callers would go on with a null or wrong ball.
    if (list_length(ball_list) != 1) {
      ADD_FAILURE() << "balls: " << list_length(ball_list);
      throw std::runtime_error("no single ball");
    }
    return ball_list.head().get();
  }

  // Sends the only ball off the bottom, far from the paddle.
  void drop_the_ball() {
    Ball* b = only_ball();
    // A held ball would be put back on the paddle, so it is freed first. One pass then takes the
    // top from 475 - h to 483 - h, past the limit of 479 - h, and the ball is gone after a single
    // frame.
    b->held = 0;
    b->x = 600 - ball_w();
    b->y = 475 - ball_h();
    b->dx = 0;
    b->dy = 8;
    mouse_x.set(60);
  }
};

TEST_F(PlayFlow, AGameStartsWithThreeLivesAndAHeldBall) {
  EXPECT_EQ(lives.get(), 3);
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(score.get(), 0);
  EXPECT_EQ(serve_over.get(), 0);
  EXPECT_EQ(paddle_width.get(), frame_width(PADDLE_STEP_FRAME));
  EXPECT_EQ(bricks_left.get(), count_bricks());
  EXPECT_GT(bricks_left.get(), 0);
  EXPECT_EQ(ball_count.get(), 1);
  EXPECT_EQ(only_ball()->held, 1);
  EXPECT_EQ(current_bank.get(), 0);
}

// A click takes three frames to show as movement: the first turns it into launch_request after its
// ball pass, the second frees the ball on the paddle and clears the request, the third moves it.
TEST_F(PlayFlow, AClickLaunchesTheBallInTheNextFrame) {
  play_frame();
  mouse_button.set(1);
  play_frame();
  EXPECT_EQ(launch_request.get(), 1);
  EXPECT_EQ(mouse_button.get(), 0);
  EXPECT_EQ(only_ball()->held, 1) << "the click frame's ball pass ran before the click was seen";
  play_frame();
  EXPECT_EQ(only_ball()->held, 0);
  EXPECT_EQ(launch_request.get(), 0);
  const int32_t y = only_ball()->y;
  play_frame();
  EXPECT_LT(only_ball()->y, y);
}

TEST_F(PlayFlow, ALostBallCostsALifeAndServesAgain) {
  score.set(50);
  drop_the_ball();
  play_frame();  // the ball leaves
  EXPECT_TRUE(list_empty(ball_list));
  play_frame();  // no ball: the life is lost and a new serve starts
  EXPECT_EQ(lives.get(), 2);
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(score.get(), 50);
  EXPECT_EQ(serve_over.get(), 0);
  EXPECT_EQ(only_ball()->held, 1);
  EXPECT_EQ(mode_change_pending.get(), 0);
}

TEST_F(PlayFlow, TheLastLifeLeadsToTheHighScores) {
  lives.set(1);
  drop_the_ball();
  play_frame();
  play_frame();
  EXPECT_EQ(lives.get(), 0);
  EXPECT_EQ(next_mode.get(), MODE_HIGH_SCORES);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_TRUE(list_empty(ball_list)) << "no new serve";
  EXPECT_EQ(serve_over.get(), 1) << "so that leaving play does not fade again";
}

TEST_F(PlayFlow, AClearedBoardLeadsToTheNextBoard) {
  score.set(1234);
  bricks_left.set(0);
  play_frame();
  EXPECT_EQ(level.get(), 1);
  EXPECT_EQ(lives.get(), 3);
  EXPECT_EQ(score.get(), 1234);
  EXPECT_EQ(serve_over.get(), 0);
  EXPECT_EQ(only_ball()->held, 1);
  // Boards lie one after another in the set, so level 1 starts at BOARD_SIZE.
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) ASSERT_EQ(brick_grid.get(i), board_set.get(BOARD_SIZE + i)) << i;
  EXPECT_EQ(bricks_left.get(), count_bricks());
}

TEST_F(PlayFlow, ABoardIsNotFinishedWhileAnExplosionRuns) {
  bricks_left.set(0);
  add_explosion(300, 200);
  play_frame();
  EXPECT_EQ(level.get(), 0);
  // With the frame above this makes 22, the number of draws an explosion lasts; the board is
  // finished only once the explosion is gone.
  for (int i = 0; i < 21; ++i) play_frame();
  EXPECT_EQ(level.get(), 1);
}

TEST_F(PlayFlow, ClearingTheFiftiethBoardEndsTheGame) {
  // Levels count from 0, so 49 is the fiftieth board.
  level.set(49);
  bricks_left.set(0);
  play_frame();
  EXPECT_EQ(level.get(), 50);
  EXPECT_EQ(next_mode.get(), MODE_HIGH_SCORES);
  EXPECT_EQ(mode_change_pending.get(), 1);
  EXPECT_TRUE(list_empty(ball_list));
}

TEST_F(PlayFlow, ANextBoardWithoutBricksEndsTheGame) {
  // Neither 0 nor 2 counts as a brick to clear, so the next board has nothing left to break when
  // it is loaded, and the game ends with lives at 0.
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) board_set.set(BOARD_SIZE + i, i % 2 == 0 ? 0 : 2);
  bricks_left.set(0);
  play_frame();
  EXPECT_EQ(lives.get(), 0);
  EXPECT_EQ(next_mode.get(), MODE_HIGH_SCORES);
  EXPECT_EQ(mode_change_pending.get(), 1);
}

TEST_F(PlayFlow, PauseFreezesPlayAndAnyKeyEndsIt) {
  mouse_button.set(1);
  play_frame();
  play_frame();  // the ball is in flight
  play_key(80);
  EXPECT_EQ(paused.get(), 1);
  // A copy, not a pointer, since the ball in the list goes on changing; the last check needs the
  // old y to show that exactly one step follows the pause.
  const Ball before = *only_ball();
  mouse_x.set(100);
  for (int i = 0; i < 5; ++i) play_frame();
  EXPECT_EQ(only_ball()->x, before.x);
  EXPECT_EQ(only_ball()->y, before.y);
  EXPECT_EQ(paddle_x.get(), 320);
  play_key(80);
  EXPECT_EQ(paused.get(), 0) << "P ends the pause too";
  play_key(80);
  play_key(65);
  EXPECT_EQ(paused.get(), 0);
  play_frame();
  EXPECT_EQ(only_ball()->y, before.y + before.dy);
}

TEST_F(PlayFlow, CheatKeysNeedControl) {
  const int32_t w68 = frame_width(PADDLE_STEP_FRAME);
  ctrl_down.set(0);
  play_key(115);
  play_key(113);
  play_key(114);
  EXPECT_EQ(paddle_width.get(), w68);
  EXPECT_EQ(catch_on.get(), 0);
  EXPECT_EQ(laser_on.get(), 0);
  ctrl_down.set(1);
  play_key(115);
  EXPECT_EQ(paddle_width.get(), 2 * w68);
  play_key(113);
  play_key(114);
  EXPECT_EQ(catch_on.get(), 1);
  EXPECT_EQ(laser_on.get(), 1);
  // The sum is 0x170, whose low byte 0x70 is 112; this key undoes the width, catch and laser set
  // above.
  play_key(112 + 0x100);  // only the low byte counts
  EXPECT_EQ(paddle_width.get(), w68);
  EXPECT_EQ(catch_on.get(), 0);
  EXPECT_EQ(laser_on.get(), 0);
}

TEST_F(PlayFlow, F12SwapsTheStereoSides) {
  const double gain = pan_gain.get();
  play_key(123);
  EXPECT_DOUBLE_EQ(pan_gain.get(), gain * pan_flip.get());
}

// The largest score kept is 999999999, nine digits. update_hud itself writes the 0 back, so a
// larger score stands until the display is next updated.
TEST_F(PlayFlow, ScoreOverflowResetsAtTheNextDisplay) {
  score.set(1000000000);
  update_hud();
  EXPECT_EQ(score.get(), 0);
  EXPECT_EQ(hud_score_shown.get(), 0);
  score.set(999999999);
  update_hud();
  EXPECT_EQ(score.get(), 999999999);
}

TEST_F(PlayFlow, MoreThanTwentyLivesAreCutWhenDrawn) {
  lives.set(25);
  draw_hud();
  EXPECT_EQ(lives.get(), 20);
}

TEST_F(PlayFlow, LeavingEmptiesEveryList) {
  add_particle(100, 100, 0, 0, 16, 0);
  add_explosion(100, 100);
  play_leave(1);
  EXPECT_TRUE(list_empty(ball_list));
  EXPECT_TRUE(list_empty(particle_list));
  EXPECT_TRUE(list_empty(explosion_list));
  // Clearing the head alone would leave current and tail pointing at entries that are gone.
  EXPECT_EQ(ball_list.current().get(), nullptr);
  EXPECT_EQ(ball_list.tail().get(), nullptr);
}

}  // namespace
}  // namespace play_test
