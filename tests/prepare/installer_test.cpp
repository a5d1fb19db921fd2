// Recognising the installer and unpacking it through its built-in table.
#include <gtest/gtest.h>

#include "prepare/archive.h"
#include "prepare/copy_table.h"
#include "prepare/installer_table.h"
#include "prepare_support.h"

namespace {

struct InstallerFixture : ::testing::Test {
  Bytes installer = read_bytes(STANDIN_INSTALLER);
  void SetUp() override { release_copy_table(); }
  void TearDown() override { release_copy_table(); }
};

TEST_F(InstallerFixture, RecognisedBySizeAndDigestOnly) {
  ASSERT_EQ(installer.size(), INSTALLER_SIZE);
  EXPECT_TRUE(is_supported_installer(installer.data(), installer.size()));
  for (size_t at : {size_t{0}, installer.size() / 2, installer.size() - 1}) {
    // A fresh copy each round keeps the flips apart, so each rejection rests on one changed bit.
    Bytes flipped = installer;
    flipped[at] ^= 0x01;
    EXPECT_FALSE(is_supported_installer(flipped.data(), flipped.size())) << at;
  }
  Bytes longer = installer;
  longer.push_back(0);
  EXPECT_FALSE(is_supported_installer(longer.data(), longer.size()));
  EXPECT_FALSE(is_supported_installer(installer.data(), installer.size() - 1));
}

TEST_F(InstallerFixture, UnpacksEveryManifestFileAndNotTheUninstaller) {
  ASSERT_EQ(extract_installer(installer.data(), installer.size()), 0);
  for (std::string_view name : MANIFEST_NAMES) {
    const CopyFile& file = copy_table()[manifest_index(name)];
    ASSERT_TRUE(file.present) << name;
    EXPECT_EQ(file.data, read_bytes(STANDIN_GAME / std::string(name))) << name;
  }
  // An index of -1 means the name has no slot in the copy table.
  EXPECT_EQ(manifest_index("UNINST.EXE"), -1);
  EXPECT_STREQ(INSTALLER_TABLE[0].name, "TALLY.DAT");
  EXPECT_STREQ(INSTALLER_TABLE[INSTALLER_ROW_COUNT - 1].name, "UNINST.EXE");
}

TEST_F(InstallerFixture, AFlippedByteInAStreamStopsAtThatRowKeepingEarlierFiles) {
  // Damage the stream of a row in the middle; rows before it stay stored.
  int damaged = INSTALLER_ROW_COUNT / 2;
  const InstallerRow& row = INSTALLER_TABLE[damaged];
  uint32_t next = INSTALLER_TABLE[damaged + 1].offset;
  Bytes flipped = installer;
  // Hits halfway between two row offsets: offsets 100 and 300 would give byte 200. This needs the
  // next row to start later.
  flipped[row.offset + (next - row.offset) / 2] ^= 0x10;
  EXPECT_EQ(extract_installer(flipped.data(), flipped.size()), -1);
  EXPECT_TRUE(copy_table()[manifest_index(INSTALLER_TABLE[0].name)].present);
  EXPECT_TRUE(copy_table()[manifest_index(INSTALLER_TABLE[damaged - 1].name)].present);
  EXPECT_FALSE(copy_table()[manifest_index(row.name)].present);
  EXPECT_FALSE(copy_table()[manifest_index(INSTALLER_TABLE[damaged + 1].name)].present);
}

TEST_F(InstallerFixture, ATruncatedInstallerFailsWithoutReadingPastItsEnd) {
  // The last row is the uninstaller, which has no manifest index, so the last game file is one row
  // earlier.
  const InstallerRow& last_game_file = INSTALLER_TABLE[INSTALLER_ROW_COUNT - 2];
  for (size_t size : {size_t{last_game_file.offset}, size_t{last_game_file.offset} + 10, size_t{100}}) {
    // Without this, files stored by the previous size would still be present.
    release_copy_table();
    Bytes cut(installer.begin(), installer.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(extract_installer(cut.data(), cut.size()), -1) << size;
    EXPECT_FALSE(copy_table()[manifest_index(last_game_file.name)].present) << size;
  }
}

}  // namespace
