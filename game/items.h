// Falling items released by destroyed bricks, the power-ups they bring when caught,
// the ball requests the play frame applies at its end, and the paddle's lasers.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "game/play_lists.h"

// Play modes switched on by items.
inline constexpr I32Field laser_on{117868};
inline constexpr I32Field catch_on{117900};
inline constexpr I32Field through_on{117904};
inline constexpr I32Field bricks_descend{97744};
// Ball requests, applied by apply_ball_requests at the end of the frame.
inline constexpr I32Field slow_request{96800};
inline constexpr I32Field fast_request{117836};
inline constexpr I32Field alt_ball_request{97740};
inline constexpr I32Field split_request{117888};
inline constexpr I32Field fire_request{117940};
// Falling items in the item list, laser shots in flight.
inline constexpr I32Field item_count{117944};
inline constexpr I32Field bullet_count{97768};

// Data-image constants: horizontal factor of a refreshed ball displacement, and the
// two guns as fractions of the paddle width from its centre.
inline constexpr F64Field speed_dx_factor{432};
inline constexpr F64Field gun_left{552};
inline constexpr F64Field gun_right{560};

inline constexpr int32_t ITEM_TYPE_COUNT = 19;
inline constexpr int32_t ITEM_FIRST_FRAME = 35;
inline constexpr int32_t SHOT_FRAME = 32;
inline constexpr int32_t SHOT_LIMIT = 6;
// The frame whose width is one paddle size step.
inline constexpr int32_t PADDLE_STEP_FRAME = 68;

enum ItemType : int32_t {
  ITEM_EXTRA_LIFE = 0,
  ITEM_NEXT_BOARD = 1,
  ITEM_WEAKEN = 2,
  ITEM_SLOW = 3,
  ITEM_SPREAD = 4,
  ITEM_THROUGH = 5,
  ITEM_DETONATE = 6,
  ITEM_FIRE = 7,
  ITEM_LASERS = 8,
  ITEM_CATCH = 9,
  ITEM_EXPAND = 10,
  ITEM_SHRINK = 11,
  ITEM_SPLIT = 12,
  ITEM_KILL = 13,
  ITEM_UNUSED = 14,
  ITEM_FAST = 15,
  ITEM_TINY = 16,
  ITEM_LOWERING = 17,
  ITEM_ALT_BALL = 18,
};

struct Item {
  int32_t type = 0;
  int32_t frame = 0;  // 35 + type
  int32_t x = 0;      // top-left corner
  int32_t y = 0;
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t tick = 0;  // frames since dy last grew
  Item* prev = nullptr;
  Item* next = nullptr;
};

struct LaserShot {
  int32_t x = 0;  // top-left corner of frame 32
  int32_t y = 0;
  LaserShot* prev = nullptr;
  LaserShot* next = nullptr;
};

// The lists (slots: current, head, tail).
inline constexpr PlayList<Item> item_list{29460};
inline constexpr PlayList<LaserShot> shot_list{24438};

// For a destroyed brick (spawn_dx, spawn_dy) and for every explosion start.
void maybe_release_item(int32_t col, int32_t row, int32_t dx, int32_t dy);
// The falling-item pass; the catch applies the item's effect.
void update_items();
void draw_items();
// The effect of catching an item of `type` at horizontal position x (score not included).
void apply_item_effect(int32_t type, int32_t x);

// At the end of the play frame, after the queued hits.
void apply_ball_requests();
void split_balls();
void ignite_balls();

// A left click while laser_on = 1 and bullet_count < 6.
void fire_lasers();
void update_shots();
void draw_shots();

// Unlinks and frees the item and laser-shot lists.
void free_item_lists();
