/*
 * Edits brick_grid, a working copy of one board out of the set held in memory. Cell and header
 * changes are drawn on the work surface and marked, and restore_dirty then carries them to the
 * visible buffers at the start of later frames. The mouse picks a kind from the palette zones or
 * changes a cell, while the keys clear, load, save or change the board. A cell click also updates
 * the set in memory, but the file is written only by the S key.
 */
#include "game/screens/editor.h"

#include <cstring>

#include "app/main_loop.h"
#include "frontend/save_notice.h"
#include "game/assets/board_set.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "game/screens/refresh.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace {

// Names and texts of the data image.
constexpr uint32_t PICTURE_NAME = 5068;
constexpr uint32_t BRICK_BANK_NAME = 5056;
constexpr uint32_t FONT_NAME = 5044;
constexpr uint32_t POINTER_BANK_NAME = 5028;

// Where a help text lies in the data image and how many characters of it to draw.
struct HelpLine {
  uint32_t offset;
  int32_t length;
};
constexpr HelpLine HELP_LINES[6] = {{5232, 25}, {5200, 29}, {5176, 20}, {5148, 26}, {5120, 26}, {5096, 21}};
constexpr int32_t HELP_X = 360, HELP_FIRST_Y = 380, HELP_LINE_STEP = 10;

constexpr int32_t LAST_BOARD = BOARD_COUNT - 1;

// Copies a rectangle of the picture to the same place on the draw target.
void restore_from_picture(int32_t l, int32_t t, int32_t r, int32_t b) {
  const Rect area{l, t, r, b};
  blit_fast(draw_target(), l, t, picture_surface.get(), &area, FAST_WAIT);
}

// The board cell under a point, or false when the point is not inside the board.
bool board_cell_at(int32_t x, int32_t y, int32_t* col, int32_t* row) {
  // The edges themselves do not count: x = 21 gives column 0 and x = 619 gives 599 / 30 = 19.
  if (!(x > BOARD_LEFT && x < BOARD_RIGHT && y > BOARD_TOP && y < BOARD_BOTTOM)) return false;
  auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > BOARD_SIDE - 1 ? BOARD_SIDE - 1 : v); };
  *col = clamp((x - BOARD_LEFT) / CELL_WIDTH);
  *row = clamp((y - BOARD_TOP) / CELL_HEIGHT);
  return true;
}

// A click's change of one cell, kept in the set at once.
void set_cell(int32_t col, int32_t row, int32_t kind) {
  // Cells are stored row by row. The code must be stored before the drawing below, which reads it
  // back from the grid.
  brick_grid.set(static_cast<uint32_t>(col + BOARD_SIDE * row), static_cast<uint8_t>(kind & 0xFF));
  // The work surface is the restore source, so a cell drawn there reaches both buffers through the
  // marks.
  set_draw_target(work_surface_slot.get());
  editor_draw_cell(col, row);
  copy_grid_to_board(level.get());
}

// The old board is put back into the set before level changes; otherwise the grid would be stored
// under the wrong number. At either end of the set this simply stores and reloads the same board.
void change_board(int32_t board) {
  copy_grid_to_board(level.get());
  level.set(board);
  copy_board_to_grid(level.get());
  draw_mode();
}

}  // namespace

int32_t editor_kind_frame(int32_t kind) {
  // Callers take 0 as nothing to draw, so an out-of-range code in a board does no harm to the
  // table lookup.
  if (kind < 0 || kind > EDITOR_KINDS) return 0;
  return EDITOR_KIND_FRAMES[kind];
}

// Code 0 shows the background picture. A code without a frame draws nothing, so the target keeps
// what it had there.
void editor_draw_cell(int32_t col, int32_t row) {
  const int32_t x = BOARD_LEFT + CELL_WIDTH * col;
  const int32_t y = BOARD_TOP + CELL_HEIGHT * row;
  const int32_t code = brick_grid.get(static_cast<uint32_t>(col + BOARD_SIDE * row));
  if (code == 0) {
    restore_from_picture(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
  } else if (const int32_t frame = editor_kind_frame(code); frame != 0) {
    draw_frame_opaque(frame, x, y);
  }
  mark_all(x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
}

void editor_enter() {
  clear_refresh_lists();
  Surface* picture = picture_surface.get();
  clear_surface(picture, 0);
  load_picture(picture, mem_string(PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  load_sprite_bank(0, mem_string(BRICK_BANK_NAME));
  load_sprite_bank(1, mem_string(FONT_NAME));
  load_sprite_bank(2, mem_string(POINTER_BANK_NAME));
  select_bank(0);
  select_font_bank(1);
  set_restore_source(work_surface_slot.get());
  set_draw_surface(back_buffer_slot.get());
  selected_kind.set(1);
  // Gives zone_at a count that covers zones 1 to 22. set_zone does not raise that count, so this
  // must come before editor_draw.
  clear_zones(EDITOR_KINDS + 1);
  level.set(0);
  copy_board_to_grid(0);
  editor_draw();
  // The fade in comes after the drawing, so the finished screen is what appears.
  fade_palette(1, 6, 0, 255, 1);
}

// The redraw runs between begin_screen_redraw, which makes the work surface the target, and
// finish_screen_redraw, which copies it to both buffers.
void editor_draw() {
  begin_screen_redraw();
  for (int32_t col = 0; col < BOARD_SIDE; ++col)
    for (int32_t row = 0; row < BOARD_SIDE; ++row) editor_draw_cell(col, row);
  int32_t x = PALETTE_LEFT;
  int32_t y = PALETTE_TOP;
  for (int32_t kind = 1; kind <= EDITOR_KINDS; ++kind) {
    draw_frame_opaque(editor_kind_frame(kind), x, y);
    // The zone number is the kind itself, so a click needs no lookup. Numbering from 1 leaves 0
    // free for no zone.
    set_zone(kind, x, y, x + CELL_WIDTH, y + CELL_HEIGHT);
    x += PALETTE_STEP_X;
    // Nine entries fit a row: x runs from 20 to 276, and 308 is past the limit. The 22 kinds
    // therefore take rows of 9, 9 and 4.
    if (x > PALETTE_WRAP_X) {
      x = PALETTE_LEFT;
      y += PALETTE_STEP_Y;
    }
  }
  editor_header();
  finish_screen_redraw();
}

// Draws on the current target, so a caller outside a full redraw must first select the work
// surface.
void editor_header() {
  if (const int32_t frame = editor_kind_frame(selected_kind.get()); frame != 0) {
    draw_frame_opaque(frame, 25, 5);
  } else {
    restore_from_picture(25, 5, 55, 20);
  }
  // Wipes the old number first, or the digits of the previous board would show through.
  restore_from_picture(65, 5, 639, 20);
  char digits[NUMBER_TEXT_CAPACITY];
  // Boards count from 0 inside and from 1 on screen.
  format_number(static_cast<uint32_t>(level.get() + 1), digits);
  draw_text(75, 17, static_cast<int32_t>(std::strlen(digits)), digits);
  for (int32_t i = 0; i < 6; ++i)
    draw_game_text(HELP_X, HELP_FIRST_Y + HELP_LINE_STEP * i, HELP_LINES[i].offset, HELP_LINES[i].length);
}

void editor_frame() {
  restore_dirty();
  update_title_cursor();
  const int32_t cursor_x = title_cursor_x.get();
  const int32_t cursor_y = title_cursor_y.get();
  // Bank 2 is selected for the pointer alone; the cell and palette drawing expects bank 0.
  select_bank(2);
  draw_sprite(zone_at(cursor_x, cursor_y) != 0 ? POINTER_ON_ZONE_FRAME : POINTER_FRAME, cursor_x, cursor_y);
  select_bank(0);
  end_frame();
  // Clicks go by the drawn pointer: a mouse right of the board still reaches the last
  // column (the pointer's x stops at 599, inside it).
  const int32_t x = cursor_x;
  const int32_t y = cursor_y;
  int32_t col = 0;
  int32_t row = 0;
  if (mouse_button.get() == 1) {
    if (board_cell_at(x, y, &col, &row)) {
      set_cell(col, row, selected_kind.get());
    } else if (const int32_t zone = zone_at(x, y); zone != 0) {
      selected_kind.set(zone);
      set_draw_target(work_surface_slot.get());
      editor_header();
      // Only the header strip is marked, since the help lines lower down are redrawn unchanged.
      mark_all(0, 0, 639, 49);
    }
    // With Ctrl held the click is not consumed, so the next frame handles it again and moving the
    // pointer paints a run of cells.
    if (ctrl_down.get() == 0) mouse_button.set(0);
  } else if (mouse_button.get() == 2) {
    if (board_cell_at(x, y, &col, &row)) set_cell(col, row, 0);
    if (ctrl_down.get() == 0) mouse_button.set(0);
  }
}

void editor_key(int32_t key) {
  switch (key & 0xFF) {
    case VK_BACK:
      // Empties the grid but not the set; the empty board enters the set with the next cell click,
      // board change or save.
      std::memset(mem_bytes_mut(brick_grid.offset, BOARD_SIZE), 0, BOARD_SIZE);
      draw_mode();
      break;
    case 'L':
      // Replaces the set in memory, and copying board 0 drops what the grid held.
      read_board_set();
      level.set(0);
      copy_board_to_grid(0);
      draw_mode();
      break;
    case 'N': {
      const int32_t next = level.get() + 1;
      change_board(next > LAST_BOARD ? LAST_BOARD : (next < 0 ? 0 : next));
      break;
    }
    case 'P': {
      const int32_t previous = level.get() - 1;
      change_board(previous < 0 ? 0 : (previous > LAST_BOARD ? LAST_BOARD : previous));
      break;
    }
    case 'S':
      // The grid may be newer than the set, as after Backspace, so it is copied in before the file
      // is written.
      copy_grid_to_board(level.get());
      if (write_board_set() != 0) show_save_failed_notice();
      break;
    default:
      break;
  }
}
