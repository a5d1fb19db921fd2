// The play mode (mode 1) as the mode machine calls it.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

// The score of the current or last game; 0 before the first.
inline constexpr I32Field score{117948};

void play_enter();
void play_frame();
void play_draw();
void play_leave(int32_t with_visuals);
void play_key(int32_t key);
