/*
 * Runs the items that destroyed bricks drop, the effects they have when caught, and the paddle's
 * laser shots. maybe_release_item puts an item into item_list; update_items moves it and, on a
 * catch, passes its type to apply_item_effect. That changes lives, paddle width and mode fields at
 * once, but leaves changes to the speed, look and number of balls as request flags, which
 * apply_ball_requests later carries out on ball_list and clears. item_count and bullet_count
 * follow the lengths of item_list and shot_list by hand, so code that appends or removes an entry
 * must adjust them too.
 */
#include "game/items.h"

#include <algorithm>
#include <cstdlib>

#include "game/assets/sprite_bank.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/paddle_balls.h"
#include "game/particles.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/refresh.h"

namespace {

// Adds in unsigned arithmetic, so an overflow wraps around instead of being undefined as it is for
// signed values.
void add_to(const I32Field& field, int32_t n) {
  field.set(static_cast<int32_t>(static_cast<uint32_t>(field.get()) + static_cast<uint32_t>(n)));
}

// The type a release draw t (0 ... 18) gives; the rare two draw a second number.
int32_t release_type(int32_t t) {
  // Draws 0 and 1 give their prize in one case of five and otherwise ITEM_KILL, which thus has 1 +
  // 4/5 + 4/5 = 2.6 chances in 19. ITEM_EXPAND also takes the unused draw 14 and so has two.
  if (t == 0) return rand_below(5) == 1 ? ITEM_EXTRA_LIFE : ITEM_KILL;
  if (t == 1) return rand_below(5) == 1 ? ITEM_NEXT_BOARD : ITEM_KILL;
  if (t == ITEM_UNUSED) return ITEM_EXPAND;
  return t;
}

// Keeps the signs of dx and dy and the angle; the size follows the new speed.
void refresh_displacement(Ball* b) {
  // Only the sizes of these truncated products are used. The signs come from the current dx and
  // dy, because a bounce flips those without touching angle. A zero dx or dy takes the negative
  // branch.
  const int32_t a = static_cast<int32_t>(cos_of(b->angle) * b->speed * speed_dx_factor.get());
  const int32_t v = static_cast<int32_t>(-(sin_of(b->angle) * b->speed));
  b->dx = b->dx > 0 ? std::abs(a) : -std::abs(a);
  b->dy = b->dy > 0 ? std::abs(v) : -std::abs(v);
}

}  // namespace

void maybe_release_item(int32_t col, int32_t row, int32_t dx, int32_t dy) {
  // Drawn before the test on item_count, so a call uses up this random number even while another
  // item is falling. With none falling, 0 and 1 out of ten release one.
  const int32_t r = rand_below(10);
  if (item_count.get() >= 1 || r > 1) return;
  const int32_t x = 30 * col + 19;
  const int32_t y = 15 * row + 50;
  restart_effect_at(FX_ITEM_RELEASED, x);
  const int32_t pieces = reduced_mode.get() == 1 ? 8 : 15;
  for (int32_t i = 0; i < pieces; ++i) {
    // The debris starts anywhere within the 30 by 15 cell and gets offsets of -4 to 4 across and
    // -4 to 2 down, so it leans upward.
    const int32_t a = rand_below(7);
    const int32_t b = rand_below(9);
    const int32_t c = rand_below(15);
    const int32_t d = rand_below(30);
    add_particle(x + d, y + c, 4 - b, 2 - a, PARTICLE_DEBRIS, 1);
  }
  Item* item = list_append(item_list);
  item->x = x;
  item->y = y;
  item->dx = dx;
  item->dy = dy;
  item->tick = 0;
  item->type = release_type(rand_below(ITEM_TYPE_COUNT));
  item->frame = ITEM_FIRST_FRAME + item->type;
  add_to(item_count, 1);
}

void apply_item_effect(int32_t type, int32_t x) {
  const int32_t w68 = frame_width(PADDLE_STEP_FRAME);
  switch (type) {
    case ITEM_EXTRA_LIFE:
      hud_score_shown.set(HUD_FORCE_REDRAW);
      add_to(lives, 1);
      play_effect_at(FX_EXTRA_LIFE, x);
      // An extra life also ends the laser, catch and through modes.
      laser_on.set(0);
      catch_on.set(0);
      through_on.set(0);
      break;
    case ITEM_NEXT_BOARD:
      play_effect_at(FX_ITEM_CAUGHT, x);
      level_done();
      break;
    case ITEM_WEAKEN:
      play_effect_at(FX_ITEM_CAUGHT, x);
      weaken_bricks();
      break;
    case ITEM_SLOW:
      play_effect_at(FX_ITEM_CAUGHT, x);
      slow_request.set(1);
      break;
    case ITEM_SPREAD:
      play_effect_at(FX_ITEM_CAUGHT, x);
      spread_explosives();
      break;
    case ITEM_THROUGH:
      play_effect_at(FX_ITEM_CAUGHT, x);
      through_on.set(1);
      break;
    case ITEM_DETONATE:
      play_effect_at(FX_ITEM_CAUGHT, x);
      detonate_explosives();
      break;
    case ITEM_FIRE:
      play_effect_at(FX_ITEM_CAUGHT, x);
      fire_request.set(1);
      break;
    case ITEM_LASERS:
      play_effect_at(FX_ITEM_CAUGHT, x);
      laser_on.set(1);
      break;
    case ITEM_CATCH:
      play_effect_at(FX_ITEM_CAUGHT, x);
      catch_on.set(1);
      break;
    case ITEM_EXPAND:
      // Held balls go first, while paddle_width still has the old value, because aim_ball derives
      // their angle from their place along that width.
      release_held_balls();
      play_effect_at(FX_PADDLE_GROWS, x);
      // With a step of 60 the width goes 30, 60, 120, 180, 240 and then stays at four steps; the
      // half-size paddle first returns to one full step.
      if (paddle_width.get() < w68) {
        paddle_width.set(w68);
      } else {
        paddle_width.set(std::min(paddle_width.get() + w68, 4 * w68));
      }
      // The new width moves the limits for the paddle's centre, so its position is clamped again
      // at once.
      update_paddle();
      break;
    case ITEM_SHRINK:
      release_held_balls();
      play_effect_at(FX_PADDLE_SHRINKS, x);
      // Takes off one step down to a single step, then drops to half of it: with a step of 60, 120
      // becomes 60, 60 becomes 30, and 30 stays.
      if (paddle_width.get() > w68) {
        paddle_width.set(paddle_width.get() - w68);
      } else {
        paddle_width.set(static_cast<int32_t>(w68 * 0.5));
      }
      update_paddle();
      break;
    case ITEM_SPLIT:
      play_effect_at(FX_SPLIT, x);
      split_request.set(1);
      break;
    case ITEM_KILL:
      hud_score_shown.set(HUD_FORCE_REDRAW);
      add_to(lives, -1);
      restart_effect_at(FX_LIFE_LOST, paddle_x.get());
      serve_over.set(1);
      break;
    case ITEM_FAST:
      play_effect_at(FX_ITEM_CAUGHT_2, x);
      fast_request.set(1);
      break;
    case ITEM_TINY:
      release_held_balls();
      play_effect_at(FX_PADDLE_SHRINKS, x);
      paddle_width.set(w68 / 2);
      update_paddle();
      break;
    case ITEM_LOWERING:
      play_effect_at(FX_ITEM_CAUGHT_2, x);
      bricks_descend.set(1);
      break;
    case ITEM_ALT_BALL:
      play_effect_at(FX_ITEM_CAUGHT_2, x);
      alt_ball_request.set(1);
      break;
    default:
      break;
  }
}

void update_items() {
  list_pass(item_list, [](Item* item) {
    const int32_t w = frame_width(item->frame);
    const int32_t h = frame_height(item->frame);
    item->x += item->dx;
    item->y += item->dy;
    item->tick += 1;
    // dy grows by 1 on every 21st update. An item released with dy = -2 rises 42 pixels, then 21,
    // hangs for 21 updates and then falls faster and faster.
    if (item->tick > 20) {
      item->dy += 1;
      item->tick = 0;
    }
    if (item->x < 20) {
      item->x = 20;
      item->dx = std::abs(item->dx);
      restart_effect_at(FX_WALL, item->x);
    }
    if (item->x > 619 - w) {
      item->x = 619 - w;
      item->dx = -std::abs(item->dx);
      restart_effect_at(FX_WALL, item->x);
    }
    if (item->y < 0) {
      item->y = 0;
      item->dy = std::abs(item->dy);
      restart_effect_at(FX_WALL, item->x);
    }
    // An item that has reached the bottom is dropped before the paddle test, and the return keeps
    // the removed item from being used further.
    if (item->y > 478 - h) {
      list_remove_current(item_list);
      add_to(item_count, -1);
      return;
    }
    const int32_t half = paddle_width.get() / 2;
    const int32_t px = paddle_drawn_x.get();
    const int32_t py = paddle_drawn_y.get();
    // The catching area is 5 pixels narrower than the paddle at each end and 7 pixels high.
    const Rect paddle{px - half + 5, py, px + half - 5, py + 7};
    const Rect box{item->x, item->y, item->x + w, item->y + h};
    if (rects_touch(paddle, box)) {
      add_to(score, 100);
      // The effect runs before the removal because it needs the item's type and x; until it
      // returns, the item still counts in item_count.
      apply_item_effect(item->type, item->x);
      list_remove_current(item_list);
      add_to(item_count, -1);
    }
  });
}

void draw_items() {
  list_pass(item_list, [](Item* item) { draw_sprite_opaque(item->frame, item->x, item->y); });
}

void apply_ball_requests() {
  // The order settles what happens when several requests meet in one frame. Slow comes before
  // fast, so both together give speed 6; split comes after the speed and frame changes, so the
  // copies inherit them; fire comes last, so it covers the copies and replaces the alternative
  // frame.
  if (slow_request.get() == 1) {
    list_pass(ball_list, [](Ball* b) {
      b->speed = 4;
      refresh_displacement(b);
      if (b->frame != BALL_FRAME_FIRE) b->frame = BALL_FRAME_PLAIN;
    });
    slow_request.set(0);
  }
  if (fast_request.get() == 1) {
    list_pass(ball_list, [](Ball* b) {
      b->speed = std::min(b->speed + 2, BALL_SPEED_MAX);
      refresh_displacement(b);
    });
    fast_request.set(0);
  }
  if (alt_ball_request.get() == 1) {
    list_pass(ball_list, [](Ball* b) { b->frame = BALL_FRAME_ALT; });
    alt_ball_request.set(0);
  }
  if (split_request.get() == 1) {
    split_balls();
    split_request.set(0);
  }
  if (fire_request.get() == 1) {
    ignite_balls();
    fire_request.set(0);
  }
}

void split_balls() {
  list_pass(ball_list, [](Ball* b) {
    // Copies are gathered in a second list so that ball_list does not grow while it is being
    // walked.
    Ball* copy = list_append_copy(ball_copy_list, *b);
    // A held copy stays held, and aim_ball will overwrite its mirrored dx on release. Being one
    // slower, but not below 4, is what parts it from the original.
    if (copy->held == 1) copy->speed = std::max(copy->speed - 1, 4);
    copy->dx = -copy->dx;
  });
  for (Ball* c = ball_copy_list.head().get(); c != nullptr; c = c->next) {
    list_append_copy(ball_list, *c);
    add_to(ball_count, 1);
  }
  list_clear(ball_copy_list);
}

void ignite_balls() {
  list_pass(ball_list, [](Ball* b) { b->frame = BALL_FRAME_FIRE; });
}

void fire_lasers() {
  const int32_t w32 = frame_width(SHOT_FRAME);
  const int32_t h32 = frame_height(SHOT_FRAME);
  const int32_t width = paddle_width.get();
  const int32_t y = paddle_y.get() - h32 / 2;
  LaserShot* left = list_append(shot_list);
  // paddle_x is the paddle's centre, the gun field is a signed fraction of its width, and half the
  // shot's width is taken off to centre the shot on the gun. Neither laser_on nor the number of
  // shots is tested here; that is up to the caller.
  left->x = paddle_x.get() + static_cast<int32_t>(width * gun_left.get()) - w32 / 2;
  left->y = y;
  LaserShot* right = list_append(shot_list);
  right->x = paddle_x.get() + static_cast<int32_t>(width * gun_right.get()) - w32 / 2;
  right->y = y;
  add_to(bullet_count, 2);
  restart_effect_at(FX_LASERS, right->x);
}

void update_shots() {
  const int32_t w32 = frame_width(SHOT_FRAME);
  list_pass(shot_list, [w32](LaserShot* shot) {
    shot->y -= 8;
    const int32_t r = rand_below(3);
    // Set before hit_brick, since these fields give the motion of an item that the hit may
    // release: up by 2 and sideways by -1, 0 or 1.
    spawn_dy.set(-2);
    spawn_dx.set(1 - r);
    const int32_t col = (w32 / 2 + shot->x - 20) / 30;
    // Eight pixels a frame is less than the cell height of 15, so a shot cannot skip a row.
    // Division truncates toward zero, so y from 36 to 64 gives row 0.
    const int32_t row = (shot->y - 50) / 15;
    if (shot->y < 0) {
      list_remove_current(shot_list);
      add_to(bullet_count, -1);
      return;
    }
    if (row < 0 || row >= BOARD_SIDE || col < 0 || col >= BOARD_SIDE) return;
    if (brick_grid.get(static_cast<uint32_t>(col + BOARD_SIDE * row)) == BRICK_EMPTY) return;
    // In through mode the shot flies on after a hit. Otherwise it is removed here, and the code
    // below uses only col and row, not the shot.
    if (through_on.get() != 1) {
      list_remove_current(shot_list);
      add_to(bullet_count, -1);
    }
    if (hit_brick(col, row) == 1) add_to(score, 4);
  });
}

void draw_shots() {
  list_pass(shot_list, [](LaserShot* shot) { draw_sprite(SHOT_FRAME, shot->x, shot->y); });
}

// Leaves item_count and bullet_count as they are, so they have to be reset separately.
void free_item_lists() {
  list_clear(item_list);
  list_clear(shot_list);
}
