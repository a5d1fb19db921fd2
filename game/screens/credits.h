// The credits screen (mode 4), the first screen after start: colour bars with two
// swinging lights, shifted picture strips, three credit lines with flags and a text
// scrolling along a sine wave.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr I32Field banner_y1{118688};
inline constexpr I32Field banner_y2{118716};
inline constexpr I32Field scroll_length{118692};
inline constexpr I32Field banner_angle{118700};
inline constexpr I32Field scroll_index{118704};
inline constexpr I32Field scroll_advance{118708};
inline constexpr I32Field scroll_progress{118712};
inline constexpr I32Field bar_shift{118720};
// From the data image.
inline constexpr I32Field bar_count{10072};  // the band has bar_count + 1 bars
inline constexpr I32Field bar_angle{10076};
inline constexpr uint32_t CYCLE_COLOURS_OFFSET = 9808;  // 66 words for palette entry 189
inline constexpr int32_t CYCLE_COLOURS_COUNT = 66;
inline constexpr F64Field banner_amplitude{584};
inline constexpr F64Field wave_amplitude{576};
inline constexpr F64Field sine_factor{608};
inline constexpr uint32_t SCROLL_TEXT_OFFSET = 6320;

inline constexpr int32_t BAR_FIRST_ENTRY = 48;
inline constexpr int32_t SCROLL_STEP = 4;
inline constexpr int32_t SCROLL_SPACE_ADVANCE = 15;
inline constexpr int32_t SCROLL_ENTRY_X = 600;
inline constexpr int32_t SCROLL_BASELINE = 470;

// The sine table entry for the angle reduced into 0 ... 360, times the sine factor.
double credits_sine(int32_t angle);
// The bar count as far as the palette holds bars (entries 48 ... 255).
int32_t credits_bar_count();

void credits_enter();
void credits_draw();
void credits_frame();
