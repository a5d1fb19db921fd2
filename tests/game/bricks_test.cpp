/*
 * Tests the 20 x 20 brick field: how cells are drawn, found by a point, hit, exploded and changed
 * across the board. A ball's contact runs through probe_brick, which finds the cell, and
 * hit_brick, which changes the grid, the count and the work surface and starts a flash. Explosions
 * take longer: a hit is queued, run_hit_queue starts it, and update_brick_animations clears the
 * cell some passes later and may queue its neighbours. The random sequence is shared, so tests of
 * random results seed it, let the game draw, then seed again and repeat the draws in the same
 * order. Where item releases would disturb a test, item_count is set to 1.
 */
#include <gtest/gtest.h>

#include "bricks_fixture.h"

namespace bricks_test {
namespace {

using BrickField = PlayFieldTest;

// --- Drawing ---

struct DrawCase {
  uint8_t code;
  int32_t mode;
  uint8_t colour;  // expected in the cell; 250 = left as it was
};

TEST_F(BrickField, EachCodeDrawsItsFrame) {
  // The rows follow a pattern: codes 1 to 6 show frame code + 2, codes 8 to 17 frame code + 1, and
  // codes 18 to 22 frame code + 38. Code 7 is invisible in play and shows frame 19 in the editor.
  // Code 0 shows the background picture, whereas codes from 23 up draw nothing at all.
  const DrawCase cases[] = {
      {0, MODE_PLAY, PICTURE_COLOUR},
      {1, MODE_PLAY, 3},
      {2, MODE_PLAY, 4},
      {3, MODE_PLAY, 5},
      {4, MODE_PLAY, 6},
      {5, MODE_PLAY, 7},
      {6, MODE_PLAY, 8},
      {7, MODE_PLAY, PICTURE_COLOUR},
      {7, MODE_EDITOR, 19},
      {8, MODE_PLAY, 9},
      {9, MODE_PLAY, 10},
      {17, MODE_PLAY, 18},
      {18, MODE_PLAY, 56},
      {21, MODE_PLAY, 59},
      {22, MODE_PLAY, 60},
      {23, MODE_PLAY, 250},
      {255, MODE_PLAY, 250},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " mode " << c.mode);
    // 250 is neither a frame colour nor the picture's, so a cell left alone can be told from one
    // painted with the background.
    std::memset(work->pixels, 250, static_cast<size_t>(work->pitch * work->height));
    game_mode.set(c.mode);
    put(4, 7, c.code);
    set_draw_target(work);
    draw_cell(4, 7, 1);
    EXPECT_EQ(cell_pixel(work, 4, 7), c.colour);
    // The cell's corners are its own; the pixels beside it are not touched.
    EXPECT_EQ(pixel(work, 20 + 30 * 4 + 29, 50 + 15 * 7 + 14), c.colour);
    EXPECT_EQ(pixel(work, 20 + 30 * 4 + 30, 50 + 15 * 7), 250);
    EXPECT_EQ(pixel(work, 20 + 30 * 4, 50 + 15 * 7 + 15), 250);
  }
}

TEST_F(BrickField, DrawCellMarksUnlessAsked) {
  put(0, 0, 1);
  draw_cell(0, 0, 1);
  EXPECT_EQ(restore_counts.get(0), 0);
  // With 0 as the last argument the cell's rectangle goes onto restore list 0. Right and bottom
  // are exclusive: 20 + 30 = 50 and 50 + 15 = 65.
  draw_cell(0, 0, 0);
  ASSERT_EQ(restore_counts.get(0), 1);
  const Rect r = restore_entry(0, 0).get();
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 65);
}

TEST_F(BrickField, DrawBricksDrawsEveryCellOntoTheWorkSurface) {
  put(0, 0, 1);
  put(19, 19, 9);
  // The target is deliberately a different surface: the bricks must land on the work surface
  // whatever the current target is.
  set_draw_target(screen);
  draw_bricks(0);
  EXPECT_EQ(cell_pixel(work, 0, 0), 3);
  EXPECT_EQ(cell_pixel(work, 19, 19), 10);
  EXPECT_EQ(cell_pixel(work, 5, 5), PICTURE_COLOUR);
}

TEST_F(BrickField, CountSkipsEmptyAndIndestructible) {
  put(0, 0, 1);
  put(1, 0, 2);
  put(2, 0, 7);
  put(3, 0, 21);
  // A code without a frame still counts as a brick. Of the five cells only the one with code 2 is
  // left out.
  put(4, 0, 200);
  EXPECT_EQ(count_bricks(), 4);
}

TEST_F(BrickField, LoadBoardCopiesTheLevelAndClearsMarks) {
  // A level takes 400 bytes, one per cell, and levels count from 0. Offset 25 within level 3 is
  // column 5, row 1.
  board_set.set(400 * 3 + 25, 9);
  explode_marks.set(10, 1);
  level.set(3);
  load_board();
  EXPECT_EQ(at(5, 1), 9);
  EXPECT_EQ(explode_marks.get(10), 0);
}

// --- Probe ---

struct ProbeCase {
  int32_t x, y;
  int32_t result;
  // Read only when the expected result is 1.
  int32_t col, row;  // the cell that should have been hit
};

TEST_F(BrickField, ProbeFindsTheCellUnderThePoint) {
  // Row is (y - 50) / 15: y 349 gives 299 / 15 = 19, y 350 gives 20, which is outside. At y 49
  // integer division would turn -1 / 15 into 0, so rows above the field need their own check or
  // they would hit row 0. Columns are held to the range instead: x 639 gives 619 / 30 = 20 and
  // becomes 19.
  const ProbeCase cases[] = {
      {25, 349, 1, 0, 19},  // y 349 tests row 19
      {25, 350, 0, 0, 19},  // y 350 tests nothing
      {25, 49, 0, 0, 0},    // above the field
      {5, 50, 1, 0, 0},     // left of the field: column 0
      {639, 50, 1, 19, 0},  // right of it: column 19
      {50, 65, 1, 1, 1},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::memset(mem_bytes_mut(brick_grid.offset, 400), 1, 400);
    bricks_left.set(400);
    Ball ball{};
    ball.frame = BALL_FRAME_PLAIN;
    ball.speed = 5;
    score.set(0);
    EXPECT_EQ(probe_brick(c.x, c.y, &ball), c.result);
    if (c.result == 1) {
      EXPECT_EQ(at(c.col, c.row), 0);
      // A ball's hit scores twice its speed, here 2 * 5.
      EXPECT_EQ(score.get(), 10);
      EXPECT_EQ(bricks_left.get(), 399);
    } else {
      EXPECT_EQ(bricks_left.get(), 400);
    }
    // Drops the flash this case started, so that the next one begins with empty lists.
    free_brick_lists();
  }
}

TEST_F(BrickField, ProbeOfAnEmptyCellHitsNothing) {
  Ball ball{};
  ball.speed = 5;
  EXPECT_EQ(probe_brick(100, 100, &ball), 0);
  EXPECT_TRUE(list_empty(brick_anim_list));
}

TEST_F(BrickField, IndestructibleHitDoesNotScore) {
  put(2, 2, 2);
  Ball ball{};
  ball.frame = BALL_FRAME_PLAIN;
  ball.speed = 6;
  // The probe returns 1 although hit_brick returns 0 for code 2: the ball has met something, but
  // nothing is scored.
  EXPECT_EQ(probe_brick(20 + 60 + 1, 50 + 30 + 1, &ball), 1);
  EXPECT_EQ(score.get(), 0);
  EXPECT_EQ(at(2, 2), 2);
}

TEST_F(BrickField, FireBallMakesAnyBrickExplosiveAndCountsIndestructible) {
  put(2, 2, 2);
  // An indestructible brick was never part of the count. Once it has become explosive it can be
  // cleared, so the count goes up to 1 and stays there until the explosion removes it.
  bricks_left.set(0);
  Ball ball{};
  ball.frame = BALL_FRAME_FIRE;
  ball.speed = 7;
  EXPECT_EQ(probe_brick(85, 85, &ball), 1);
  EXPECT_EQ(at(2, 2), 8);
  EXPECT_EQ(bricks_left.get(), 1);
  EXPECT_EQ(score.get(), 14);
  EXPECT_EQ(list_length(queued_hit_list), 1);
  EXPECT_EQ(list_length(explosion_list), 1);
  EXPECT_EQ(explosion_sound_request.get(), 1);
}

TEST_F(BrickField, FireBallThroughBricksAddsNoExplosionPicture) {
  put(2, 2, 1);
  // With this set a fire ball still converts the brick and queues the hit, but the extra explosion
  // picture is left out.
  through_on.set(1);
  Ball ball{};
  ball.frame = BALL_FRAME_FIRE;
  ball.speed = 5;
  EXPECT_EQ(probe_brick(85, 85, &ball), 1);
  EXPECT_EQ(at(2, 2), 8);
  EXPECT_TRUE(list_empty(explosion_list));
  EXPECT_EQ(list_length(queued_hit_list), 1);
}

// --- Hit ---

struct HitCase {
  uint8_t code;
  int32_t through;
  uint8_t after;
  int32_t result;
  int32_t left_change;
  int32_t flash_frame;  // 0: no flash
  int32_t flash_steps;
  int32_t queued;
};

TEST_F(BrickField, HitByCode) {
  // A hard brick goes 3, 4, 5 and then 0, and counts as gone only at the end. Through mode clears
  // a brick at once, except code 8, which stays until its queued explosion removes it. Code 2
  // cleared that way changes no count, as it was never in it. Code 21 turns into code 2 and leaves
  // the count at that moment. Unknown codes and empty cells become 0 without flash or count.
  const HitCase cases[] = {
      {1, 0, 0, 1, -1, 20, 3, 0},  {1, 1, 0, 1, -1, 20, 3, 0},  {2, 0, 2, 0, 0, 19, 2, 0},
      {2, 1, 0, 1, 0, 19, 2, 0},   {3, 0, 4, 1, 0, 19, 2, 0},   {3, 1, 0, 1, -1, 19, 2, 0},
      {4, 0, 5, 1, 0, 19, 2, 0},   {4, 1, 0, 1, -1, 19, 2, 0},  {5, 0, 0, 1, -1, 20, 3, 0},
      {6, 0, 0, 1, -1, 20, 3, 0},  {7, 0, 6, 1, 0, 19, 2, 0},   {7, 1, 0, 1, -1, 19, 2, 0},
      {8, 0, 8, 1, 0, 0, 0, 1},    {8, 1, 8, 1, 0, 0, 0, 1},    {9, 0, 0, 1, -1, 20, 3, 0},
      {17, 0, 0, 1, -1, 20, 3, 0}, {18, 0, 0, 1, -1, 20, 3, 0}, {20, 0, 0, 1, -1, 20, 3, 0},
      {21, 0, 2, 1, -1, 19, 2, 0}, {21, 1, 0, 1, -1, 19, 2, 0}, {22, 0, 0, 1, -1, 20, 3, 0},
      {23, 0, 0, 1, 0, 0, 0, 0},   {255, 1, 0, 1, 0, 0, 0, 0},  {0, 0, 0, 1, 0, 0, 0, 0},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " through " << c.through);
    put(6, 3, c.code);
    through_on.set(c.through);
    bricks_left.set(10);
    item_count.set(1);  // no release: keeps the random sequence out of it
    EXPECT_EQ(hit_brick(6, 3), c.result);
    EXPECT_EQ(at(6, 3), c.after);
    EXPECT_EQ(bricks_left.get(), 10 + c.left_change);
    const auto anims = items_of(brick_anim_list);
    if (c.flash_frame == 0) {
      EXPECT_TRUE(anims.empty());
    } else {
      ASSERT_EQ(anims.size(), 1u);
      EXPECT_EQ(anims[0]->kind, BRICK_ANIM_FLASH);
      EXPECT_EQ(anims[0]->frame, c.flash_frame);
      EXPECT_EQ(anims[0]->steps_left, c.flash_steps);
      EXPECT_EQ(anims[0]->pos_x, 6);
      EXPECT_EQ(anims[0]->pos_y, 3);
      // Each step is held for two passes. The last step shows no flash frame but redraws the cell,
      // so 3 steps mean two frames and 2 steps mean one.
      EXPECT_EQ(anims[0]->delay, 2);
      EXPECT_EQ(anims[0]->tick, 2);
    }
    EXPECT_EQ(list_length(queued_hit_list), c.queued);
    // The cell is redrawn on the work surface at once.
    const uint8_t shown = c.after == 0 ? PICTURE_COLOUR : static_cast<uint8_t>(brick_frame(c.after));
    EXPECT_EQ(cell_pixel(work, 6, 3), shown);
    free_brick_lists();
  }
}

TEST_F(BrickField, HitOutsideTheGridChangesNothing) {
  // Column 20 of row 0 would be index 20, which is the cell (0, 1). Without a range check the hit
  // would land on the wrong brick.
  EXPECT_EQ(hit_brick(20, 0), 0);
  EXPECT_EQ(hit_brick(0, -1), 0);
  EXPECT_TRUE(list_empty(brick_anim_list));
}

TEST_F(BrickField, GlassHitThrowsParticlesInDrawOrder) {
  for (int32_t reduced : {0, 1}) {
    SCOPED_TRACE(reduced);
    reduced_mode.set(reduced);
    put(5, 4, 7);
    seed_rand(99);
    hit_brick(5, 4);
    seed_rand(99);
    const auto parts = items_of(particle_list);
    ASSERT_EQ(parts.size(), reduced ? 4u : 8u);
    for (Particle* p : parts) {
      // The initialisers run from left to right, so this repeats the game's order: dy, dx, y, x.
      // Changing that order in the game changes the particles for a given seed. The cell's corner
      // is 20 + 150 = 170, 50 + 60 = 110.
      const int32_t a = rand_below(5), b = rand_below(5), c = rand_below(15), d = rand_below(30);
      EXPECT_EQ(p->x, 170 + d);
      EXPECT_EQ(p->y, 110 + c);
      EXPECT_EQ(p->dx, 2 - b);
      EXPECT_EQ(p->dy, 2 - a);
      EXPECT_EQ(p->colour, 119);
      EXPECT_EQ(p->gravity, 1);
    }
    list_clear(particle_list);
    free_brick_lists();
  }
}

TEST_F(BrickField, DestroyedBrickOffersAnItemWithTheBallSpeeds) {
  spawn_dx.set(3);
  spawn_dy.set(-2);
  put(5, 4, 1);
  // Find a seed whose first draw releases.
  uint32_t seed = 0;
  // Looks for a seed instead of fixing one, so the test survives a change of the generator. A
  // release needs a draw of 0 or 1 out of ten.
  for (;; ++seed) {
    seed_rand(seed);
    if (rand_below(10) <= 1) break;
  }
  seed_rand(seed);
  hit_brick(5, 4);
  const auto items = items_of(item_list);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->dx, 3);
  EXPECT_EQ(items[0]->dy, -2);
  // 169 is one pixel left of the cell's left edge at 170; the y of 110 is its top edge.
  EXPECT_EQ(items[0]->x, 5 * 30 + 19);
  EXPECT_EQ(items[0]->y, 4 * 15 + 50);
}

// --- Animations ---

TEST_F(BrickField, DestroyedBrickFlashesTwoFramesThenIsGone) {
  put(3, 3, 1);
  item_count.set(1);
  hit_brick(3, 3);
  // Frames 20 and 21 each last two passes; the fifth pass puts the background back and ends the
  // animation.
  const uint8_t expected[] = {20, 20, 21, 21, PICTURE_COLOUR};
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_TRUE(brick_animations_running());
    update_brick_animations();
    EXPECT_EQ(cell_pixel(work, 3, 3), expected[pass]);
  }
  EXPECT_FALSE(brick_animations_running());
}

TEST_F(BrickField, HardBrickFlashShowsFrame19ThenTheWeakerBrick) {
  put(3, 3, 3);
  hit_brick(3, 3);
  update_brick_animations();
  EXPECT_EQ(cell_pixel(work, 3, 3), 19);
  // One flash frame for two passes, then the third pass shows what the grid holds now. The brick
  // had already become code 4 at the hit.
  update_brick_animations();
  EXPECT_EQ(cell_pixel(work, 3, 3), 19);
  update_brick_animations();
  EXPECT_EQ(cell_pixel(work, 3, 3), 6);  // code 4
  EXPECT_FALSE(brick_animations_running());
}

TEST_F(BrickField, ExplosionLastsEightFramesAndClearsTheCell) {
  put(4, 4, 8);
  bricks_left.set(1);
  item_count.set(1);
  // The hit only queues the explosion. Score and mark come with run_hit_queue, and the brick stays
  // in the grid and in the count until the third pass.
  hit_brick(4, 4);
  run_hit_queue();
  EXPECT_EQ(score.get(), 4);
  // The mark stays set until the animation ends; a further hit on a marked cell is dropped.
  EXPECT_EQ(explode_marks.get(4 + 20 * 4), 1);
  EXPECT_TRUE(list_empty(queued_hit_list));
  const int32_t x = 20 + 30 * 4, y = 50 + 15 * 4;
  for (int32_t pass = 0; pass < 7; ++pass) {
    SCOPED_TRACE(pass);
    update_brick_animations();
    EXPECT_EQ(pixel(screen, x + 15, y + 7), 22 + pass);  // frames 22 ... 28 onto the draw surface
    EXPECT_EQ(at(4, 4), pass < 2 ? 8 : 0);               // cleared at the third step
    EXPECT_EQ(bricks_left.get(), pass < 2 ? 1 : 0);
  }
  // Wiping the work surface shows that the eighth pass itself paints the background into the cell.
  std::memset(work->pixels, 0, static_cast<size_t>(work->pitch * work->height));
  update_brick_animations();
  EXPECT_FALSE(brick_animations_running());
  EXPECT_EQ(explode_marks.get(4 + 20 * 4), 0);
  EXPECT_EQ(cell_pixel(work, 4, 4), PICTURE_COLOUR);
}

TEST_F(BrickField, ChainQueuesNonEmptyNeighboursInOrder) {
  put(4, 4, 8);
  // Every neighbour but (5, 4) holds something; (3, 3) is indestructible.
  put(4, 3, 1);
  put(3, 3, 2);
  put(5, 3, 3);
  put(4, 5, 8);
  put(3, 5, 9);
  put(5, 5, 10);
  put(3, 4, 11);
  item_count.set(1);
  hit_brick(4, 4);
  run_hit_queue();
  // Two passes must queue nothing. The neighbours follow when the cell is cleared on the third,
  // which is what makes a chain spread with a delay.
  update_brick_animations();
  update_brick_animations();
  EXPECT_TRUE(list_empty(queued_hit_list));
  update_brick_animations();  // third step
  const auto q = items_of(queued_hit_list);
  // The row above comes first, then the row below, each as middle, left, right, and then the left
  // neighbour. The indestructible (3, 3) is queued as well; only the empty cell is passed over.
  const int32_t expected[][2] = {{4, 3}, {3, 3}, {5, 3}, {4, 5}, {3, 5}, {5, 5}, {3, 4}};
  ASSERT_EQ(q.size(), 7u);
  for (size_t i = 0; i < q.size(); ++i) {
    EXPECT_EQ(q[i]->col, expected[i][0]);
    EXPECT_EQ(q[i]->row, expected[i][1]);
    EXPECT_EQ(q[i]->kind, 1);
  }
}

TEST_F(BrickField, NonExplosiveCellInAnExplosionPassesNothingOn) {
  put(4, 4, 1);
  put(4, 3, 1);
  // Queued directly, as if a neighbour had exploded. The plain brick goes and the count falls from
  // 2 to 1, but (4, 3) is not drawn in.
  queue_hit(4, 4);
  item_count.set(1);
  bricks_left.set(2);
  run_hit_queue();
  for (int i = 0; i < 3; ++i) update_brick_animations();
  EXPECT_TRUE(list_empty(queued_hit_list));
  EXPECT_EQ(at(4, 4), 0);
  EXPECT_EQ(bricks_left.get(), 1);
}

TEST_F(BrickField, ExplosionOfAnIndestructibleCellDoesNotCount) {
  put(4, 4, 2);
  queue_hit(4, 4);
  item_count.set(1);
  bricks_left.set(5);
  run_hit_queue();
  for (int i = 0; i < 3; ++i) update_brick_animations();
  // An explosion removes even an indestructible brick, and the count stays because it was never
  // part of it.
  EXPECT_EQ(at(4, 4), 0);
  EXPECT_EQ(bricks_left.get(), 5);
}

TEST_F(BrickField, TwoHitsOnOneCellStartItOnce) {
  put(4, 4, 8);
  item_count.set(1);
  queue_hit(4, 4);
  run_hit_queue();
  // The second hit reaches a cell that is still marked: it leaves the queue without another
  // animation or another 4 points.
  queue_hit(4, 4);
  run_hit_queue();
  EXPECT_EQ(list_length(brick_anim_list), 1);
  EXPECT_EQ(score.get(), 4);
  EXPECT_TRUE(list_empty(queued_hit_list));
}

TEST_F(BrickField, QueuePassLeavesTheHitAfterARemovedOneForTheNextPass) {
  item_count.set(1);
  queue_hit(1, 1);
  queue_hit(2, 1);
  queue_hit(3, 1);
  // The pass handles (1, 1), steps over the hit behind it and handles (3, 1), so (2, 1) waits for
  // the next pass. The cells are empty, yet each hit starts an animation and scores 4, 12 in all.
  run_hit_queue();
  // The second hit followed a removed one.
  auto q = items_of(queued_hit_list);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->col, 2);
  run_hit_queue();
  EXPECT_TRUE(list_empty(queued_hit_list));
  EXPECT_EQ(list_length(brick_anim_list), 3);
  EXPECT_EQ(score.get(), 12);
}

TEST_F(BrickField, ExplosionStartDrawsSpawnDirection) {
  put(4, 4, 8);
  uint32_t seed = 0;
  // The first draw is thrown away here because the game spends it on the direction; the second
  // must be 0 or 1 for an item to appear.
  for (;; ++seed) {
    seed_rand(seed);
    rand_below(5);  // the direction comes before the release draw
    if (rand_below(10) <= 1) break;
  }
  seed_rand(seed);
  const int32_t d = rand_below(5);
  seed_rand(seed);
  queue_hit(4, 4);
  run_hit_queue();
  const auto items = items_of(item_list);
  ASSERT_EQ(items.size(), 1u);
  // A draw of 0 to 4 becomes a sideways speed of -2 to 2. The vertical speed is fixed.
  EXPECT_EQ(items[0]->dx, d - 2);
  EXPECT_EQ(items[0]->dy, -2);
}

TEST_F(BrickField, ExplosiveHitByBallScoresTwiceOver) {
  put(4, 4, 8);
  item_count.set(1);
  Ball ball{};
  ball.frame = BALL_FRAME_PLAIN;
  ball.speed = 5;
  probe_brick(20 + 120 + 5, 50 + 60 + 5, &ball);
  // 2 * 5 for the ball's contact; starting the queued explosion then adds 4.
  EXPECT_EQ(score.get(), 10);
  run_hit_queue();
  EXPECT_EQ(score.get(), 14);
}

// --- Board-wide changes ---

TEST_F(BrickField, WeakenTurnsHardBricksIntoTheirLastStage) {
  // Codes 3 and 4 become 5, 7 becomes 6, and 2 and 21 become 20. The count rises by one, from 50
  // to 51, for the former code 2 alone, since code 21 was counted already.
  const uint8_t before[] = {1, 2, 3, 4, 5, 6, 7, 8, 21, 0};
  const uint8_t after[] = {1, 20, 5, 5, 5, 6, 6, 8, 20, 0};
  for (int i = 0; i < 10; ++i) put(i, 2, before[i]);
  bricks_left.set(50);
  bricks_descend.set(1);
  weaken_bricks();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(at(i, 2), after[i]) << i;
  EXPECT_EQ(bricks_left.get(), 51);
  EXPECT_EQ(bricks_descend.get(), 0);
  EXPECT_EQ(cell_pixel(work, 1, 2), brick_frame(20));
}

TEST_F(BrickField, SpreadFillsNeighboursOnceAndCountsNewBricks) {
  put(5, 5, 8);
  put(6, 5, 2);  // right: indestructible, now counted
  put(5, 4, 1);  // above: counted already
  put(0, 0, 8);  // corner: only right and below are inside
  bricks_left.set(3);
  spread_explosives();
  EXPECT_EQ(at(4, 5), 8);
  EXPECT_EQ(at(6, 5), 8);
  EXPECT_EQ(at(5, 4), 8);
  EXPECT_EQ(at(5, 6), 8);
  EXPECT_EQ(at(7, 5), 0);  // new explosives do not spread in the same call
  EXPECT_EQ(at(1, 0), 8);
  EXPECT_EQ(at(0, 1), 8);
  // From (5, 5) the left, lower and right cells are new to the count, while the upper one was in
  // it. The corner adds its right and lower neighbours, so 3 + 3 + 2 = 8.
  EXPECT_EQ(bricks_left.get(), 3 + 3 + 2);
  EXPECT_TRUE(list_empty(explosive_cell_list));
  EXPECT_EQ(cell_pixel(work, 4, 5), 9);
}

TEST_F(BrickField, DetonateQueuesEveryExplosiveAndScores) {
  put(1, 1, 8);
  put(2, 7, 8);
  put(3, 3, 1);
  detonate_explosives();
  EXPECT_EQ(list_length(queued_hit_list), 2);
  // Four points for each explosive are given at once, while both hits are still waiting in the
  // queue.
  EXPECT_EQ(score.get(), 8);
  EXPECT_EQ(at(3, 3), 1);
}

TEST_F(BrickField, LowerMovesColumnsAboveAGapOneRow) {
  for (int r = 0; r < 20; ++r) put(0, r, 1);  // full column: stays
  // Neighbouring rows hold different codes, so a row that is copied twice or lost while the column
  // moves down would show.
  for (int r = 0; r < 19; ++r) put(1, r, static_cast<uint8_t>(9 + r % 3));
  put(2, 5, 4);  // single brick above empty rows
  lower_bricks();
  for (int r = 0; r < 20; ++r) EXPECT_EQ(at(0, r), 1);
  EXPECT_EQ(at(1, 0), 0);
  for (int r = 1; r < 20; ++r) EXPECT_EQ(at(1, r), 9 + (r - 1) % 3) << r;
  EXPECT_EQ(at(2, 5), 0);
  EXPECT_EQ(at(2, 6), 4);
  EXPECT_EQ(cell_pixel(work, 2, 6), 6);
  EXPECT_EQ(cell_pixel(work, 2, 5), PICTURE_COLOUR);
}

TEST_F(BrickField, LowerWithNothingToMoveLeavesTheSurfaceAlone) {
  for (int r = 0; r < 20; ++r) put(0, r, 1);
  std::memset(work->pixels, 3, static_cast<size_t>(work->pitch * work->height));
  lower_bricks();
  EXPECT_EQ(cell_pixel(work, 5, 5), 3);
  // With nothing moved, no redraw happens and no rectangle is marked.
  EXPECT_EQ(restore_counts.get(0), 0);
}

// --- Last brick ---

TEST_F(BrickField, LastBrickHumsThenLightningStrikes) {
  put(7, 9, 1);
  put(2, 2, 2);  // indestructible: never the target
  bricks_left.set(1);
  seed_rand(5);
  // Repeats the game's draw to know the deadline: 40000 ms plus 0 to 19999. The clock counts
  // nanoseconds, hence the factor of 1000000 below. After 30 s the strike cannot have come, and
  // after 60 s it must have.
  const int32_t d = rand_below(20000);
  seed_rand(5);
  const uint32_t start = static_cast<uint32_t>(ticks_ms());
  last_brick_step();
  EXPECT_EQ(static_cast<uint32_t>(last_brick_deadline.get()), start + 40000u + static_cast<uint32_t>(d));
  advance_virtual_clock(30000ull * 1000000ull);
  last_brick_step();  // still humming
  EXPECT_EQ(bolt_frames.get(), 0);
  EXPECT_TRUE(list_empty(queued_hit_list));
  advance_virtual_clock(30000ull * 1000000ull);
  // Clears particles from the humming phase, so that the 30 counted below belong to the strike.
  list_clear(particle_list);
  last_brick_step();
  // Zero means that no strike is pending; the first call above found it so and set the deadline.
  EXPECT_EQ(last_brick_deadline.get(), 0);
  const auto q = items_of(queued_hit_list);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]->col, 7);
  EXPECT_EQ(q[0]->row, 9);
  // The middle of the cell: (245, 192). The 40 x 100 bolt is centred on it sideways and ends
  // there, so its corner is (225, 92).
  const int32_t cx = 35 + 30 * 7, cy = 57 + 15 * 9;
  const auto ex = items_of(explosion_list);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0]->x, cx - 24);
  EXPECT_EQ(list_length(particle_list), 30);
  EXPECT_EQ(bolt_frames.get(), 4);
  EXPECT_EQ(bolt_x.get(), cx - BOLT_W / 2);
  EXPECT_EQ(bolt_y.get(), cy - BOLT_H);
  EXPECT_EQ(bolt_src_left.get(), 0);
  EXPECT_EQ(bolt_src_top.get(), 0);
  EXPECT_EQ(bolt_src_right.get(), BOLT_W);
  EXPECT_EQ(bolt_src_bottom.get(), BOLT_H);
  EXPECT_EQ(current_bank.get(), 0);
  // The hit goes through the queue: the brick explodes like any other.
  run_hit_queue();
  for (int i = 0; i < 3; ++i) update_brick_animations();
  EXPECT_EQ(at(7, 9), 0);
  EXPECT_EQ(bricks_left.get(), 0);
}

TEST_F(BrickField, LightningSparksFollowTheDrawOrder) {
  put(10, 10, 1);
  // A deadline one millisecond in the past makes the next step strike at once. The subtraction is
  // done unsigned so that it wraps cleanly.
  last_brick_deadline.set(static_cast<int32_t>(static_cast<uint32_t>(ticks_ms()) - 1));
  seed_rand(17);
  last_brick_step();
  seed_rand(17);
  const int32_t cx = 35 + 300, cy = 57 + 150;
  for (Particle* p : items_of(particle_list)) {
    // The game's draw order is dy, dx, y, x. Sparks start up to 15 pixels left and 14 right of the
    // centre, and up to 7 above or below it.
    const int32_t f = rand_below(11), g = rand_below(14), h = rand_below(15), l = rand_below(30);
    EXPECT_EQ(p->x, cx + l - 15);
    EXPECT_EQ(p->y, cy + h - 7);
    EXPECT_EQ(p->dx, 6 - g);
    EXPECT_EQ(p->dy, 4 - f);
    EXPECT_EQ(p->colour, 16);
  }
}

TEST_F(BrickField, BoltNearTheTopIsCut) {
  put(0, 0, 1);
  last_brick_deadline.set(static_cast<int32_t>(static_cast<uint32_t>(ticks_ms()) - 1));
  last_brick_step();
  // Centre (35, 57): the bolt is 40 x 100.
  EXPECT_EQ(bolt_x.get(), 15);
  // 57 - 100 puts the top at -43, so the first 43 source rows are cut off and the bolt starts at
  // the screen edge. Its lower end stays on the brick.
  EXPECT_EQ(bolt_y.get(), 0);
  EXPECT_EQ(bolt_src_top.get(), 100 - 57);
  EXPECT_EQ(bolt_src_bottom.get(), 100);
}

TEST_F(BrickField, StrikeWithoutABrickAimsAtTheCorner) {
  last_brick_deadline.set(static_cast<int32_t>(static_cast<uint32_t>(ticks_ms()) - 1));
  last_brick_step();
  EXPECT_TRUE(list_empty(queued_hit_list));
  const auto ex = items_of(explosion_list);
  ASSERT_EQ(ex.size(), 1u);
  // The aim is (0, 0). The usual shift of 24 to the left would give -24, but the position is held
  // at 0.
  EXPECT_EQ(ex[0]->x, 0);
  EXPECT_EQ(ex[0]->y, 0);
  EXPECT_EQ(bolt_x.get(), 0);
  // Half of the bolt's width lies left of the screen, so 20 source columns are cut.
  EXPECT_EQ(bolt_src_left.get(), BOLT_W / 2);
}

TEST_F(BrickField, BoltIsDrawnForFourFrames) {
  bolt_frames.set(4);
  bolt_x.set(100);
  bolt_y.set(120);
  bolt_src_left.set(0);
  bolt_src_top.set(0);
  bolt_src_right.set(BOLT_W);
  bolt_src_bottom.set(BOLT_H);
  for (int i = 0; i < 4; ++i) {
    // Wiping before each pass proves that the pass drew the bolt itself and that nothing was left
    // over.
    std::memset(screen->pixels, 0, static_cast<size_t>(screen->pitch * screen->height));
    draw_bolt();
    EXPECT_EQ(pixel(screen, 110, 150), BOLT_COLOUR) << i;
    EXPECT_EQ(current_bank.get(), 0);
  }
  EXPECT_EQ(bolt_frames.get(), 0);
  std::memset(screen->pixels, 0, static_cast<size_t>(screen->pitch * screen->height));
  draw_bolt();
  EXPECT_EQ(pixel(screen, 110, 150), 0);
}

// --- Board cleared ---

TEST_F(BrickField, LastHitLeavesTheBoardFinishedOnceTheFlashEnds) {
  put(9, 9, 1);
  put(0, 0, 2);
  // Gives 1, because the indestructible brick is not counted; the board can therefore be finished
  // with that brick still standing.
  bricks_left.set(count_bricks());
  item_count.set(1);
  Ball ball{};
  ball.frame = BALL_FRAME_PLAIN;
  ball.speed = 4;
  probe_brick(20 + 270 + 1, 50 + 135 + 1, &ball);
  // The count reaches zero at the hit, five passes before the flash is over. A check for the end
  // of the board has to look at the running animations too.
  EXPECT_EQ(bricks_left.get(), 0);
  EXPECT_TRUE(brick_animations_running());
  for (int i = 0; i < 5; ++i) update_brick_animations();
  EXPECT_FALSE(brick_animations_running());
}

}  // namespace
}  // namespace bricks_test
