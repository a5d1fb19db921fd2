/*
 * Steers the paddle by the mouse, moves the balls and works out their bounces off walls, paddle
 * and bricks. update_balls handles each ball in ball_list: a held one rides on the paddle until
 * launch_request, a free one goes through move_free_ball, which tests the walls, then the paddle,
 * then the bricks. Each launch or paddle bounce ends in aim_ball, which turns the place along the
 * paddle into an angle and that into dx and dy. paddle_x is the paddle's centre, while a ball's x
 * and y are its top-left corner. update_paddle must have run before drawing, as it sets the base
 * frame from which the size step is computed.
 */
#include "game/paddle_balls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/main_loop.h"
#include "audio/game_sound.h"
#include "game/assets/sprite_bank.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/particles.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/credits.h"  // sine_factor, the sine lookup factor
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/input.h"

// A missing frame counts as 0 wide. The limit is applied while the width is still unsigned, so an
// oversized value cannot turn negative in the conversion.
int32_t frame_width(int32_t frame) {
  const SpriteFrame* f = sprite_frame(current_bank.get(), frame);
  return f != nullptr ? static_cast<int32_t>(std::min<uint32_t>(f->width, PLAY_SIDE_LIMIT)) : 0;
}

int32_t frame_height(int32_t frame) {
  const SpriteFrame* f = sprite_frame(current_bank.get(), frame);
  return f != nullptr ? static_cast<int32_t>(std::min<uint32_t>(f->height, PLAY_SIDE_LIMIT)) : 0;
}

int32_t trig_index(int32_t angle) {
  // Widened so that the most negative angle does not overflow on negation.
  const int64_t a = angle;
  // Maps -30 to 330. A negative multiple of 360 gives 360, not 0, so the tables are read at index
  // 360 too.
  if (a >= 0) return static_cast<int32_t>(a % 360);
  return static_cast<int32_t>(360 - ((-a) % 360));
}

double sin_of(int32_t angle) {
  return static_cast<double>(sin_table.get(static_cast<uint32_t>(trig_index(angle)))) * sine_factor.get();
}

double cos_of(int32_t angle) {
  return static_cast<double>(cos_table.get(static_cast<uint32_t>(trig_index(angle)))) * cos_factor.get();
}

// Linear in x, then truncated toward zero; the result is the pan value handed to sound_play.
int32_t pan_of(int32_t x) {
  return static_cast<int32_t>((static_cast<double>(x) * pan_scale.get() - pan_offset.get()) * pan_gain.get());
}

void play_effect_at(int32_t n, int32_t x) { sound_play(n, 0, pan_of(x), 0); }

void restart_effect_at(int32_t n, int32_t x) {
  sound_stop(n);
  play_effect_at(n, x);
}

void restart_effect(int32_t n) {
  sound_stop(n);
  sound_play(n, 0, 0, 0);
}

void update_paddle() {
  const int32_t half = paddle_width.get() / 2;
  paddle_y.set(PADDLE_TOP);
  paddle_x.set(mouse_x.get());
  // Keeps both ends inside the side walls: a paddle 60 wide has its centre held between 51 and
  // 588.
  if (mouse_x.get() < half + 21) paddle_x.set(half + 21);
  if (paddle_x.get() > 618 - half) paddle_x.set(618 - half);
  // The pointer is pulled back to the clamped place. Otherwise it could run on past the wall, and
  // the paddle would not move until the mouse had come all the way back.
  if (paddle_x.get() != mouse_x.get()) {
    set_mouse_position(paddle_x.get(), mouse_y.get());
    mouse_x.set(paddle_x.get());
  }
  paddle_base_frame.set(PADDLE_STEP_FRAME);
}

namespace {

// Size step of the paddle: 0 (half) ... 4 (four times). A missing step frame would
// divide by zero; the smallest step is used then.
int32_t paddle_step() {
  const int32_t unit = frame_width(paddle_base_frame.get());
  if (unit <= 0) return 0;
  return paddle_width.get() / unit;
}

void draw_glue(int32_t step) {
  const int32_t width = paddle_width.get();
  const uint32_t now = game_clock_ms();
  // Picks one of the four glue pictures of this paddle size at random, anew once 33 ms have
  // passed. A changed width forces a new pick at once, because the old picture belongs to another
  // size.
  if (glue_next_ms.get() < now || glue_width_seen.get() != width) {
    glue_frame.set(GLUE_FRAME_FIRST + rand_below(4) + 4 * step);
    glue_next_ms.set(game_clock_ms() + 33);
    glue_width_seen.set(width);
  }
  const double factor = laser_on.get() == 1 ? glue_inset_laser.get() : glue_inset_plain.get();
  // The same inset is cut from both ends of the picture and added to x, so the remaining part
  // keeps its place relative to the paddle.
  const int32_t inset = static_cast<int32_t>(static_cast<double>(width) * factor);
  const int32_t x = paddle_x.get() - width / 2 + inset;
  const int32_t y = paddle_y.get() - 14;
  const SpriteFrame* glue = sprite_frame(current_bank.get(), glue_frame.get());
  if (glue != nullptr && glue->surface != nullptr) {
    const Rect part{inset, 0, width - inset, static_cast<int32_t>(glue->height)};
    blit_fast(draw_surface(), x, y, glue->surface, &part, FAST_SOURCE_KEY);
  }
  mark_changed(x, y, x + width, y + frame_height(glue_frame.get()));
}

}  // namespace

void draw_paddle() {
  const int32_t step = paddle_step();
  // Four animation phases per size step: phase 3 at step 2 gives 11. It is computed before the
  // phase advances, so a new phase shows from the next draw.
  const int32_t base = paddle_anim.get() + 4 * step;
  if (clock_outside(paddle_anim_ms.get(), 64)) {
    paddle_anim.set(paddle_anim.get() >= 3 ? 0 : paddle_anim.get() + 1);
    paddle_anim_ms.set(game_clock_ms());
  }
  int32_t frame;
  int32_t lift;
  bool glue;
  // The laser picture wins over the holding one, so a held ball then shows only through the glue.
  // lift raises these pictures above paddle_y, where the plain paddle is drawn without a lift.
  if (laser_on.get() == 1) {
    frame = base + PADDLE_FRAME_LASER;
    lift = 15;
    glue = ball_held.get() == 1;
  } else if (ball_held.get() == 1) {
    frame = base + PADDLE_FRAME_HOLDING;
    lift = frame_height(frame) - 14;
    glue = true;
  } else {
    frame = base + PADDLE_FRAME_PLAIN;
    lift = 0;
    glue = false;
  }
  if (glue) draw_glue(step);
  draw_sprite(frame, paddle_x.get() - paddle_width.get() / 2, paddle_y.get() - lift);
}

Ball* new_ball() {
  ball_count.set(ball_count.get() + 1);
  Ball* ball = list_append(ball_list);
  ball->frame = BALL_FRAME_PLAIN;
  ball->x = paddle_x.get() + 1;
  ball->y = paddle_y.get() - frame_height(BALL_FRAME_PLAIN);
  // Frame, position and speed must be set before aim_ball, which reads all three.
  ball->speed = BALL_SPEED_START;
  ball_list.current().set(ball);
  aim_ball(ball);
  return ball;
}

void aim_ball(Ball* ball) {
  const int32_t width = paddle_width.get();
  // Distance from the paddle's left end to the ball's middle; divided by the width it gives 0 at
  // the left end and 1 at the right.
  const int32_t along = frame_width(ball->frame) / 2 + ball->x - (paddle_x.get() - width / 2);
  // Rounding to float before the comparison can decide which side of a threshold a ball falls on,
  // so the cast is part of the result.
  const double r = static_cast<float>(static_cast<double>(along) / static_cast<double>(width));
  static constexpr int32_t ANGLES[7] = {150, 135, 120, 105, 75, 60, 45};
  int32_t angle = 30;
  for (uint32_t i = 0; i < 7; ++i) {
    // The first threshold not exceeded gives the angle, from 150 (flat to the left) down to 45;
    // beyond the last one it stays 30. No entry is 90, so the paddle never aims straight up.
    if (r <= aim_thresholds.get(i)) {
      angle = ANGLES[i];
      break;
    }
  }
  if (angle == 150 || angle == 30) restart_effect_at(FX_PADDLE_END, ball->x);
  ball->angle = angle;
  // The ball is set on top of the paddle except at the two end angles, where it keeps its height.
  if (angle >= 31 && angle <= 149) ball->y = paddle_y.get() - frame_height(ball->frame);
  ball->dx = static_cast<int32_t>(cos_of(angle) * ball->speed * aim_dx_factor.get());
  // Negated because y grows downward. Truncation loses the fraction: at angle 45 and speed 6, 4.24
  // becomes -4.
  ball->dy = static_cast<int32_t>(-(sin_of(angle) * ball->speed));
}

void release_held_balls() {
  for (Ball* ball = ball_list.head().get(); ball != nullptr; ball = ball->next) {
    if (ball->held == 1) {
      ball->held = 0;
      aim_ball(ball);
    }
  }
}

namespace {

// hits runs on until paddle_contact raises the speed, while bounces starts again at each paddle
// contact. Both count walls and bricks, not the paddle itself.
void count_contact(Ball* ball) {
  ++ball->hits;
  ++ball->bounces;
}

void paddle_contact(Ball* ball, int32_t w) {
  ball->bounces = 0;
  // From 41 contacts on, the next touch of the paddle adds 1 to the speed, up to the maximum, and
  // the count starts again.
  if (ball->hits > 40) {
    ball->speed = std::min(ball->speed + 1, BALL_SPEED_MAX);
    ball->hits = 0;
  }
  if (bricks_descend.get() == 1) lower_bricks();
  if (catch_on.get() == 1) {
    restart_effect_at(FX_CAUGHT, ball->x);
    ball->held = 1;
    // The offset runs from the paddle's centre to the ball's left edge. A ball caught too far out
    // is moved so that its middle lies on the limit: with a limit of 24 and a ball 12 wide, an
    // offset of 30 becomes 18.
    ball->held_offset = ball->x - paddle_x.get();
    const int32_t limit = static_cast<int32_t>(static_cast<double>(paddle_width.get()) * catch_limit.get());
    if (std::abs(ball->held_offset) > limit)
      ball->held_offset = (ball->held_offset > 0 ? limit : -limit) - w / 2;
    return;
  }
  restart_effect_at(FX_PADDLE, ball->x);
  aim_ball(ball);
  if (ball->speed > 7) {
    play_effect_at(FX_FAST_SPARKS, ball->x);
    const int32_t sparks = reduced_mode.get() == 1 ? 6 : 10;
    for (int32_t i = 0; i < sparks; ++i) {
      const int32_t a = rand_below(3);
      const int32_t b = rand_below(7);
      add_particle(ball->x, ball->y, 3 - b, -1 - a, PARTICLE_PADDLE, 1);
    }
  }
}

// Steps of a ball that is not on the paddle; a lost ball is removed from the list.
void move_free_ball(Ball* ball) {
  ball->x += ball->dx;
  ball->y += ball->dy;
  if (ball->frame == BALL_FRAME_FIRE) {
    // One chance in n for a fire particle, so fast balls leave more: at speed 5 it is one in 6, or
    // one in 9 in reduced mode.
    const int32_t n = (reduced_mode.get() == 1 ? 14 : 11) - ball->speed;
    if (rand_below(n) == 0) {
      const int32_t sy = rand_below(frame_height(BALL_FRAME_FIRE));
      const int32_t sx = rand_below(frame_width(BALL_FRAME_FIRE));
      add_particle(ball->x + sx, ball->y + sy, ball->dx / 2, ball->dy / 2, PARTICLE_FIRE, 0);
    }
  }
  const int32_t w = frame_width(ball->frame);
  const int32_t h = frame_height(ball->frame);
  // Below the bottom edge the ball leaves the list, and the return keeps it from being used
  // afterwards. If it was the last one, the next update_balls finds the list empty and calls
  // lose_life.
  if (ball->y > 479 - h) {
    restart_effect_at(FX_BALL_LOST, ball->x);
    if (ball_count.get() > 0) {
      list_remove_current(ball_list);
      ball_count.set(ball_count.get() - 1);
    }
    return;
  }
  if (ball->x < 20) {
    ball->x = 20;
    ball->dx = std::abs(ball->dx);
    restart_effect_at(FX_WALL, ball->x);
    count_contact(ball);
  }
  if (ball->x > 619 - w) {
    ball->x = 619 - w;
    ball->dx = -std::abs(ball->dx);
    restart_effect_at(FX_WALL, ball->x);
    count_contact(ball);
  }
  if (ball->y < 0) {
    ball->y = 0;
    ball->dy = std::abs(ball->dy);
    restart_effect_at(FX_WALL, ball->x);
    count_contact(ball);
  }
  const int32_t half = paddle_width.get() / 2;
  const Rect pad{paddle_drawn_x.get() - half, paddle_drawn_y.get(), paddle_drawn_x.get() + half,
                 paddle_drawn_y.get() + 7};
  const Rect body{ball->x, ball->y, ball->x + w, ball->y + h};
  // Only a falling ball touches the paddle; without the dy test, a ball just sent upward would be
  // caught or aimed again while it still overlaps.
  if (rects_touch(pad, body) && ball->dy > 0) paddle_contact(ball, w);

  // Taken after the paddle test and before the brick probes, so an item released by a hit gets the
  // ball's current sideways motion and half its vertical one.
  spawn_dx.set(ball->dx);
  spawn_dy.set(ball->dy / 2);

  const bool through = through_on.get() == 1;
  if (ball->dy < 0) {
    if (probe_brick(ball->x + w / 2, ball->y, ball) != 0) {
      if (!through) {
        ball->dy = std::abs(ball->dy);
        // Moves the ball's top to the lower edge of the cell it entered: y = 57 lies 7 into its
        // row, so it moves down 8 to 65.
        ball->y += 15 - ((ball->y - 50) % 15);
      }
      count_contact(ball);
    }
  } else {
    if (probe_brick(ball->x + w / 2, ball->y + h, ball) != 0) {
      if (!through) {
        ball->dy = -std::abs(ball->dy);
        // Moves the ball's bottom back to the upper edge of the cell: a bottom at 67 is 2 into the
        // row that starts at 65, so y drops by 2.
        ball->y -= (ball->y + h - 50) % 15;
      }
      count_contact(ball);
    }
  }

  const int32_t p = static_cast<int32_t>(static_cast<double>(h) * side_probe_a.get());
  const int32_t q = static_cast<int32_t>(static_cast<double>(h) * side_probe_b.get());
  // The side probes look 2 pixels beyond the leading edge, with dx = 0 treated as moving right,
  // and use the y already corrected above. A ball can thus reverse in both directions in one
  // frame.
  const int32_t side_x = ball->dx < 0 ? ball->x - 2 : ball->x + w + 2;
  int32_t found = probe_brick(side_x, ball->y - p, ball);
  // Tried only when the first probe found nothing, so one side contact hits a single brick and
  // does not turn dx twice.
  if (found == 0) found = probe_brick(side_x, ball->y - q, ball);
  if (found != 0) {
    if (!through) ball->dx = ball->dx < 0 ? std::abs(ball->dx) : -std::abs(ball->dx);
    count_contact(ball);
  }

  // After more than 300 contacts without the paddle, the bricks are weakened, so a ball caught in
  // a loop changes the board in time.
  if (ball->bounces > 300) {
    weaken_bricks();
    ball->bounces = 0;
  }
}

}  // namespace

void update_balls() {
  if (list_empty(ball_list)) {
    lose_life();
    return;
  }
  list_pass(ball_list, [](Ball* ball) {
    if (ball->held == 1) {
      if (launch_request.get() == 1) {
        ball->held = 0;
        // Gives the ball its direction only. The lines below still place it on the paddle in this
        // frame, and it starts to move in the next one.
        aim_ball(ball);
      }
      // Tells draw_paddle to show the holding picture or the glue; nothing in this pass sets it
      // back to 0.
      ball_held.set(1);
      ball->x = ball->held_offset + paddle_x.get();
      ball->y = paddle_y.get() - frame_height(ball->frame);
      return;
    }
    move_free_ball(ball);
  });
}

void draw_balls() {
  for (Ball* ball = ball_list.head().get(); ball != nullptr; ball = ball->next)
    draw_sprite(ball->frame, ball->x, ball->y);
}
