// The fixed-point sine and cosine tables the game's motion and screens read, one
// entry per whole degree 0 ... 360.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr uint32_t TRIG_ENTRIES = 361;
inline constexpr GameArray<int32_t, TRIG_ENTRIES> sin_table{131496};
inline constexpr GameArray<int32_t, TRIG_ENTRIES> cos_table{132944};
// From the data image: radians per table step, and the fixed-point scale.
inline constexpr F64Field trig_step{592};
inline constexpr F64Field trig_scale{600};

// Fills both tables from the data image's step and scale (truncating toward zero).
void build_trig_tables();
