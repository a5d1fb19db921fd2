/*
 * Moves boards between the data file, the whole set in game memory and the single board in
 * brick_grid. File access touches only the set, so an edited grid must pass through
 * copy_grid_to_board() before write_board_set() can save it.
 */
#include "game/assets/board_set.h"

#include <cstdio>
#include <cstring>

#include "game/assets/picture.h"

int32_t read_board_set() {
  FILE* file = open_data_file(mem_string(BOARD_SET_NAME_OFFSET), read_mode());
  if (file == nullptr) return -1;
  loader_stream.set(file);
  const size_t read = std::fread(mem_bytes_mut(board_set.offset, BOARD_SET_SIZE), 1, BOARD_SET_SIZE, file);
  std::fclose(file);
  // The slot is emptied once the stream is closed, so it does not keep a dangling pointer.
  loader_stream.clear();
  return static_cast<int32_t>(read);
}

int32_t write_board_set() {
  // Replaced through a temporary file: a failed save keeps the previous set whole.
  return replace_data_file(mem_string(BOARD_SET_NAME_OFFSET), mem_bytes(board_set.offset, BOARD_SET_SIZE),
                           BOARD_SET_SIZE);
}

void copy_board_to_grid(int32_t board) {
  if (board < 0 || board >= BOARD_COUNT) return;
  // Boards lie back to back: board 3 starts 3 * 400 = 1200 bytes into the set.
  std::memcpy(mem_bytes_mut(brick_grid.offset, BOARD_SIZE),
              mem_bytes(board_set.offset + BOARD_SIZE * static_cast<uint32_t>(board), BOARD_SIZE),
              BOARD_SIZE);
}

void copy_grid_to_board(int32_t board) {
  if (board < 0 || board >= BOARD_COUNT) return;
  std::memcpy(mem_bytes_mut(board_set.offset + BOARD_SIZE * static_cast<uint32_t>(board), BOARD_SIZE),
              mem_bytes(brick_grid.offset, BOARD_SIZE), BOARD_SIZE);
}
