// The brick field of play: what every cell code looks like and does when hit, the
// count of bricks left, hit and explosion animations, the chain of queued hits, the
// board-wide changes and the lightning that strikes the last brick.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "game/assets/board_set.h"  // brick_grid: cell (c, r) at c + 20 r
#include "game/play_lists.h"

struct Ball;

// 1 while an explosion animation runs on the cell (same indexing as brick_grid).
inline constexpr GameArray<uint8_t, BOARD_SIZE> explode_marks{97296};

// Bricks still to destroy.
inline constexpr I32Field bricks_left{117832};
// ticks_ms() time of the lightning strike on the last brick; 0: not armed.
inline constexpr I32Field last_brick_deadline{97748};
// The lightning bolt: frames left to draw it, its place and its part of the picture.
inline constexpr I32Field bolt_frames{117936};
inline constexpr I32Field bolt_x{97712};
inline constexpr I32Field bolt_y{97736};
inline constexpr I32Field bolt_src_left{97696};
inline constexpr I32Field bolt_src_top{97700};
inline constexpr I32Field bolt_src_right{97704};
inline constexpr I32Field bolt_src_bottom{97708};
// 1: the play frame plays an explosion sound after the queued hits.
inline constexpr I32Field explosion_sound_request{117956};

// Cell geometry.
inline constexpr int32_t CELL_WIDTH = 30;
inline constexpr int32_t CELL_HEIGHT = 15;
inline constexpr int32_t FIELD_LEFT = 20;
inline constexpr int32_t FIELD_TOP = 50;
inline constexpr int32_t FIELD_RIGHT = 620;
inline constexpr int32_t FIELD_BOTTOM = 350;

// Cell codes with a rule of their own.
inline constexpr uint8_t BRICK_EMPTY = 0;
inline constexpr uint8_t BRICK_PLAIN = 1;
inline constexpr uint8_t BRICK_SOLID = 2;  // indestructible, not counted
inline constexpr uint8_t BRICK_HARD_1 = 3;
inline constexpr uint8_t BRICK_HARD_2 = 4;
inline constexpr uint8_t BRICK_HARD_3 = 5;
inline constexpr uint8_t BRICK_CRACKED_GLASS = 6;
inline constexpr uint8_t BRICK_GLASS = 7;  // invisible in play
inline constexpr uint8_t BRICK_EXPLOSIVE = 8;
inline constexpr uint8_t BRICK_WEAKENED = 20;
inline constexpr uint8_t BRICK_TURNS_SOLID = 21;
inline constexpr uint8_t BRICK_FIRST_UNDRAWN = 23;

// The frame of bank 0 that shows `code` (7 as outside play), or 0 for none.
int32_t brick_frame(uint8_t code);

// Brick-animation record: kind 1 explosion, 2 flash. For a flash pos_x, pos_y are the
// cell's column and row, for an explosion the cell's pixel corner.
inline constexpr int32_t BRICK_ANIM_EXPLOSION = 1;
inline constexpr int32_t BRICK_ANIM_FLASH = 2;
struct BrickAnim {
  int32_t kind = 0;
  int32_t frame = 0;
  int32_t pos_x = 0;
  int32_t pos_y = 0;
  int32_t steps_left = 0;
  int32_t delay = 0;
  int32_t tick = 0;
  BrickAnim* prev = nullptr;
  BrickAnim* next = nullptr;
};

// A hit waiting for the queue pass after the flip.
struct QueuedHit {
  int32_t kind = 0;  // always 1
  int32_t col = 0;
  int32_t row = 0;
  QueuedHit* prev = nullptr;
  QueuedHit* next = nullptr;
};

// A cell made explosive, collected by spread_explosives (a working list).
struct ExplosiveCell {
  int32_t col = 0;
  int32_t row = 0;
  ExplosiveCell* prev = nullptr;
  ExplosiveCell* next = nullptr;
};

// The lists (slots: current, head, tail).
inline constexpr PlayList<BrickAnim> brick_anim_list{24318};
inline constexpr PlayList<QueuedHit> queued_hit_list{29454};
inline constexpr PlayList<ExplosiveCell> explosive_cell_list{24208};

// Clears explode_marks and copies board `level` into brick_grid.
void load_board();
// Cells whose code is neither 0 nor 2.
int32_t count_bricks();
// One cell, or all 400, onto the current draw target (draw_bricks first makes the
// work surface the target); unless no_marks, the cell is marked for restore and update.
void draw_cell(int32_t col, int32_t row, int32_t no_marks);
void draw_bricks(int32_t no_marks);

// 1 when a brick lay under the point (and was hit), else 0.
int32_t probe_brick(int32_t x, int32_t y, Ball* ball);
// 1 when the hit scores, else 0.
int32_t hit_brick(int32_t col, int32_t row);
void queue_hit(int32_t col, int32_t row);
void queue_hit_if_brick(int32_t col, int32_t row);
// Once per play frame, after the flip: starts the queued explosions.
void run_hit_queue();
// The animation pass of the play frame.
void update_brick_animations();
// True while a flash or an explosion of a brick runs (the board is not finished then).
bool brick_animations_running();

// Board-wide changes.
void weaken_bricks();
void spread_explosives();
void detonate_explosives();
void lower_bricks();

// Every play frame while bricks_left = 1; and the bolt while it lasts.
void last_brick_step();
void draw_bolt();

// Unlinks and frees the brick-animation, queued-hit and explosive-cell lists.
void free_brick_lists();
