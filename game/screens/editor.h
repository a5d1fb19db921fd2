// The board editor (mode 2) as the mode machine calls it: one board of the set on the
// play background, a palette of the 22 brick kinds, a header and six help lines.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

// The brick kind a left click puts on the board, 1 ... 22.
inline constexpr I32Field selected_kind{96792};

inline constexpr int32_t EDITOR_KINDS = 22;
// Frame of sprite bank 0 that shows each kind in the editor (0: none). Unlike play,
// the editor shows kind 7.
inline constexpr int32_t EDITOR_KIND_FRAMES[EDITOR_KINDS + 1] = {
    0, 3, 4, 5, 6, 7, 8, 19, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 56, 57, 58, 59, 60};
// The frame for a cell code or kind, 0 when there is none.
int32_t editor_kind_frame(int32_t kind);

// The board area and its cells.
inline constexpr int32_t BOARD_LEFT = 20, BOARD_TOP = 50, BOARD_RIGHT = 620, BOARD_BOTTOM = 350;
inline constexpr int32_t CELL_WIDTH = 30, CELL_HEIGHT = 15;
// Where the palette starts and how its entries are spaced.
inline constexpr int32_t PALETTE_LEFT = 20, PALETTE_TOP = 385;
inline constexpr int32_t PALETTE_STEP_X = 32, PALETTE_STEP_Y = 17, PALETTE_WRAP_X = 280;

// The pointer frames of sprite bank 2: over a palette entry, and elsewhere.
inline constexpr int32_t POINTER_ON_ZONE_FRAME = 6;
inline constexpr int32_t POINTER_FRAME = 4;

void editor_enter();
void editor_frame();
void editor_draw();
// Only the low byte of `key` (a virtual-key code) counts.
void editor_key(int32_t key);
// Redraws the header (selected kind, board number, help) on the draw target.
void editor_header();
// Draws cell (col, row) of brick_grid on the draw target and marks it for both buffers.
void editor_draw_cell(int32_t col, int32_t row);
