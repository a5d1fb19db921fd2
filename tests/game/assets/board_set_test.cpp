/*
 * Checks how the set of 50 boards, 400 cells each, travels between files, game memory and the
 * brick grid. The fixture places the file name in game memory, and the tests then fill the set
 * with known patterns, call the loader or writer and compare bytes. Reads prefer the per-user copy
 * over the game's, while writes go to the user folder only. The remaining tests cover odd file
 * sizes, failures and the copying of single boards to and from the grid.
 */
#include "game/assets/board_set.h"
#include "asset_test_support.h"

namespace {

using namespace asset_test;

class BoardSetTest : public AssetTest {
 protected:
  // The base SetUp zeroes game memory, so the name can only be stored after it.
  void SetUp() override {
    AssetTest::SetUp();
    put_string(BOARD_SET_NAME_OFFSET, "STANDARD.BDS");
  }
  Bytes board_set_bytes() const {
    const uint8_t* p = mem_bytes(board_set.offset, BOARD_SET_SIZE);
    return Bytes(p, p + BOARD_SET_SIZE);
  }
  // Values run from 0 to 22 and repeat every 23 bytes. As 400 is no multiple of 23, neighbouring
  // boards start at different values, so a copy from the wrong neighbour shows. Seeds 1 and 2
  // differ in every byte.
  static Bytes pattern(uint8_t seed) {
    Bytes b(BOARD_SET_SIZE);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7 + seed) % 23);
    return b;
  }
  void fill_board_set(const Bytes& b) const {
    std::memcpy(mem_bytes_mut(board_set.offset, BOARD_SET_SIZE), b.data(), b.size());
  }
};

TEST_F(BoardSetTest, WriteThenReadRoundTripsThroughTheUserFolder) {
  const Bytes boards = pattern(3);
  fill_board_set(boards);
  ASSERT_EQ(write_board_set(), 0);
  EXPECT_EQ(read_file(user_dir / "STANDARD.BDS"), boards);
  EXPECT_FALSE(fs::exists(game_dir / "STANDARD.BDS"));

  // Wiping the set first proves that the bytes compared below came from the file.
  fill_board_set(Bytes(BOARD_SET_SIZE, 0));
  EXPECT_EQ(read_board_set(), static_cast<int32_t>(BOARD_SET_SIZE));
  EXPECT_EQ(board_set_bytes(), boards);
  EXPECT_EQ(loader_stream.get(), nullptr);
}

TEST_F(BoardSetTest, UserCopyWinsAndSavingLeavesTheGameCopyAlone) {
  const Bytes game_copy = pattern(1), user_copy = pattern(2);
  game_file("STANDARD.BDS", game_copy);
  read_board_set();
  EXPECT_EQ(board_set_bytes(), game_copy) << "without a user copy the game's is read";

  user_file("STANDARD.BDS", user_copy);
  read_board_set();
  EXPECT_EQ(board_set_bytes(), user_copy);

  fill_board_set(pattern(9));
  ASSERT_EQ(write_board_set(), 0);
  EXPECT_EQ(read_file(game_dir / "STANDARD.BDS"), game_copy);
  EXPECT_EQ(read_file(user_dir / "STANDARD.BDS"), pattern(9));
}

TEST_F(BoardSetTest, FilesOfOtherSizesFillOnlyWhatTheyHold) {
  struct Case {
    const char* label;
    size_t size;
    int32_t read;
  };
  // The set holds 20000 bytes, so the last file has one more than fits and the read must stop at
  // 20000.
  const Case cases[] = {{"empty", 0, 0}, {"399 bytes", 399, 399}, {"one byte too many", 20001, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The 0xAA filler marks bytes the read did not touch, and the 0x55 behind the set would reveal
    // an overrun.
    fill_board_set(Bytes(BOARD_SET_SIZE, 0xAA));
    set_u8(board_set.offset + BOARD_SET_SIZE, 0x55);  // the byte after the set
    game_file("STANDARD.BDS", Bytes(c.size, 0x07));
    EXPECT_EQ(read_board_set(), c.read);
    const Bytes now = board_set_bytes();
    for (size_t i = 0; i < BOARD_SET_SIZE; ++i)
      ASSERT_EQ(now[i], i < static_cast<size_t>(c.read) ? 0x07 : 0xAA) << "byte " << i;
    EXPECT_EQ(mem_u8(board_set.offset + BOARD_SET_SIZE), 0x55);
  }
}

TEST_F(BoardSetTest, MissingOrUnwritableFilesAreReportedAndChangeNothing) {
  fill_board_set(pattern(4));
  EXPECT_EQ(read_board_set(), -1);
  EXPECT_EQ(board_set_bytes(), pattern(4));
  // A folder where the file should be cannot be opened for writing.
  fs::create_directory(user_dir / "STANDARD.BDS");
  // The failed write must also leave no open stream, no changed folder and no temporary file
  // behind.
  EXPECT_LT(write_board_set(), 0);
  EXPECT_EQ(loader_stream.get(), nullptr);
  EXPECT_TRUE(fs::is_directory(user_dir / "STANDARD.BDS"));
  EXPECT_FALSE(fs::exists(user_dir / "STANDARD.BDS.yeni"));
}

TEST_F(BoardSetTest, CellsMapToBoardsRowsAndColumns) {
  Bytes file(BOARD_SET_SIZE, 0);
  // Board 7, row 3, column 5 is byte 2800 + 60 + 5 = 2865 of the file and cell 65 of the grid.
  file[400 * 7 + 20 * 3 + 5] = 12;
  game_file("STANDARD.BDS", file);
  read_board_set();
  copy_board_to_grid(7);
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) EXPECT_EQ(brick_grid.get(i), i == 20 * 3 + 5 ? 12 : 0) << i;
}

TEST_F(BoardSetTest, GridCopiesGoBothWaysAndIgnoreBoardsOutOfRange) {
  fill_board_set(pattern(5));
  // 49 is the last valid board, at bytes 19600 to 19999.
  copy_board_to_grid(49);
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) ASSERT_EQ(brick_grid.get(i), pattern(5)[49 * 400 + i]);

  for (uint32_t i = 0; i < BOARD_SIZE; ++i) brick_grid.set(i, static_cast<uint8_t>(i % 22 + 1));
  copy_grid_to_board(0);
  const Bytes now = board_set_bytes();
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) ASSERT_EQ(now[i], i % 22 + 1);
  EXPECT_TRUE(std::equal(now.begin() + BOARD_SIZE, now.end(), pattern(5).begin() + BOARD_SIZE));

  // A snapshot of the whole game memory catches a stray write anywhere, not just inside the set.
  const Bytes before(game_memory, game_memory + GAME_MEMORY_SIZE);
  copy_grid_to_board(50);
  copy_grid_to_board(-1);
  EXPECT_TRUE(Bytes(game_memory, game_memory + GAME_MEMORY_SIZE) == before);
  // The grid still holds the values 1 to 22 set above, so a copy from a board out of range would
  // show.
  copy_board_to_grid(50);
  copy_board_to_grid(-1);
  for (uint32_t i = 0; i < BOARD_SIZE; ++i) ASSERT_EQ(brick_grid.get(i), i % 22 + 1);
}

}  // namespace
