// Board sets: 50 boards of 20 x 20 cells in one 20,000-byte file, kept whole in game
// memory.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr int32_t BOARD_COUNT = 50;
inline constexpr int32_t BOARD_SIDE = 20;
inline constexpr uint32_t BOARD_SIZE = BOARD_SIDE * BOARD_SIDE;
inline constexpr uint32_t BOARD_SET_SIZE = BOARD_COUNT * BOARD_SIZE;

// Name of the game's board set (a game-memory string).
inline constexpr uint32_t BOARD_SET_NAME_OFFSET = 5084;
// The board set file's image; cell (c, r) of board b at 400 * b + 20 * r + c.
inline constexpr GameArray<uint8_t, BOARD_SET_SIZE> board_set{97784};
// The board being played or edited, in the same cell layout.
inline constexpr GameArray<uint8_t, BOARD_SIZE> brick_grid{96864};

// Reads up to 20,000 bytes of the board set into board_set; a shorter file fills only
// the beginning. The number of bytes read, or -1 when the file cannot be opened
// (board_set is then unchanged).
int32_t read_board_set();
// Writes board_set whole. 0, -1 when the file cannot be opened, -2 when it could not
// be written completely.
int32_t write_board_set();
// Board b (0 ... 49) of board_set to brick_grid and back; other b are ignored.
void copy_board_to_grid(int32_t board);
void copy_grid_to_board(int32_t board);
