// The random player's invariants on hand-made play states: what the rules allow passes,
// what they forbid is named.
#include "tools/soak/invariants.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/play_fixture.h"

namespace {

class InvariantsTest : public play_test::PlayTest {
 protected:
  soak::Checker checker;

  void SetUp() override {
    PlayTest::SetUp();
    empty_grid();
    place_paddle(320);
    lives.set(3);
    first_frame_pending.set(0);  // the game frames have begun
    // The first turn the checker sees is the title's, the mode play is entered from.
    game_mode.set(MODE_TITLE);
    std::string broken, detail;
    ASSERT_TRUE(checker.check_turn(broken, detail)) << broken << " " << detail;
    game_mode.set(MODE_PLAY);
  }

  std::string turn() {
    std::string broken, detail;
    return checker.check_turn(broken, detail) ? "" : broken;
  }
};

// A ball caught off the right end of a paddle at the right wall stands past the wall
// while held, and in the frame of its launch; from its first step on it is bound.
TEST_F(InvariantsTest, ABallLaunchedFromPastTheRightWallIsBoundFromItsFirstStep) {
  const int32_t w = frame_width(BALL_FRAME_PLAIN);
  Ball* b = add_ball(622 - w, PADDLE_TOP - ball_h(), 0, 0);
  b->held = 1;
  EXPECT_EQ(turn(), "");
  b->held = 0;  // launched: still on the paddle in this frame
  b->dx = 3;
  b->dy = -4;
  EXPECT_EQ(turn(), "") << "the launch frame leaves it where the paddle held it";
  EXPECT_EQ(turn(), "ball-bounds") << "free for a whole turn past the wall";
}

TEST_F(InvariantsTest, NamesTheBrokenRule) {
  struct Case {
    const char* name;
    void (*make)();
    const char* broken;
  };
  const Case cases[] = {
      {"a ball one pixel past the right wall",
       [] {
         Ball* b = list_append(ball_list);
         b->frame = BALL_FRAME_PLAIN;
         b->x = 620 - frame_width(BALL_FRAME_PLAIN);
         b->y = 200;
         ball_count.set(1);
       },
       "ball-bounds"},
      {"a ball left of the left wall",
       [] {
         Ball* b = list_append(ball_list);
         b->frame = BALL_FRAME_PLAIN;
         b->x = 19;
         b->y = 200;
         ball_count.set(1);
       },
       "ball-bounds"},
      {"ball_count behind the list",
       [] {
         Ball* b = list_append(ball_list);
         b->frame = BALL_FRAME_PLAIN;
         b->x = 300;
         b->y = 200;
       },
       "ball-count"},
      {"a brick the count does not know", [] { brick_grid.set(0, 1); }, "brick-count"},
      {"lives past the range", [] { lives.set(22); }, "lives-range"},
      {"an unknown mode", [] { game_mode.set(7); }, "mode-known"},
      {"a board in play, nothing broken", [] {}, ""},
  };
  for (const Case& c : cases) {
    free_play_lists();
    ball_count.set(0);
    empty_grid();
    lives.set(3);
    game_mode.set(MODE_PLAY);
    std::string broken, detail;
    ASSERT_TRUE(checker.check_turn(broken, detail)) << c.name << ": before: " << broken << " " << detail;
    c.make();
    EXPECT_EQ(turn(), c.broken) << c.name;
    if (!std::string(c.broken).empty()) {  // a fresh checker for the next case
      checker = soak::Checker();
      game_mode.set(MODE_TITLE);
      free_play_lists();
      ball_count.set(0);
      empty_grid();
      lives.set(3);
      ASSERT_TRUE(checker.check_turn(broken, detail));
    }
  }
}

}  // namespace
