// The play mode (mode 1) as the mode machine calls it, and the play state every play
// module shares: the words of game memory, the serve life cycle and the display of
// score and lives.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "game/paddle_balls.h"
#include "game/particles.h"
#include "game/play_lists.h"

// The score of the current or last game; 0 before the first.
inline constexpr I32Field score{117948};
// The board in play (0..49), the lives left (the ball in play included), the pause
// flag and the end-of-serve request.
inline constexpr I32Field level{96852};
inline constexpr I32Field lives{117928};
inline constexpr I32Field paused{117876};
inline constexpr I32Field serve_over{96860};

// The serve ended because the board was finished.
inline constexpr I32Field level_cleared{117952};
// Score value last drawn; HUD_FORCE_REDRAW forces a redraw.
inline constexpr I32Field hud_score_shown{117884};
inline constexpr U32Field palette_cycle_ms{117932};
inline constexpr int32_t HUD_FORCE_REDRAW = 999999999;

// The brick field's words are in game/bricks.h, the falling items' and lasers' in
// game/items.h.

// Data image: names and texts of play.
inline constexpr uint32_t PLAY_PICTURE_NAME = 5068;
inline constexpr uint32_t BOLT_PICTURE_NAME = 5612;
inline constexpr uint32_t PLAY_BANK_NAME = 5056;
inline constexpr uint32_t FONT_BANK_NAME = 5624;
inline constexpr uint32_t PAUSE_TEXT = 5636;  // 6 characters
inline constexpr int32_t PAUSE_TEXT_LENGTH = 6;
inline constexpr uint32_t SONG_NAMES[6] = {5716, 5700, 5688, 5672, 5660, 5644};
inline constexpr F64Field pan_flip{440};

// Sound effects of play (slot numbers).
enum : int32_t {
  FX_PADDLE = 0,
  FX_HARD_BRICK = 1,
  FX_ITEM_RELEASED = 2,
  FX_SOLID_BRICK = 3,
  FX_WALL = 4,
  FX_BALL_LOST = 5,
  FX_BRICK_DESTROYED = 7,
  FX_ITEM_CAUGHT = 8,
  FX_ITEM_CAUGHT_2 = 9,
  FX_PADDLE_GROWS = 10,
  FX_PADDLE_SHRINKS = 11,
  FX_SPLIT = 12,
  FX_EXTRA_LIFE = 13,
  FX_LIFE_LOST = 14,
  FX_FAST_SPARKS = 15,
  FX_PADDLE_END = 16,
  FX_LASERS = 17,
  FX_CAUGHT = 18,
  FX_GLASS = 19,
  FX_LOWERED = 20,
  FX_HUM = 21,
  FX_STRIKE = 22,
  FX_EXPLOSION = 30,  // 30, 31, 32
};

void play_enter();
void play_frame();
void play_draw();
void play_leave(int32_t with_visuals);
void play_key(int32_t key);

// Serve life cycle.
void start_serve();
void end_serve();
void level_done();
void lose_life();

void update_hud();
void draw_hud();
// Empties every play list, leaving each list's three slots empty.
void free_play_lists();
