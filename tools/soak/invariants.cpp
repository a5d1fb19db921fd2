#include "tools/soak/invariants.h"

#include <cstdio>
#include <utility>

#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/paddle_balls.h"
#include "game/play.h"
#include "platform/clock.h"

namespace soak {

namespace {

bool transition_allowed(int32_t from, int32_t to) {
  if (from == to) return true;
  if (to == MODE_TITLE) return from != MODE_TITLE;
  return (from == MODE_TITLE && (to == MODE_PLAY || to == MODE_EDITOR)) ||
         (from == MODE_PLAY && to == MODE_HIGH_SCORES);
}

std::string text(const char* format, long a, long b = 0, long c = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

bool Checker::check_turn(std::string& broken, std::string& detail) {
  if (first_frame_pending.get() != 0) return true;  // the start menu or before the first frame
  const int32_t mode = game_mode.get();
  if (!started_) {
    started_ = true;
    last_mode_ = MODE_CREDITS;  // the first game frame enters the credits
  }
  if (mode < MODE_TITLE || mode > MODE_CREDITS) {
    broken = "mode-known";
    detail = text("game_mode %ld", mode);
    return false;
  }
  if (!transition_allowed(last_mode_, mode)) {
    broken = "mode-transition";
    detail = text("from mode %ld to %ld", last_mode_, mode);
    return false;
  }
  const bool in_play = mode == MODE_PLAY;
  // Whether the last turn was a play frame, whose paddle step then used the width seen
  // at the last turn: a turn is an input event, which takes no time, or a frame, which
  // waits for its time (a paused game's frame skips the paddle step).
  const bool play_frame_ran = in_play && last_in_play_ && paused.get() == 0 && ticks_ns() != last_ticks_ns_;
  const int32_t width_before = last_width_;
  last_ticks_ns_ = ticks_ns();
  last_width_ = paddle_width.get();
  const uint32_t now_score = static_cast<uint32_t>(score.get());
  if (in_play && last_in_play_ && now_score < last_score_ && last_score_ <= 999999999u) {
    // The one fall the rules allow is the wrap of a score above 999,999,999.
    broken = "score-monotonic";
    detail = text("score %ld after %ld", static_cast<long>(now_score), static_cast<long>(last_score_));
    return false;
  }
  last_mode_ = mode;
  last_in_play_ = in_play;
  last_score_ = now_score;
  if (!in_play || mode_change_pending.get() != 0) return true;

  if (lives.get() < 0 || lives.get() > 21) {
    broken = "lives-range";
    detail = text("lives %ld", lives.get());
    return false;
  }
  const int32_t half = width_before / 2;
  // The paddle stands when nothing moved it after the frame drew it (a new serve does).
  if (play_frame_ran && paddle_drawn_x.get() == paddle_x.get() && paddle_drawn_y.get() == 450 &&
      (paddle_x.get() < 21 + half || paddle_x.get() > 618 - half)) {
    broken = "paddle-bounds";
    detail = text("paddle_x %ld with width %ld", paddle_x.get(), width_before);
    return false;
  }
  if (serve_over.get() != 0 || paused.get() != 0) return true;
  long balls = 0;
  std::set<const void*> held;
  for (const Ball* b = ball_list.head().get(); b != nullptr; b = b->next) {
    ++balls;
    if (b->held == 1) held.insert(b);
    if (b->held == 1 || held_balls_.count(b) != 0) continue;
    const int32_t w = frame_width(b->frame);
    const int32_t h = frame_height(b->frame);
    if (b->x < 20 || b->x > 619 - w || b->y < 0 || b->y > 479 - h) {
      broken = "ball-bounds";
      detail = text("ball at %ld,%ld frame %ld", b->x, b->y, b->frame);
      return false;
    }
  }
  held_balls_ = std::move(held);
  if (balls != ball_count.get()) {
    broken = "ball-count";
    detail = text("ball_count %ld with %ld balls listed", ball_count.get(), balls);
    return false;
  }
  if (bricks_left.get() != count_bricks()) {
    broken = "brick-count";
    detail = text("bricks_left %ld, board holds %ld", bricks_left.get(), count_bricks());
    return false;
  }
  long shots = 0;
  for (const LaserShot* s = shot_list.head().get(); s != nullptr; s = s->next) ++shots;
  if (shots != bullet_count.get() || shots > SHOT_LIMIT + 1) {
    broken = "shot-limit";
    detail = text("bullet_count %ld with %ld shots listed", bullet_count.get(), shots);
    return false;
  }
  long items = 0;
  for (const Item* i = item_list.head().get(); i != nullptr; i = i->next) ++items;
  if (items > 1 || items != item_count.get()) {
    broken = "item-limit";
    detail = text("item_count %ld with %ld items listed", item_count.get(), items);
    return false;
  }
  return true;
}

}  // namespace soak
