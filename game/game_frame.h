// The game frame and the mode machine: the one entry through which the main loop runs
// the game, the dispatch between the five screens and the order of work in a frame.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr int32_t MODE_TITLE = 0;
inline constexpr int32_t MODE_PLAY = 1;
inline constexpr int32_t MODE_EDITOR = 2;
inline constexpr int32_t MODE_HIGH_SCORES = 3;
inline constexpr int32_t MODE_CREDITS = 4;

inline constexpr I32Field game_mode{118736};
inline constexpr I32Field next_mode{118724};
inline constexpr I32Field mode_change_pending{118728};
// Nonzero until the one-time set-up has run (the data image starts it set).
inline constexpr I32Field first_frame_pending{10752};
inline constexpr I32Field single_buffer{10756};
inline constexpr I32Field no_reduced_fallback{10760};
// Pointer position for the title and editor screens.
inline constexpr I32Field title_cursor_x{118744};
inline constexpr I32Field title_cursor_y{118748};
// 1: frame waits end at 1/60-second boundaries of the counter; 0: 17 ms after last_frame_ms.
inline constexpr I32Field vsync_pacing{129472};
inline constexpr U32Field last_frame_ms{129476};
// 1: only changed rectangles reach the screen, and play uses fewer particles.
inline constexpr I32Field reduced_mode{129480};

// A pacing measurement longer than this means the frame waits are held to the display.
inline constexpr uint32_t PACING_MEASURE_LIMIT_MS = 400;
inline constexpr int PACING_MEASURE_FRAMES = 32;

void game_frame();
// Key-down of any key but Escape (virtual-key code; only the low byte counts).
void mode_key(int32_t key);
void enter_mode();
void leave_mode(int32_t with_visuals);
void draw_mode();
void game_shutdown(int32_t with_visuals);

// The 32-boundary pacing measurement of the set-up: sets vsync_pacing and, when the
// waits came back too fast, reduced_mode. The measured milliseconds.
uint32_t measure_pacing();
