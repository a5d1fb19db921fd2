// Particles (2 x 2 sparks that fly, may fall, step through colours and vanish) and
// explosion animations (frames 145 ... 166 of the current bank).
#pragma once

#include <cstdint>

#include "game/play_lists.h"

struct Particle {
  Particle* prev;
  Particle* next;
  int32_t x;  // top-left pixel
  int32_t y;
  int32_t dx;
  int32_t dy;
  int32_t gravity;  // 1: dy grows by one every sixth frame
  int32_t gravity_tick;
  int32_t colour;  // palette index (low byte drawn)
  int32_t age;     // colour steps taken
  int32_t age_tick;
};

struct Explosion {
  Explosion* prev;
  Explosion* next;
  int32_t x;  // top-left corner of the sprite
  int32_t y;
  int32_t step;  // 0 ... 21
};

inline constexpr PlayList<Particle> particle_list{24202};
inline constexpr PlayList<Explosion> explosion_list{24430};

inline constexpr int32_t PARTICLE_DEBRIS = 16;
inline constexpr int32_t PARTICLE_FIRE = 95;
inline constexpr int32_t PARTICLE_GLASS = 119;
inline constexpr int32_t PARTICLE_PADDLE = 176;
inline constexpr int32_t EXPLOSION_FIRST_FRAME = 145;
inline constexpr int32_t EXPLOSION_STEPS = 22;

// Nothing when x <= 20, x > 618, y < 1 or y > 478.
void add_particle(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t colour, int32_t gravity);
void update_particles();
void draw_particles();
void add_explosion(int32_t x, int32_t y);
// Draws and ages every explosion.
void draw_explosions();
