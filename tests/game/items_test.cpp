/*
 * Exercises the life of falling items and laser shots: release from a broken brick, the fall and
 * the catch, the effects, the ball requests some of them raise, and the shots' flight. The tests
 * share state with the game code through global fields and linked lists, so a typical test sets
 * fields, calls one step function and reads the same fields back. Where the game draws random
 * numbers, a test seeds the generator, runs the game code, seeds it again and repeats the draws to
 * work out the expected result. Loops over cases therefore empty the lists and reset the counters
 * they check before the next round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bricks_fixture.h"

namespace bricks_test {
namespace {

using Items = PlayFieldTest;

// Puts an item straight into the list without the random draws of a release. The counter has to
// rise with the list, because maybe_release_item withholds a new item while item_count says one is
// falling.
Item* place_item(int32_t type, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  Item* item = list_append(item_list);
  item->type = type;
  item->frame = ITEM_FIRST_FRAME + type;
  item->x = x;
  item->y = y;
  item->dx = dx;
  item->dy = dy;
  item_count.set(item_count.get() + 1);
  return item;
}

// --- Release ---

TEST_F(Items, ReleaseFollowsTheOrderOfDraws) {
  int32_t released = 0, withheld = 0;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    free_item_lists();
    list_clear(particle_list);
    item_count.set(0);
    seed_rand(seed);
    maybe_release_item(5, 4, 1, -2);
    seed_rand(seed);
    // A first draw of 0 or 1 releases an item and a larger one withholds it. About two seeds in
    // ten release, which is why the totals at the end expect more withheld than released.
    if (rand_below(10) > 1) {
      ++withheld;
      EXPECT_TRUE(list_empty(item_list));
      EXPECT_TRUE(list_empty(particle_list));
      EXPECT_EQ(item_count.get(), 0);
      continue;
    }
    ++released;
    // For cell (5, 4) this gives x 169 and y 110, the origin shared by the item and its particles.
    const int32_t x = 30 * 5 + 19, y = 15 * 4 + 50;
    const auto parts = items_of(particle_list);
    ASSERT_EQ(parts.size(), 15u);
    for (Particle* p : parts) {
      // The order of these four draws is part of the expected result: dy, dx, y offset, x offset,
      // repeated per particle in list order. Swapping two of them would shift the numbers and fail
      // the checks on the particles and on the item type drawn after them.
      const int32_t a = rand_below(7), b = rand_below(9), c = rand_below(15), d = rand_below(30);
      EXPECT_EQ(p->x, x + d);
      EXPECT_EQ(p->y, y + c);
      EXPECT_EQ(p->dx, 4 - b);
      EXPECT_EQ(p->dy, 2 - a);
      EXPECT_EQ(p->colour, 16);
      EXPECT_EQ(p->gravity, 1);
    }
    const int32_t t = rand_below(19);
    // Types 0 and 1 are made rarer by a second draw: only a 1 out of five keeps them, otherwise
    // the item becomes 13. That draw must happen only when t is 0 or 1. A t of 14 turns into 10
    // without another draw.
    int32_t type = t;
    if (t == 0) type = rand_below(5) == 1 ? 0 : 13;
    if (t == 1) type = rand_below(5) == 1 ? 1 : 13;
    if (t == 14) type = 10;
    const auto items = items_of(item_list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->type, type);
    EXPECT_NE(items[0]->type, ITEM_UNUSED);
    EXPECT_EQ(items[0]->frame, 35 + type);
    EXPECT_EQ(items[0]->x, x);
    EXPECT_EQ(items[0]->y, y);
    EXPECT_EQ(items[0]->dx, 1);
    EXPECT_EQ(items[0]->dy, -2);
    EXPECT_EQ(items[0]->tick, 0);
    EXPECT_EQ(item_count.get(), 1);
    // With an item falling, only the first number is drawn.
    seed_rand(seed);
    rand_below(10);
    // The number after the first draw serves as a marker: if the call below drew more or less than
    // one number, the generator would stand elsewhere and return something different.
    const int32_t next = game_rand();
    seed_rand(seed);
    maybe_release_item(5, 4, 1, -2);  // item_count is 1 now: one draw only
    EXPECT_EQ(game_rand(), next);
  }
  EXPECT_GT(released, 0);
  EXPECT_GT(withheld, released);
}

TEST_F(Items, ReducedModeThrowsFewerParticles) {
  reduced_mode.set(1);
  uint32_t seed = 0;
  // Looks for a seed whose first draw releases an item. The search itself uses up that draw, so
  // the seed is set again before the call.
  for (;; ++seed) {
    seed_rand(seed);
    if (rand_below(10) <= 1) break;
  }
  seed_rand(seed);
  maybe_release_item(3, 3, 0, 0);
  EXPECT_EQ(list_length(particle_list), 8);
}

TEST_F(Items, NoSecondItemWhileOneFalls) {
  place_item(ITEM_SLOW, 100, 100, 0, 1);
  for (uint32_t seed = 0; seed < 50; ++seed) {
    seed_rand(seed);
    maybe_release_item(5, 5, 0, 0);
  }
  EXPECT_EQ(list_length(item_list), 1);
  EXPECT_EQ(item_count.get(), 1);
}

// --- Falling ---

struct FallCase {
  const char* what;
  int32_t x, y, dx, dy, tick;
  int32_t x_after, y_after, dx_after, dy_after, tick_after;
  // When set, the item must be gone and the _after values are not compared.
  bool lost;
};

// Position moves by the old speed before gravity acts: at tick 20 the item goes from y 100 to 101
// with dy 1, and only then does dy become 2 and the tick restart at 0. Walls clamp and reverse: 21
// - 3 = 18 becomes 20, 598 + 5 = 603 becomes 599, and at the ceiling 1 - 2 = -1 becomes 0. An item
// at y 468 is still kept; 469 loses it.
TEST_F(Items, ItemsDriftBounceAndFall) {
  // Items are 20 x 10 in the test bank.
  const FallCase cases[] = {
      {"drift", 100, 100, 2, -1, 0, 102, 99, 2, -1, 1, false},
      {"gravity", 100, 100, 0, 1, 20, 100, 101, 0, 2, 0, false},
      {"left wall", 21, 100, -3, 1, 0, 20, 101, 3, 1, 1, false},
      {"right wall", 598, 100, 5, 1, 0, 599, 101, -5, 1, 1, false},
      {"ceiling", 100, 1, 0, -2, 0, 100, 0, 0, 2, 1, false},
      {"last row", 100, 467, 0, 1, 0, 100, 468, 0, 1, 1, false},
      {"lost", 100, 468, 0, 1, 0, 0, 0, 0, 0, 0, true},
  };
  paddle_drawn_x.set(600);  // the paddle is out of the way
  paddle_drawn_y.set(0);
  paddle_width.set(0);
  for (const FallCase& c : cases) {
    SCOPED_TRACE(c.what);
    free_item_lists();
    item_count.set(0);
    Item* item = place_item(ITEM_SLOW, c.x, c.y, c.dx, c.dy);
    item->tick = c.tick;
    update_items();
    // A lost item has left the list, so its pointer must not be read after this point.
    if (c.lost) {
      EXPECT_TRUE(list_empty(item_list));
      EXPECT_EQ(item_count.get(), 0);
      continue;
    }
    ASSERT_EQ(list_length(item_list), 1);
    EXPECT_EQ(item->x, c.x_after);
    EXPECT_EQ(item->y, c.y_after);
    EXPECT_EQ(item->dx, c.dx_after);
    EXPECT_EQ(item->dy, c.dy_after);
    EXPECT_EQ(item->tick, c.tick_after);
  }
}

TEST_F(Items, OnlyThePaddleWithoutItsEndsCatches) {
  // Paddle drawn at centre 320, 60 wide: it catches over x 295 ... 345, y 450 ... 457.
  struct CatchCase {
    int32_t x, y;
    bool caught;
  };
  const CatchCase cases[] = {
      {271, 445, false},  // overlaps only the paddle's outer five pixels
      {346, 445, false},  // the same at the right end
      {280, 445, true},  {330, 445, true}, {300, 430, false}, {300, 458, false},
  };
  // With items 20 wide and 10 high, x 280 covers 280 ... 299 and reaches the catching span at 295,
  // while 271 ends at 290. Likewise y 430 ends at 439, above the paddle, and 458 starts just below
  // it.
  for (const CatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    free_item_lists();
    item_count.set(0);
    score.set(0);
    place_item(ITEM_UNUSED, c.x, c.y, 0, 0);
    update_items();
    EXPECT_EQ(list_empty(item_list), c.caught);
    EXPECT_EQ(score.get(), c.caught ? 100 : 0);
    EXPECT_EQ(item_count.get(), c.caught ? 0 : 1);
  }
}

TEST_F(Items, CatchAppliesTheEffect) {
  place_item(ITEM_LASERS, 300, 445, 0, 0);
  update_items();
  EXPECT_EQ(laser_on.get(), 1);
  EXPECT_EQ(score.get(), 100);
}

TEST_F(Items, DrawnOpaqueOntoTheDrawSurface) {
  place_item(ITEM_CATCH, 100, 200, 0, 0);
  draw_items();
  // The expected colour is the frame number itself, so this one pixel also tells which frame was
  // drawn.
  EXPECT_EQ(pixel(screen, 105, 205), 35 + ITEM_CATCH);
}

// --- Effects ---

TEST_F(Items, ModeAndRequestItems) {
  struct FlagCase {
    int32_t type;
    I32Field field;
  };
  const FlagCase cases[] = {
      {ITEM_SLOW, slow_request}, {ITEM_THROUGH, through_on},      {ITEM_FIRE, fire_request},
      {ITEM_LASERS, laser_on},   {ITEM_CATCH, catch_on},          {ITEM_SPLIT, split_request},
      {ITEM_FAST, fast_request}, {ITEM_LOWERING, bricks_descend}, {ITEM_ALT_BALL, alt_ball_request},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.type);
    // Cleared first, so that the 1 read back can only come from the effect.
    c.field.set(0);
    apply_item_effect(c.type, 200);
    EXPECT_EQ(c.field.get(), 1);
  }
}

TEST_F(Items, ExtraLifeSwitchesModesOff) {
  lives.set(2);
  laser_on.set(1);
  catch_on.set(1);
  through_on.set(1);
  bricks_descend.set(1);
  apply_item_effect(ITEM_EXTRA_LIFE, 100);
  EXPECT_EQ(lives.get(), 3);
  EXPECT_EQ(hud_score_shown.get(), 999999999);
  EXPECT_EQ(laser_on.get(), 0);
  EXPECT_EQ(catch_on.get(), 0);
  EXPECT_EQ(through_on.get(), 0);
  // Descending bricks stay on, unlike the three modes above.
  EXPECT_EQ(bricks_descend.get(), 1);
}

TEST_F(Items, KillTakesALifeAndEndsTheServe) {
  lives.set(2);
  apply_item_effect(ITEM_KILL, 100);
  EXPECT_EQ(lives.get(), 1);
  EXPECT_EQ(serve_over.get(), 1);
  EXPECT_EQ(hud_score_shown.get(), 999999999);
}

TEST_F(Items, NextBoardLoadsTheNextBoard) {
  // Boards lie 400 bytes apart, counted from level 0. Level 4 starts at byte 1600, so this marks
  // its cell 7, which must turn up in brick_grid once level 3 has been left.
  board_set.set(400 * 4 + 7, 1);
  level.set(3);
  apply_item_effect(ITEM_NEXT_BOARD, 100);
  EXPECT_EQ(level.get(), 4);
  EXPECT_EQ(serve_over.get(), 1);
  EXPECT_EQ(level_cleared.get(), 1);
  EXPECT_EQ(brick_grid.get(7), 1);
  EXPECT_EQ(mode_change_pending.get(), 0);
}

TEST_F(Items, NextBoardOnTheLastBoardEndsTheGame) {
  // Level 49 is the last, so instead of loading a board the effect requests a mode change.
  level.set(49);
  apply_item_effect(ITEM_NEXT_BOARD, 100);
  EXPECT_EQ(next_mode.get(), MODE_HIGH_SCORES);
  EXPECT_EQ(mode_change_pending.get(), 1);
}

TEST_F(Items, BoardWideItems) {
  // The three effects run on one board with no reset of the cells between them, so the number of
  // hits queued at the end depends on what the first two left behind.
  put(3, 3, 3);
  apply_item_effect(ITEM_WEAKEN, 100);
  EXPECT_EQ(at(3, 3), 5);
  put(8, 8, 8);
  apply_item_effect(ITEM_SPREAD, 100);
  EXPECT_EQ(at(9, 8), 8);
  free_brick_lists();
  apply_item_effect(ITEM_DETONATE, 100);
  EXPECT_EQ(list_length(queued_hit_list), 5);
}

TEST_F(Items, PaddleSizeItems) {
  struct SizeCase {
    int32_t type;
    int32_t before, after;
  };
  // Expanding doubles the width up to 240, so 200 gives 240 and not 400. Shrinking halves it down
  // to 30, and the tiny item goes to 30 at once.
  const SizeCase cases[] = {
      {ITEM_EXPAND, 30, 60},  {ITEM_EXPAND, 60, 120}, {ITEM_EXPAND, 200, 240}, {ITEM_EXPAND, 240, 240},
      {ITEM_SHRINK, 120, 60}, {ITEM_SHRINK, 60, 30},  {ITEM_SHRINK, 30, 30},   {ITEM_TINY, 240, 30},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " from " << c.before);
    list_clear(ball_list);
    Ball* held = add_ball(320, 442, 0, 0, 1, 5, 1);
    paddle_width.set(c.before);
    apply_item_effect(c.type, 100);
    EXPECT_EQ(paddle_width.get(), c.after);
    EXPECT_EQ(held->held, 0);  // every size change lets held balls go
    // A ball let go must also get a vertical speed, even where the width stays the same, as in 240
    // to 240 and 30 to 30.
    EXPECT_NE(held->dy, 0);
  }
}

// --- Ball requests ---

TEST_F(Items, SlowBallsAreSpeedFourAndPlainUnlessBurning) {
  Ball* alt = add_ball(100, 100, -3, 5, BALL_FRAME_ALT, 7, 0);
  Ball* fire = add_ball(200, 100, 4, -5, BALL_FRAME_FIRE, 6, 0);
  slow_request.set(1);
  apply_ball_requests();
  EXPECT_EQ(slow_request.get(), 0);
  // The products are cut toward zero by the cast, so the expected parts are computed here in the
  // same way instead of being written as whole numbers.
  const int32_t a = std::abs(static_cast<int32_t>(cos_of(60) * 4 * 1.0));
  const int32_t b = std::abs(static_cast<int32_t>(-(sin_of(60) * 4)));
  // With a at zero, -a and a would be equal and the direction checks below would prove nothing.
  // Slowing replaces the size of dx and dy but keeps their signs.
  ASSERT_GT(a, 0);
  EXPECT_EQ(alt->speed, 4);
  EXPECT_EQ(alt->dx, -a);
  EXPECT_EQ(alt->dy, b);
  EXPECT_EQ(alt->frame, BALL_FRAME_PLAIN);
  EXPECT_EQ(fire->dx, a);
  EXPECT_EQ(fire->dy, -b);
  EXPECT_EQ(fire->frame, BALL_FRAME_FIRE);
}

TEST_F(Items, FastBallsGainTwoUpToNine) {
  // Speed 5 becomes 7, while 8 + 2 = 10 is held at 9.
  Ball* slow = add_ball(100, 100, 2, -3, 1, 5, 0);
  Ball* quick = add_ball(100, 100, 2, -3, 1, 8, 0);
  fast_request.set(1);
  apply_ball_requests();
  EXPECT_EQ(slow->speed, 7);
  EXPECT_EQ(quick->speed, 9);
  EXPECT_EQ(quick->dy, static_cast<int32_t>(-(sin_of(60) * 9)));
  EXPECT_EQ(fast_request.get(), 0);
}

TEST_F(Items, AlternativeAndFireBalls) {
  Ball* b = add_ball(100, 100, 2, -3, 1, 5, 0);
  alt_ball_request.set(1);
  apply_ball_requests();
  EXPECT_EQ(b->frame, BALL_FRAME_ALT);
  // Requested on a ball that already has the alternative frame, to show that fire replaces it.
  fire_request.set(1);
  apply_ball_requests();
  EXPECT_EQ(b->frame, BALL_FRAME_FIRE);
  EXPECT_EQ(alt_ball_request.get(), 0);
  EXPECT_EQ(fire_request.get(), 0);
}

TEST_F(Items, SplitDoublesEveryBallMirrorWise) {
  add_ball(100, 100, 3, -4, 1, 6, 0);
  add_ball(200, 150, -2, 5, 55, 4, 0);
  Ball* held = add_ball(320, 442, 0, 0, 1, 5, 1);
  held->held_offset = 7;
  split_request.set(1);
  apply_ball_requests();
  EXPECT_EQ(split_request.get(), 0);
  const auto balls = items_of(ball_list);
  ASSERT_EQ(balls.size(), 6u);
  EXPECT_EQ(ball_count.get(), 6);
  // Copies follow the three originals in the same order, so ball i pairs with ball i + 3. Only dx
  // is mirrored, and the copy of a held ball is one slower: 5 becomes 4 here.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Ball* o = balls[i];
    const Ball* c = balls[i + 3];
    EXPECT_EQ(c->x, o->x);
    EXPECT_EQ(c->y, o->y);
    EXPECT_EQ(c->dx, -o->dx);
    EXPECT_EQ(c->dy, o->dy);
    EXPECT_EQ(c->frame, o->frame);
    EXPECT_EQ(c->held, o->held);
    EXPECT_EQ(c->held_offset, o->held_offset);
    EXPECT_EQ(c->speed, o->held == 1 ? o->speed - 1 : o->speed);
  }
  EXPECT_TRUE(list_empty(ball_copy_list));
}

TEST_F(Items, SplitHeldBallKeepsSpeedFour) {
  // Already at speed 4, the held ball's copy does not drop to 3.
  add_ball(320, 442, 0, 0, 1, 4, 1);
  split_balls();
  const auto balls = items_of(ball_list);
  ASSERT_EQ(balls.size(), 2u);
  EXPECT_EQ(balls[1]->speed, 4);
}

// --- Lasers ---

TEST_F(Items, LasersFireTwoShotsFromTheGuns) {
  fire_lasers();
  const auto shots = items_of(shot_list);
  ASSERT_EQ(shots.size(), 2u);
  // 60 x -0.35 = -21; frame 32 is 4 x 10.
  EXPECT_EQ(shots[0]->x, 320 - 21 - 2);
  EXPECT_EQ(shots[1]->x, 320 + 21 - 2);
  EXPECT_EQ(shots[0]->y, 445);
  EXPECT_EQ(shots[1]->y, 445);
  EXPECT_EQ(bullet_count.get(), 2);
}

struct ShotCase {
  const char* what;
  int32_t x, y;
  int32_t through;
  uint8_t code;    // cell (5, 0) before
  bool shot_left;  // the shot is still flying
  int32_t score;
  uint8_t cell_after;  // cell (5, 0)
};

// A shot climbs 8 per update, so y 52 becomes 44 and 7 becomes -1, which removes it. From x 170
// the centre is 172, inside the cell; from 200 it is 202, already past it. Code 2 stops a shot
// unscored, but with through_on set it is destroyed for 4 points like a plain brick.
TEST_F(Items, ShotsFlyUpAndHitBricks) {
  // Cell (5, 0) covers x 170 ... 199; a shot's centre is 2 right of its x.
  const ShotCase cases[] = {
      {"hits row 0 from y 44", 170, 52, 0, 1, false, 4, 0},
      {"passes through", 170, 52, 1, 1, true, 4, 0},
      {"indestructible stops it", 170, 52, 0, 2, false, 0, 2},
      {"indestructible passed through", 170, 52, 1, 2, true, 4, 0},
      {"misses beside the cell", 200, 52, 0, 1, true, 0, 1},
      {"leaves the top", 170, 7, 0, 1, false, 0, 1},
      {"below the field", 170, 420, 0, 1, true, 0, 1},
  };
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.what);
    free_item_lists();
    free_brick_lists();
    put(5, 0, c.code);
    through_on.set(c.through);
    score.set(0);
    // Counting one item as falling keeps a destroyed brick from releasing a random one.
    item_count.set(1);
    LaserShot* s = list_append(shot_list);
    s->x = c.x;
    s->y = c.y;
    bullet_count.set(1);
    update_shots();
    EXPECT_EQ(list_length(shot_list), c.shot_left ? 1 : 0);
    EXPECT_EQ(bullet_count.get(), c.shot_left ? 1 : 0);
    // Only a shot still in the list may be read through s.
    if (c.shot_left) {
      EXPECT_EQ(s->y, c.y - 8);
    }
    EXPECT_EQ(score.get(), c.score);
    EXPECT_EQ(at(5, 0), c.cell_after);
  }
}

TEST_F(Items, ShotSetsTheSpawnDrift) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    LaserShot* s = list_append(shot_list);
    s->x = 300;
    s->y = 400;
    seed_rand(seed);
    update_shots();
    seed_rand(seed);
    // The sideways drift is -1, 0 or 1 and comes from the first number drawn after the seed; the
    // upward part is fixed.
    EXPECT_EQ(spawn_dx.get(), 1 - rand_below(3));
    EXPECT_EQ(spawn_dy.get(), -2);
    // Removes the shot so that the next seed again moves exactly one.
    free_item_lists();
  }
}

TEST_F(Items, ShotsDrawnKeyed) {
  LaserShot* s = list_append(shot_list);
  s->x = 50;
  s->y = 60;
  draw_shots();
  EXPECT_EQ(pixel(screen, 51, 61), 32);
}

}  // namespace
}  // namespace bricks_test
