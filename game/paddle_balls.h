// The paddle and the balls: the paddle follows the pointer, the balls move, bounce off
// the walls, the paddle and the bricks, sit on the paddle and leave it; plus the
// small geometry the other play modules share (trig lookups, stereo position).
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "game/items.h"  // PADDLE_STEP_FRAME
#include "game/play_lists.h"

// --- Game memory ---
inline constexpr I32Field paddle_x{97772};  // centre
inline constexpr I32Field paddle_y{97776};  // top
inline constexpr I32Field paddle_width{117880};
inline constexpr I32Field paddle_drawn_x{117856};
inline constexpr I32Field paddle_drawn_y{117864};
inline constexpr I32Field paddle_base_frame{117892};
inline constexpr I32Field paddle_anim{117860};
inline constexpr U32Field paddle_anim_ms{96848};
inline constexpr I32Field ball_count{97264};
inline constexpr I32Field launch_request{117896};
inline constexpr I32Field ball_held{96856};
inline constexpr I32Field glue_frame{97288};
inline constexpr U32Field glue_next_ms{117872};
inline constexpr I32Field glue_width_seen{117784};
inline constexpr I32Field spawn_dx{117812};
inline constexpr I32Field spawn_dy{117808};

// --- Data-image constants (the credits screen names 608, the sine factor, too) ---
inline constexpr F64Field pan_scale{416};
inline constexpr F64Field pan_offset{424};
inline constexpr F64Field pan_gain{4200};
inline constexpr F64Field catch_limit{448};
inline constexpr F64Field side_probe_a{456};
inline constexpr F64Field side_probe_b{464};
inline constexpr GameArray<double, 7> aim_thresholds{472};  // aim_threshold_1 ... _7
inline constexpr F64Field aim_dx_factor{528};
inline constexpr F64Field glue_inset_laser{536};
inline constexpr F64Field glue_inset_plain{544};
inline constexpr F64Field cos_factor{616};

// --- Frames of bank 0 ---
inline constexpr int32_t BALL_FRAME_PLAIN = 1;
inline constexpr int32_t BALL_FRAME_ALT = 55;
inline constexpr int32_t BALL_FRAME_FIRE = 61;
inline constexpr int32_t PADDLE_FRAME_PLAIN = 64;
inline constexpr int32_t PADDLE_FRAME_HOLDING = 84;
inline constexpr int32_t PADDLE_FRAME_LASER = 104;
inline constexpr int32_t GLUE_FRAME_FIRST = 124;

inline constexpr int32_t PADDLE_TOP = 450;
inline constexpr int32_t BALL_SPEED_START = 5;
inline constexpr int32_t BALL_SPEED_MAX = 9;

struct Ball {
  Ball* prev;
  Ball* next;
  int32_t x;  // top-left corner of the frame
  int32_t y;
  int32_t dx;
  int32_t dy;
  int32_t frame;
  int32_t angle;  // degrees of the last aim
  int32_t speed;  // 4 ... 9
  int32_t hits;   // wall and brick contacts since the last speed-up
  int32_t held;
  int32_t held_offset;  // x - paddle_x while held
  int32_t bounces;      // wall and brick contacts since the last paddle contact
};

inline constexpr PlayList<Ball> ball_list{29448};
// Working list of the ball doubling.
inline constexpr PlayList<Ball> ball_copy_list{29478};

// Width and height of frame j of the current bank; 0 when it is not loaded. A side
// beyond PLAY_SIDE_LIMIT counts as that: far past any screen, so what it reaches is
// the same, and play's sums of positions and sides cannot overflow.
inline constexpr int32_t PLAY_SIDE_LIMIT = 1 << 20;
int32_t frame_width(int32_t frame);
int32_t frame_height(int32_t frame);

// Trig lookups for any whole angle (negative angles count back from 360).
int32_t trig_index(int32_t angle);
double sin_of(int32_t angle);
double cos_of(int32_t angle);
// Stereo position of a sound at screen x.
int32_t pan_of(int32_t x);
// Effect n at screen x; "restart" stops it first. The position-less form plays at 0.
void play_effect_at(int32_t n, int32_t x);
void restart_effect_at(int32_t n, int32_t x);
void restart_effect(int32_t n);

void update_paddle();
void draw_paddle();
// Appends a ball on the paddle, makes it the current ball and aims it.
Ball* new_ball();
void aim_ball(Ball* ball);
void release_held_balls();
void update_balls();
// draw_sprite of every ball, in list order.
void draw_balls();
