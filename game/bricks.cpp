/*
 * Runs the brick board: what a hit does to a cell, the flashes and chained explosions that follow,
 * and the drawing of changed cells. probe_brick turns a position into a cell and hit_brick changes
 * it; explosive cells go to queued_hit_list, run_hit_queue makes explosion animations of them, and
 * update_brick_animations later empties the cell and queues its neighbours. brick_grid,
 * bricks_left and explode_marks are shared by these steps, so a change between a counted and an
 * uncounted cell has to adjust bricks_left as well. Drawing helpers leave the draw target set to
 * the surface they used.
 */
#include "game/bricks.h"

#include <algorithm>

#include "audio/game_sound.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/paddle_balls.h"
#include "game/particles.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/refresh.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

constexpr int32_t FLASH_FRAME_HIT = 19;
constexpr int32_t FLASH_FRAME_DESTROYED = 20;
constexpr int32_t EXPLOSION_FIRST_BRICK_FRAME = 22;
constexpr int32_t EXPLOSION_STEPS_TOTAL = 8;
// The step at which an exploding cell is cleared and passes the chain on.
constexpr int32_t EXPLOSION_CHAIN_STEP = 5;
constexpr int32_t BOLT_BANK = 2;
constexpr int32_t BOLT_FRAME = 1;

bool in_grid(int32_t col, int32_t row) {
  return col >= 0 && col < BOARD_SIDE && row >= 0 && row < BOARD_SIDE;
}
// The grid is stored row by row. Callers check in_grid first, since a negative column or row would
// turn into a wrong or huge index.
uint32_t cell_index(int32_t col, int32_t row) { return static_cast<uint32_t>(col + BOARD_SIDE * row); }
uint8_t cell(int32_t col, int32_t row) { return brick_grid.get(cell_index(col, row)); }
void set_cell(int32_t col, int32_t row, uint8_t code) { brick_grid.set(cell_index(col, row), code); }
int32_t cell_x(int32_t col) { return FIELD_LEFT + CELL_WIDTH * col; }
int32_t cell_y(int32_t row) { return FIELD_TOP + CELL_HEIGHT * row; }
// The rule behind bricks_left: solid bricks are left out, so they do not have to be destroyed.
bool counts(uint8_t code) { return code != BRICK_EMPTY && code != BRICK_SOLID; }

// The sum is done unsigned, so it wraps instead of being undefined on overflow; n may be negative,
// as with the -1 used for a destroyed brick.
void add_to(const I32Field& field, int32_t n) {
  field.set(static_cast<int32_t>(static_cast<uint32_t>(field.get()) + static_cast<uint32_t>(n)));
}
void add_score(int32_t n) { add_to(score, n); }

Surface* work_surface() { return work_surface_slot.get(); }

// The same x and y serve for source and destination, so the picture must line up with the surface
// it is copied to.
void copy_picture_cell(Surface* dest, int32_t x, int32_t y) {
  Surface* picture = picture_surface.get();
  if (dest == nullptr || picture == nullptr) return;
  const Rect source{x, y, x + CELL_WIDTH, y + CELL_HEIGHT};
  blit_fast(dest, x, y, picture, &source, 0);
}

// pos_x and pos_y hold the cell here, not pixels as in an explosion. tick starts at delay, so the
// first update already draws; later steps come every second update. Steps of 2 show one picture,
// steps of 3 show two.
void add_flash(int32_t col, int32_t row, int32_t first_frame, int32_t steps) {
  BrickAnim* a = list_append(brick_anim_list);
  a->kind = BRICK_ANIM_FLASH;
  a->pos_x = col;
  a->pos_y = row;
  a->frame = first_frame;
  a->steps_left = steps;
  a->delay = 2;
  a->tick = 2;
}

void redraw_cell(int32_t col, int32_t row) {
  set_draw_target(work_surface());
  draw_cell(col, row, 0);
}

void update_flash(BrickAnim* a) {
  a->tick += 1;
  if (a->tick < a->delay) return;
  a->steps_left -= 1;
  const int32_t col = a->pos_x;
  const int32_t row = a->pos_y;
  const int32_t x = cell_x(col);
  const int32_t y = cell_y(row);
  set_draw_target(work_surface());
  // The cell is redrawn under the flash first, which wipes the previous flash picture and shows
  // the brick's present code.
  if (in_grid(col, row)) draw_cell(col, row, 0);
  if (a->steps_left > 0) {
    draw_frame(a->frame, x, y);
    a->frame += 1;
    a->tick = 0;
  } else {
    list_remove_current(brick_anim_list);
  }
  restore_rect(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
}

// pos_x and pos_y are pixels, from which the cell is worked back. steps_left falls before it is
// tested, so a start of 8 shows seven pictures and reaches the chain step on the third update.
void update_explosion(BrickAnim* a) {
  a->tick += 1;
  a->steps_left -= 1;
  const int32_t col = (a->pos_x - FIELD_LEFT) / CELL_WIDTH;
  const int32_t row = (a->pos_y - FIELD_TOP) / CELL_HEIGHT;
  if (a->steps_left == EXPLOSION_CHAIN_STEP && in_grid(col, row)) {
    // Only a cell that is still explosive passes the chain on; other bricks caught in the blast
    // just vanish. Neighbours are queued rather than exploded here, so the chain does not recurse.
    if (cell(col, row) == BRICK_EXPLOSIVE) {
      // Above, above-left, above-right, below, below-left, below-right, left, right.
      static constexpr int32_t offsets[8][2] = {{0, -1}, {-1, -1}, {1, -1}, {0, 1},
                                                {-1, 1}, {1, 1},   {-1, 0}, {1, 0}};
      for (const auto& o : offsets) {
        const int32_t c = col + o[0];
        const int32_t r = row + o[1];
        if (in_grid(c, r)) queue_hit_if_brick(c, r);
      }
    }
    // The count depends on the old code, so it has to be adjusted before the cell is emptied.
    if (counts(cell(col, row))) add_to(bricks_left, -1);
    set_cell(col, row, BRICK_EMPTY);
  }
  if (a->steps_left > 0) {
    set_draw_target(draw_surface());
    if (reduced_mode.get() == 1) {
      draw_sprite_opaque(a->frame, a->pos_x, a->pos_y);
    } else {
      draw_frame_opaque(a->frame, a->pos_x, a->pos_y);
    }
    a->frame += 1;
    a->tick = 0;
    return;
  }
  const int32_t x = a->pos_x;
  const int32_t y = a->pos_y;
  // The pictures were drawn on the draw surface, so the end puts the background into the work
  // surface and restores the rectangle from there.
  copy_picture_cell(work_surface(), x, y);
  restore_rect(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
  // The mark has blocked a second explosion in this cell for the whole animation; clearing it lets
  // a later brick here explode.
  if (in_grid(col, row)) explode_marks.set(cell_index(col, row), 0);
  list_remove_current(brick_anim_list);
}

}  // namespace

// A code takes the first test it passes, so the order matters. 0 means there is nothing to draw; a
// code of 20 that gets as far as the last sum gives frame 58.
int32_t brick_frame(uint8_t code) {
  if (code == BRICK_EMPTY) return 0;
  if (code <= BRICK_CRACKED_GLASS) return code + 2;
  if (code == BRICK_GLASS) return 19;
  if (code <= 17) return code + 1;
  if (code < BRICK_FIRST_UNDRAWN) return code + 38;
  return 0;
}

// A mark left by an unfinished explosion would make run_hit_queue ignore that cell on the new
// board, so the marks are cleared with the grid.
void load_board() {
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) explode_marks.set(i, 0);
  copy_board_to_grid(level.get());
}

int32_t count_bricks() {
  int32_t n = 0;
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) {
    if (counts(brick_grid.get(i))) ++n;
  }
  return n;
}

void draw_cell(int32_t col, int32_t row, int32_t no_marks) {
  if (!in_grid(col, row)) return;
  const int32_t x = cell_x(col);
  const int32_t y = cell_y(row);
  const uint8_t code = cell(col, row);
  // During play intact glass is drawn as background, so it stays unseen until a hit turns it into
  // cracked glass; other modes show its frame.
  if (code == BRICK_EMPTY || (code == BRICK_GLASS && game_mode.get() == MODE_PLAY)) {
    copy_picture_cell(draw_target(), x, y);
  } else if (const int32_t frame = brick_frame(code); frame != 0) {
    draw_frame_opaque(frame, x, y);
  }
  // A non-zero no_marks suits callers that redraw many cells and mark the whole area themselves,
  // as lower_bricks does.
  if (!no_marks) mark_all(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
}

void draw_bricks(int32_t no_marks) {
  set_draw_target(work_surface());
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    for (int32_t row = 0; row < BOARD_SIDE; ++row) draw_cell(col, row, no_marks);
  }
}

int32_t probe_brick(int32_t x, int32_t y, Ball* ball) {
  if (y < FIELD_TOP || y >= FIELD_BOTTOM) return 0;
  // A position beyond the left or right edge counts as the outermost column, whereas y outside the
  // field has already returned 0.
  const int32_t col = std::clamp((x - FIELD_LEFT) / CELL_WIDTH, 0, BOARD_SIDE - 1);
  const int32_t row = std::clamp((y - FIELD_TOP) / CELL_HEIGHT, 0, BOARD_SIDE - 1);
  if (cell(col, row) == BRICK_EMPTY) return 0;
  if (ball != nullptr && ball->frame == BALL_FRAME_FIRE) {
    // A solid brick was not counted; turning it explosive makes it count, so the decrement at the
    // end of its explosion balances out.
    if (cell(col, row) == BRICK_SOLID) add_to(bricks_left, 1);
    set_cell(col, row, BRICK_EXPLOSIVE);
    if (through_on.get() != 1) add_explosion(x, y);
  }
  // Points need a result of 1, so a solid brick that withstands the ball scores nothing, though
  // the probe still reports a brick. Speed 5 scores 10.
  if (hit_brick(col, row) == 1 && ball != nullptr) add_score(2 * ball->speed);
  return 1;
}

// Returns 0 for a solid brick that stays and for a cell outside the grid, otherwise 1, even for an
// empty cell. While through_on is 1, solid, hard and glass bricks go at the first hit instead of
// changing stage.
int32_t hit_brick(int32_t col, int32_t row) {
  // Callers compute the cell from a position; one outside the grid holds no brick.
  if (!in_grid(col, row)) return 0;
  const int32_t sound_x = cell_x(col);
  const bool through = through_on.get() == 1;
  int32_t result = 1;
  switch (const uint8_t code = cell(col, row)) {
    case BRICK_EMPTY:
      break;
    case BRICK_SOLID:
      add_flash(col, row, FLASH_FRAME_HIT, 2);
      if (through) {
        set_cell(col, row, BRICK_EMPTY);
      } else {
        result = 0;
      }
      restart_effect_at(FX_SOLID_BRICK, sound_x);
      break;
    case BRICK_HARD_1:
    case BRICK_HARD_2:
      add_flash(col, row, FLASH_FRAME_HIT, 2);
      // Relies on the hard stages having consecutive codes. Without through the brick still
      // counts, so bricks_left stays as it is.
      set_cell(col, row, static_cast<uint8_t>(code + 1));
      if (through) {
        set_cell(col, row, BRICK_EMPTY);
        add_to(bricks_left, -1);
      }
      restart_effect_at(FX_HARD_BRICK, sound_x);
      break;
    case BRICK_GLASS: {
      add_flash(col, row, FLASH_FRAME_HIT, 2);
      set_cell(col, row, BRICK_CRACKED_GLASS);
      if (through) {
        set_cell(col, row, BRICK_EMPTY);
        add_to(bricks_left, -1);
      }
      restart_effect_at(FX_GLASS, sound_x);
      const int32_t pieces = reduced_mode.get() == 1 ? 4 : 8;
      for (int32_t i = 0; i < pieces; ++i) {
        const int32_t a = rand_below(5);
        const int32_t b = rand_below(5);
        const int32_t c = rand_below(15);
        const int32_t d = rand_below(30);
        add_particle(CELL_WIDTH * col + FIELD_LEFT + d, CELL_HEIGHT * row + FIELD_TOP + c, 2 - b, 2 - a,
                     PARTICLE_GLASS, 1);
      }
      break;
    }
    case BRICK_EXPLOSIVE:
      // The cell keeps its explosive code until the animation reaches the chain step, which tests
      // for it before spreading.
      queue_hit(col, row);
      break;
    case BRICK_TURNS_SOLID:
      add_flash(col, row, FLASH_FRAME_HIT, 2);
      set_cell(col, row, through ? BRICK_EMPTY : BRICK_SOLID);
      restart_effect_at(FX_HARD_BRICK, sound_x);
      // Both outcomes, empty and solid, are uncounted, so the decrement applies either way.
      add_to(bricks_left, -1);
      break;
    default:
      if (code >= BRICK_FIRST_UNDRAWN) {
        set_cell(col, row, BRICK_EMPTY);
        break;
      }
      add_flash(col, row, FLASH_FRAME_DESTROYED, 3);
      maybe_release_item(col, row, spawn_dx.get(), spawn_dy.get());
      set_cell(col, row, BRICK_EMPTY);
      restart_effect_at(FX_BRICK_DESTROYED, sound_x);
      add_to(bricks_left, -1);
      break;
  }
  // Comes after the grid change so that the work surface shows the new code.
  redraw_cell(col, row);
  return result;
}

void queue_hit(int32_t col, int32_t row) {
  explosion_sound_request.set(1);
  QueuedHit* h = list_append(queued_hit_list);
  h->kind = 1;
  h->col = col;
  h->row = row;
}

void queue_hit_if_brick(int32_t col, int32_t row) {
  if (in_grid(col, row) && cell(col, row) != BRICK_EMPTY) queue_hit(col, row);
}

void run_hit_queue() {
  list_pass(queued_hit_list, [](QueuedHit* h) {
    const int32_t col = h->col;
    const int32_t row = h->row;
    // Several neighbours can queue the same cell; the mark lets the first hit through and drops
    // the rest, so there is one explosion and one score of 4.
    if (h->kind == 1 && in_grid(col, row) && explode_marks.get(cell_index(col, row)) == 0) {
      BrickAnim* a = list_append(brick_anim_list);
      a->kind = BRICK_ANIM_EXPLOSION;
      a->frame = EXPLOSION_FIRST_BRICK_FRAME;
      a->steps_left = EXPLOSION_STEPS_TOTAL;
      a->delay = 0;
      a->tick = 0;
      a->pos_x = cell_x(col);
      a->pos_y = cell_y(row);
      explode_marks.set(cell_index(col, row), 1);
      add_score(4);
      const int32_t d = rand_below(5);
      maybe_release_item(col, row, d - 2, -2);
    }
    // Each entry is removed whether or not it started an explosion. New animations go to the other
    // list, so the pass does not extend itself with them.
    list_remove_current(queued_hit_list);
  });
}

void update_brick_animations() {
  list_pass(brick_anim_list, [](BrickAnim* a) {
    if (a->kind == BRICK_ANIM_FLASH) {
      update_flash(a);
    } else if (a->kind == BRICK_ANIM_EXPLOSION) {
      update_explosion(a);
    }
  });
}

bool brick_animations_running() { return !list_empty(brick_anim_list); }

void weaken_bricks() {
  bricks_descend.set(0);
  set_draw_target(work_surface());
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    for (int32_t row = 0; row < BOARD_SIDE; ++row) {
      const uint8_t before = cell(col, row);
      uint8_t code = before;
      if (code == BRICK_SOLID) {
        code = BRICK_WEAKENED;
        // A weakened brick can be destroyed and so starts to count; BRICK_TURNS_SOLID was counted
        // already and needs no change.
        add_to(bricks_left, 1);
      } else if (code == BRICK_TURNS_SOLID) {
        code = BRICK_WEAKENED;
      }
      if (code == BRICK_GLASS) code = BRICK_CRACKED_GLASS;
      if (code == BRICK_HARD_1 || code == BRICK_HARD_2) code = BRICK_HARD_3;
      if (code != before) {
        set_cell(col, row, code);
        draw_cell(col, row, 0);
      }
    }
  }
}

// The explosive cells are collected before any is added. Converting during the scan would let new
// ones spread in turn, from column 3 right across to the edge, instead of reaching columns 2 and 4
// only.
void spread_explosives() {
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    for (int32_t row = 0; row < BOARD_SIDE; ++row) {
      if (cell(col, row) != BRICK_EXPLOSIVE) continue;
      ExplosiveCell* e = list_append(explosive_cell_list);
      e->col = col;
      e->row = row;
    }
  }
  set_draw_target(work_surface());
  // Left, right, above, below.
  static constexpr int32_t offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (ExplosiveCell* e = explosive_cell_list.head().get(); e != nullptr; e = e->next) {
    for (const auto& o : offsets) {
      const int32_t c = e->col + o[0];
      const int32_t r = e->row + o[1];
      if (!in_grid(c, r) || cell(c, r) == BRICK_EXPLOSIVE) continue;
      // Empty and solid cells were uncounted and become bricks to destroy.
      if (!counts(cell(c, r))) add_to(bricks_left, 1);
      set_cell(c, r, BRICK_EXPLOSIVE);
      draw_cell(c, r, 0);
    }
  }
  list_clear(explosive_cell_list);
}

// The 4 points come on top of those run_hit_queue gives when the explosion starts.
void detonate_explosives() {
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    for (int32_t row = 0; row < BOARD_SIDE; ++row) {
      if (cell(col, row) == BRICK_EXPLOSIVE && hit_brick(col, row) == 1) add_score(4);
    }
  }
}

void lower_bricks() {
  restart_effect(FX_LOWERED);
  bool moved = false;
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    // Going from the bottom up moves each brick at most one row and lets a stack follow into the
    // space below it; top down, one brick would fall all the way. Bricks resting on the last row
    // stay.
    for (int32_t row = BOARD_SIDE - 2; row >= 0; --row) {
      if (cell(col, row) != BRICK_EMPTY && cell(col, row + 1) == BRICK_EMPTY) {
        set_cell(col, row + 1, cell(col, row));
        set_cell(col, row, BRICK_EMPTY);
        moved = true;
      }
    }
  }
  if (!moved) return;
  const Rect field{FIELD_LEFT, FIELD_TOP, FIELD_RIGHT, FIELD_BOTTOM};
  Surface* work = work_surface();
  Surface* picture = picture_surface.get();
  if (work != nullptr && picture != nullptr) blit(work, &field, picture, &field, 0, 0);
  set_draw_target(work);
  for (int32_t col = 0; col < BOARD_SIDE; ++col) {
    for (int32_t row = 0; row < BOARD_SIDE; ++row) {
      if (cell(col, row) != BRICK_EMPTY) draw_cell(col, row, 1);
    }
  }
  mark_all(field.left, field.top, field.right, field.bottom);
}

void last_brick_step() {
  // A deadline of 0 means no countdown is running. The first call sets it 40 seconds plus a random
  // part ahead, and later calls compare against it.
  if (last_brick_deadline.get() == 0) {
    const int32_t d = rand_below(20000);
    last_brick_deadline.set(
        static_cast<int32_t>(static_cast<uint32_t>(ticks_ms()) + 40000u + static_cast<uint32_t>(d)));
  }
  // Unsigned subtraction read back as signed stays right when the millisecond counter wraps.
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(last_brick_deadline.get()) -
                                         static_cast<uint32_t>(ticks_ms()));
  if (t > 0) {
    // The value climbs towards 0 as time runs out: 40000 ms left gives -6666 and 1 ms gives -1,
    // the max keeping it from reaching 0.
    const int32_t v = -(std::max(3, t / 2) / 3);
    sound_play_looped(FX_HUM, 0, 0, v);
    return;
  }
  sound_stop(FX_HUM);
  sound_play(FX_STRIKE, 0, 0, 0);
  int32_t col = 0;
  int32_t row = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  for (int32_t c = 0; c < BOARD_SIDE; ++c) {
    for (int32_t r = 0; r < BOARD_SIDE; ++r) {
      // Without a break the last counted cell in scan order is the target.
      if (!counts(cell(c, r))) continue;
      col = c;
      row = r;
      cx = 35 + CELL_WIDTH * c;
      cy = 57 + CELL_HEIGHT * r;
    }
  }
  queue_hit_if_brick(col, row);
  add_explosion(cx, cy);
  const int32_t sparks = reduced_mode.get() == 1 ? 15 : 30;
  for (int32_t i = 0; i < sparks; ++i) {
    const int32_t f = rand_below(11);
    const int32_t g = rand_below(14);
    const int32_t h = rand_below(15);
    const int32_t l = rand_below(30);
    add_particle(cx + l - 15, cy + h - 7, 6 - g, 4 - f, PARTICLE_DEBRIS, 1);
  }
  select_bank(BOLT_BANK);
  const SpriteFrame* bolt = sprite_frame(BOLT_BANK, BOLT_FRAME);
  const int32_t w = bolt != nullptr ? static_cast<int32_t>(bolt->width) : 0;
  const int32_t h = bolt != nullptr ? static_cast<int32_t>(bolt->height) : 0;
  // The bolt is centred on cx with its bottom edge at cy, and parts off the screen are cut from
  // the source. With cx 50 and w 120, x would be -10, so 10 source columns are skipped and x
  // becomes 0.
  int32_t x = cx - w / 2;
  if (x < 0) {
    bolt_src_left.set(-x);
    x = 0;
  } else {
    bolt_src_left.set(0);
  }
  bolt_src_right.set(x + w <= 639 ? w : 639 - x);
  int32_t y = cy - h;
  if (y < 0) {
    bolt_src_top.set(-y);
    y = 0;
  } else {
    bolt_src_top.set(0);
  }
  bolt_src_bottom.set(y + h <= 479 ? h : 479 - y);
  bolt_x.set(x);
  bolt_y.set(y);
  bolt_frames.set(4);
  // Clearing the deadline makes the next call start a new countdown.
  last_brick_deadline.set(0);
  select_bank(0);
}

void draw_bolt() {
  // One picture per play frame: the bolt stays on screen for four frames.
  if (bolt_frames.get() <= 0) return;
  select_bank(BOLT_BANK);
  const SpriteFrame* bolt = sprite_frame(BOLT_BANK, BOLT_FRAME);
  Surface* dest = draw_surface();
  const int32_t x = bolt_x.get();
  const int32_t y = bolt_y.get();
  if (bolt != nullptr && dest != nullptr) {
    const Rect part{bolt_src_left.get(), bolt_src_top.get(), bolt_src_right.get(), bolt_src_bottom.get()};
    blit_fast(dest, x, y, bolt->surface, &part, FAST_SOURCE_KEY);
  }
  mark_changed(x, y, x + bolt_src_right.get(), y + bolt_src_bottom.get());
  select_bank(0);
  // Counted down even if the frame or surface is absent, so the bolt still ends.
  add_to(bolt_frames, -1);
}

// explode_marks are not touched here; load_board clears them.
void free_brick_lists() {
  list_clear(brick_anim_list);
  list_clear(queued_hit_list);
  list_clear(explosive_cell_list);
}
