// The board editor: painting and emptying cells with the mouse and Ctrl, the palette,
// moving between boards, clearing, and saving and loading the set.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frontend/save_notice.h"
#include "game/assets/board_set.h"
#include "game/play.h"
#include "game/screens/editor.h"
#include "game/screens/refresh.h"
#include "tests/game/screens/screens2_fixture.h"

namespace {

using screens2_test::BACKDROP_COLOUR;
using screens2_test::brick_colour;
using screens2_test::Bytes;
using screens2_test::Screens2Test;

// A set whose board b holds kind (b % 22) + 1 in cell b % 400 and nothing else.
Bytes numbered_set() {
  Bytes set(BOARD_SET_SIZE, 0);
  for (uint32_t b = 0; b < BOARD_COUNT; ++b) set[BOARD_SIZE * b + b] = static_cast<uint8_t>(b % 22 + 1);
  return set;
}

struct Cell {
  int32_t col;
  int32_t row;
};

class EditorTest : public Screens2Test {
 protected:
  std::filesystem::path game_set() const { return game_dir / "BOARDS.BDS"; }
  std::filesystem::path user_set() const { return user_dir / "BOARDS.BDS"; }

  void enter_editor() {
    screens2_test::write_bytes(game_set(), numbered_set());
    read_board_set();
    game_mode.set(MODE_EDITOR);
    editor_enter();
  }
  uint8_t cell(int32_t col, int32_t row) const {
    return brick_grid.get(static_cast<uint32_t>(col + BOARD_SIDE * row));
  }
  uint8_t stored(int32_t board, int32_t col, int32_t row) const {
    return board_set.get(BOARD_SIZE * static_cast<uint32_t>(board) +
                         static_cast<uint32_t>(col + BOARD_SIDE * row));
  }
  int32_t filled_cells() const {
    int32_t n = 0;
    for (uint32_t i = 0; i < BOARD_SIZE; ++i) n += brick_grid.get(i) != 0;
    return n;
  }
  void click(int32_t x, int32_t y, int32_t button) {
    mouse_x.set(x);
    mouse_y.set(y);
    mouse_button.set(button);
    editor_frame();
  }
  // The work surface at the middle of a cell.
  uint8_t cell_pixel(int32_t col, int32_t row) const {
    return pixel(work, 20 + 30 * col + 15, 50 + 15 * row + 7);
  }
  static void palette_entry(int32_t kind, int32_t* x, int32_t* y) {
    *x = 20 + 32 * ((kind - 1) % 9);
    *y = 385 + 17 * ((kind - 1) / 9);
  }
};

TEST_F(EditorTest, EnterShowsBoardZeroWithThePaletteAndHeader) {
  enter_editor();
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(selected_kind.get(), 1);
  EXPECT_EQ(cell(0, 0), 1);
  EXPECT_EQ(filled_cells(), 1);
  EXPECT_EQ(cell_pixel(0, 0), brick_colour(3));
  EXPECT_EQ(cell_pixel(5, 5), BACKDROP_COLOUR);
  for (int32_t kind = 1; kind <= EDITOR_KINDS; ++kind) {
    int32_t x = 0, y = 0;
    palette_entry(kind, &x, &y);
    EXPECT_EQ(pixel(work, x + 1, y + 1), brick_colour(EDITOR_KIND_FRAMES[kind])) << kind;
    EXPECT_EQ(zone_at(x, y), kind);
    EXPECT_EQ(zone_at(x + 30, y + 15), kind);  // edges belong to the zone
  }
  EXPECT_EQ(zone_at(51, 390), 0);
  // Header: the selected kind's frame at (25, 5), the board number "1" at (75, 17).
  EXPECT_EQ(pixel(work, 26, 6), brick_colour(3));
  EXPECT_EQ(pixel(work, 75, 13), '1');
  // The first help line at (360, 380) begins with "L".
  EXPECT_EQ(pixel(work, 360, 376), 'L');
  const Surface* primary = primary_surface_slot.get();
  EXPECT_EQ(std::memcmp(primary->pixels, work->pixels, 640 * 480), 0);
}

TEST_F(EditorTest, LeftClickPutsTheSelectedKindIntoTheCellUnderThePointer) {
  struct Case {
    int32_t x;
    int32_t y;
    std::optional<Cell> cell;
  };
  const std::vector<Case> cases = {
      {21, 51, Cell{0, 0}},
      {619, 349, Cell{19, 19}},
      {49, 64, Cell{0, 0}},
      {50, 65, Cell{1, 1}},
      {170, 95, Cell{5, 3}},
      {20, 100, std::nullopt},
      {620, 100, Cell{19, 3}},
      {100, 50, std::nullopt},
      {100, 350, std::nullopt},
      {300, 10, std::nullopt},
      // Right of the board the drawn pointer, held at x 599, stands over the last column.
      {639, 349, Cell{19, 19}},
  };
  for (const Case& c : cases) {
    enter_editor();
    brick_grid.set(0, 0);  // start from an empty board 0
    selected_kind.set(12);
    click(c.x, c.y, 1);
    EXPECT_EQ(mouse_button.get(), 0);
    if (c.cell) {
      EXPECT_EQ(cell(c.cell->col, c.cell->row), 12) << c.x << "," << c.y;
      EXPECT_EQ(filled_cells(), 1);
      EXPECT_EQ(stored(0, c.cell->col, c.cell->row), 12);  // the set follows at once
      EXPECT_EQ(cell_pixel(c.cell->col, c.cell->row), brick_colour(13));
    } else {
      EXPECT_EQ(filled_cells(), 0) << c.x << "," << c.y;
      EXPECT_EQ(selected_kind.get(), 12);
    }
  }
}

TEST_F(EditorTest, RightClickEmptiesTheCellAndIsAlwaysConsumed) {
  struct Case {
    int32_t x;
    int32_t y;
    int32_t filled_after;
  };
  for (const Case c : {Case{21, 51, 0}, Case{20, 51, 1}, Case{300, 400, 1}, Case{621, 51, 1}}) {
    enter_editor();
    click(c.x, c.y, 2);
    EXPECT_EQ(mouse_button.get(), 0);
    EXPECT_EQ(filled_cells(), c.filled_after) << c.x;
    EXPECT_EQ(stored(0, 0, 0), c.filled_after);
    EXPECT_EQ(cell_pixel(0, 0), c.filled_after ? brick_colour(3) : BACKDROP_COLOUR);
    EXPECT_EQ(selected_kind.get(), 1);
  }
}

TEST_F(EditorTest, WithCtrlHeldTheButtonStaysDownAndPaintsEveryCrossedCell) {
  struct Case {
    int32_t button;
    int32_t ctrl;
    int32_t expected_in_row;  // cells of row 3 holding the kind after the drag
  };
  for (const Case c : {Case{1, 1, 20}, Case{1, 0, 1}, Case{2, 1, 0}}) {
    enter_editor();
    selected_kind.set(8);
    for (int32_t col = 0; col < BOARD_SIDE; ++col) brick_grid.set(static_cast<uint32_t>(col + 60), 8);
    if (c.button == 1) std::memset(mem_bytes_mut(brick_grid.offset + 60, 20), 0, 20);
    ctrl_down.set(c.ctrl);
    mouse_button.set(c.button);
    for (int32_t x = 25; x < 620; x += 10) {
      mouse_x.set(x);
      mouse_y.set(100);
      editor_frame();
    }
    int32_t in_row = 0;
    for (int32_t col = 0; col < BOARD_SIDE; ++col) in_row += cell(col, 3) == 8;
    EXPECT_EQ(in_row, c.expected_in_row) << c.button << " ctrl " << c.ctrl;
    EXPECT_EQ(mouse_button.get(), c.ctrl ? c.button : 0);
  }
}

TEST_F(EditorTest, PaletteClickSelectsTheKindAndShowsItInTheHeader) {
  enter_editor();
  for (int32_t kind = 1; kind <= EDITOR_KINDS; ++kind) {
    int32_t x = 0, y = 0;
    palette_entry(kind, &x, &y);
    click(x + 15, y + 7, 1);
    EXPECT_EQ(selected_kind.get(), kind);
    EXPECT_EQ(mouse_button.get(), 0);
    EXPECT_EQ(pixel(work, 26, 6), brick_colour(EDITOR_KIND_FRAMES[kind])) << kind;
    EXPECT_EQ(filled_cells(), 1);
  }
  // Kind 7 shows frame 19 in the header and on the board.
  click(20 + 32 * 6 + 2, 385 + 2, 1);
  ASSERT_EQ(selected_kind.get(), 7);
  EXPECT_EQ(pixel(work, 26, 6), brick_colour(19));
  click(100, 100, 1);
  EXPECT_EQ(cell(2, 3), 7);
  EXPECT_EQ(cell_pixel(2, 3), brick_colour(19));
  // Between two entries: nothing is selected.
  click(51, 390, 1);
  EXPECT_EQ(selected_kind.get(), 7);
}

TEST_F(EditorTest, ThePointerShowsFrameSixOverThePalette) {
  struct Case {
    int32_t x;
    int32_t y;
    uint8_t colour;
  };
  for (const Case c : {Case{30, 390, 246}, Case{300, 200, 244}}) {
    enter_editor();
    mouse_x.set(c.x);
    mouse_y.set(c.y);
    editor_frame();
    EXPECT_EQ(pixel(primary_surface_slot.get(), c.x + 1, c.y + 1), c.colour) << c.x;
  }
}

TEST_F(EditorTest, NextAndPreviousStoreTheGridAndStayWithinTheSet) {
  struct Case {
    int32_t start;
    int32_t key;
    int32_t level;
  };
  for (const Case c : {Case{0, 'N', 1}, Case{48, 'N', 49}, Case{49, 'N', 49}, Case{1, 'P', 0},
                       Case{0, 'P', 0}, Case{30, 'P', 29}, Case{0, 0x100 + 'N', 1}}) {
    enter_editor();
    level.set(c.start);
    copy_board_to_grid(c.start);
    brick_grid.set(399, 22);
    editor_key(c.key);
    EXPECT_EQ(level.get(), c.level) << c.start << " " << c.key;
    EXPECT_EQ(stored(c.start, 19, 19), 22);  // the left board was stored
    if (c.level != c.start) {
      EXPECT_EQ(cell(19, 19), 0);
      EXPECT_EQ(brick_grid.get(static_cast<uint32_t>(c.level)), c.level % 22 + 1);
    }
    // The header shows the new board number.
    const std::string number = std::to_string(c.level + 1);
    EXPECT_EQ(pixel(work, 75, 13), number[0]);
  }
}

TEST_F(EditorTest, BackspaceClearsTheGridUntilTheNextBoardChange) {
  enter_editor();
  editor_key(VK_BACK);
  EXPECT_EQ(filled_cells(), 0);
  EXPECT_EQ(stored(0, 0, 0), 1);  // the set is not changed yet
  EXPECT_EQ(cell_pixel(0, 0), BACKDROP_COLOUR);
  // Backspace, then L: the stored board comes back.
  editor_key('L');
  EXPECT_EQ(cell(0, 0), 1);
  // Backspace, then N: the empty board goes into the set.
  editor_key(VK_BACK);
  editor_key('N');
  EXPECT_EQ(stored(0, 0, 0), 0);
  EXPECT_EQ(level.get(), 1);
}

TEST_F(EditorTest, SaveWritesThePerUserSetAndLoadReadsItBack) {
  enter_editor();
  const Bytes original = screens2_test::read_bytes(game_set());
  click(21, 51 + 15, 1);  // kind 1 into cell (0, 1) of board 0
  editor_key('N');
  editor_key('N');
  selected_kind.set(20);
  click(619, 349, 1);    // board 2, cell (19, 19)
  brick_grid.set(5, 9);  // a change not yet stored: S stores it first
  editor_key('S');
  EXPECT_EQ(level.get(), 2);
  ASSERT_TRUE(std::filesystem::exists(user_set()));
  const Bytes saved = screens2_test::read_bytes(user_set());
  ASSERT_EQ(saved.size(), BOARD_SET_SIZE);
  EXPECT_EQ(std::memcmp(saved.data(), mem_bytes(board_set.offset, BOARD_SET_SIZE), BOARD_SET_SIZE), 0);
  EXPECT_EQ(saved[20], 1);
  EXPECT_EQ(saved[2 * BOARD_SIZE + 399], 20);
  EXPECT_EQ(saved[2 * BOARD_SIZE + 5], 9);
  EXPECT_EQ(screens2_test::read_bytes(game_set()), original);  // the game folder's copy is untouched

  // Unsaved edits are lost by L, which reads the per-user set and goes to board 0.
  editor_key(VK_BACK);
  editor_key('P');
  EXPECT_EQ(stored(2, 19, 19), 0);
  editor_key('L');
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(stored(2, 19, 19), 20);
  EXPECT_EQ(cell(0, 1), 1);
  EXPECT_EQ(pixel(work, 75, 13), '1');
}

// The game has no word for a failed save; S tells the player with the program's
// notice, and the set on disk stays as it was.
TEST_F(EditorTest, ASaveThatFailsIsShownAndKeepsTheSetOnDisk) {
  const std::filesystem::path standin = std::filesystem::path(KRV_STANDIN_DIR) / "game";
  for (const char* name : {"LOBBY.PCX", "LETTERS.SBK"})
    std::filesystem::copy_file(standin / name, game_dir / name);
  enter_editor();
  editor_key('S');
  EXPECT_EQ(save_notice_showing(), 0) << "a save that worked says nothing, as in the game";
  const Bytes saved = screens2_test::read_bytes(user_set());
  std::filesystem::create_directories(user_dir / "BOARDS.BDS.yeni");
  click(21, 51, 1);
  editor_key('S');
  EXPECT_EQ(save_notice_showing(), 1);
  EXPECT_EQ(screens2_test::read_bytes(user_set()), saved);
  EXPECT_EQ(stored(0, 0, 0), 1) << "the edit is kept in memory for another try";
  save_notice_reset();
}

TEST_F(EditorTest, OtherKeysAndDamagedWordsChangeNothingUnsafe) {
  enter_editor();
  const Bytes before(mem_bytes(board_set.offset, BOARD_SET_SIZE),
                     mem_bytes(board_set.offset, BOARD_SET_SIZE) + BOARD_SET_SIZE);
  for (int32_t key : {int32_t{'A'}, int32_t{'Q'}, 13, 32, 112, 46}) editor_key(key);
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(std::memcmp(before.data(), mem_bytes(board_set.offset, BOARD_SET_SIZE), BOARD_SET_SIZE), 0);
  EXPECT_FALSE(std::filesystem::exists(user_set()));
  // A kind outside the palette shows no frame: the header shows the picture there.
  selected_kind.set(99);
  set_draw_target(work);
  editor_header();
  EXPECT_EQ(pixel(work, 26, 6), BACKDROP_COLOUR);
  // A board number outside the set is brought back by N and P.
  level.set(70);
  editor_key('N');
  EXPECT_EQ(level.get(), 49);
  level.set(-5);
  editor_key('P');
  EXPECT_EQ(level.get(), 0);
}

}  // namespace
