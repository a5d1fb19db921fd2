// The stand-in installer korvan19.exe against the game folder and the built-in
// installer table derived from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "prepare/installer_table.h"
#include "prepare/manifest.h"
#include "tests/app/test_support.h"
#include "tests/tools/standin_pack/pack_support.h"

namespace {

// Compares a packed installer with the table compiled into the program, the loose game files and a
// fresh run of the packing tool. The fixture loads the installer before each of its tests, which
// check its digest and headers, the table's names and, row by row, the compressed streams against
// files on disk. The other two tests read their own files: one walks the uninstaller's PE headers,
// the other rebuilds everything in a temporary folder.
const std::string INSTALLER_PATH = STANDIN_DIR + "/korvan19.exe";
const std::string UNINSTALLER_PATH = STANDIN_DIR + "/installer/UNINST.EXE";

// Only UNINST.EXE is redirected to the installer folder; any other row name, such as TALLY.DAT, is
// taken as a file directly under GAME_DIR.
std::string game_file_path(std::string_view name) {
  return name == "UNINST.EXE" ? UNINSTALLER_PATH : GAME_DIR + "/" + std::string(name);
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<Bytes> bytes = read_bytes(INSTALLER_PATH);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests use the
    // bytes without checking the read again.
    ASSERT_TRUE(bytes) << INSTALLER_PATH;
    installer = std::move(*bytes);
  }
  Bytes installer;
};

TEST_F(InstallerTest, HasTheFixedSizeAndTheBuiltInDigest) {
  EXPECT_EQ(installer.size(), 840345u);
  EXPECT_EQ(INSTALLER_SIZE, 840345u);
  EXPECT_EQ(sha256_hex_of(installer), INSTALLER_DIGEST);
  // A Windows program: the stub comes first.
  ASSERT_GT(installer.size(), 0x40u);
  EXPECT_EQ(installer[0], 'M');
  EXPECT_EQ(installer[1], 'Z');
  // The DOS header keeps the file offset of the PE signature at 0x3C, so the file must hold at
  // least 0x40 bytes first.
  uint32_t pe = le32(installer.data() + 0x3C);
  ASSERT_LT(pe + 4, installer.size());
  // The explicit length keeps the two zero bytes, which a string made from the bare literal would
  // drop.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(installer.data() + pe), 4), std::string("PE\0\0", 4));
}

TEST_F(InstallerTest, TableNamesEveryFileOnceWithTheHighScoresFirstAndTheUninstallerLast) {
  // Fatal, because index 48 below is the last row only in a table of 49.
  ASSERT_EQ(INSTALLER_ROW_COUNT, 49);
  EXPECT_STREQ(INSTALLER_TABLE[0].name, "TALLY.DAT");
  EXPECT_STREQ(INSTALLER_TABLE[48].name, "UNINST.EXE");
  std::set<std::string> names;
  for (const InstallerRow& row : INSTALLER_TABLE) {
    std::string name = row.name;
    EXPECT_TRUE(names.insert(name).second) << name << " listed twice";
    bool known = name == "UNINST.EXE" ||
                 std::find(MANIFEST_NAMES.begin(), MANIFEST_NAMES.end(), name) != MANIFEST_NAMES.end();
    EXPECT_TRUE(known) << name;
    if (name == "KORVAN.EXE") {
      EXPECT_EQ(row.size, 104448u);
    }
  }
  EXPECT_EQ(names.size(), 49u);
}

// Each row's stream, decoded with zlib from its offset, is exactly the file the row
// names, and the streams follow one another without overlapping.
TEST_F(InstallerTest, EveryStreamDecodesToItsFileAtAscendingOffsets) {
  size_t previous_end = 0;
  for (int i = 0; i < INSTALLER_ROW_COUNT; ++i) {
    const InstallerRow& row = INSTALLER_TABLE[i];
    SCOPED_TRACE(row.name);
    ASSERT_LT(row.offset, installer.size());
    // Streams may touch or leave a gap: after one ending at 1000, the next may start at 1000 or
    // 1010, not 999.
    EXPECT_GE(row.offset, previous_end) << "overlaps the stream before it";
    // No compressed length is passed: the stream's own final block decides where it ends. The
    // row's size is only an upper limit here, so a shorter result has to be caught by the size
    // check below.
    std::optional<Inflated> stream =
        inflate_raw_stream(installer.data() + row.offset, installer.size() - row.offset, row.size);
    ASSERT_TRUE(stream) << "no complete stream of the table's size at " << row.offset;
    EXPECT_EQ(stream->data.size(), row.size);
    EXPECT_EQ(crc32_of(stream->data.data(), stream->data.size()), row.crc32);
    std::optional<Bytes> file = read_bytes(game_file_path(row.name));
    ASSERT_TRUE(file) << game_file_path(row.name);
    EXPECT_TRUE(stream->data == *file) << "differs from " << game_file_path(row.name);
    previous_end = row.offset + stream->consumed;
  }
  EXPECT_LE(previous_end, installer.size());
}

TEST(StandInUninstaller, IsASmallWindowsProgramOfItsOwn) {
  std::optional<Bytes> uninstaller = read_bytes(UNINSTALLER_PATH);
  ASSERT_TRUE(uninstaller);
  ASSERT_GT(uninstaller->size(), 0x200u);
  EXPECT_LT(uninstaller->size(), 65536u);
  EXPECT_EQ((*uninstaller)[0], 'M');
  EXPECT_EQ((*uninstaller)[1], 'Z');
  uint32_t pe = le32(uninstaller->data() + 0x3C);
  ASSERT_LT(pe + 24, uninstaller->size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(uninstaller->data() + pe), 4),
            std::string("PE\0\0", 4));
  EXPECT_EQ(le16(uninstaller->data() + pe + 4), 0x014Cu);
  // The section table's raw data ends exactly at the end of the file.
  uint32_t sections = le16(uninstaller->data() + pe + 6);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header, whose length is read here. With pe at 128 and a length of 224 it starts at 376.
  uint32_t table = pe + 24 + le16(uninstaller->data() + pe + 20);
  ASSERT_LE(table + 40 * sections, uninstaller->size());
  uint32_t end = 0;
  for (uint32_t s = 0; s < sections; ++s) {
    const uint8_t* header = uninstaller->data() + table + 40 * s;
    // Adds each section's raw size to its file position; taking the maximum makes the order of
    // sections irrelevant.
    end = std::max(end, le32(header + 20) + le32(header + 16));
  }
  EXPECT_EQ(end, uninstaller->size());
}

// The tool gives the same bytes on every run, and the table compiled into the program
// is the one it derives from the installer.
TEST(StandInInstallerBuild, IsReproducible) {
  TempDir temp("pack-installer");
  ASSERT_FALSE(temp.path.empty());
  std::string uninst = (temp.path / "UNINST.EXE").string();
  std::string installer = (temp.path / "korvan19.exe").string();
  std::string table = (temp.path / "installer_table.cpp").string();
  // The order matters: this uninstaller is an input of the installer run, and both are inputs of
  // the table run.
  ASSERT_EQ(run_pack_tool("uninstaller '" + uninst + "'"), 0);
  ASSERT_EQ(run_pack_tool("installer '" + GAME_DIR + "' '" + uninst + "' '" + installer + "' 2>/dev/null"),
            0);
  ASSERT_EQ(run_pack_tool("installer-table '" + installer + "' '" + GAME_DIR + "' '" + uninst + "' '" +
                          table + "'"),
            0);
  EXPECT_TRUE(read_bytes(uninst) == read_bytes(UNINSTALLER_PATH));
  EXPECT_TRUE(read_bytes(installer) == read_bytes(INSTALLER_PATH));
  EXPECT_TRUE(read_bytes(table) == read_bytes(std::string(KRV_BUILD_DIR) + "/generated/installer_table.cpp"));
}

}  // namespace
