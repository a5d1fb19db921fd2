// The manifest lookup and the one-fill-per-entry rule of the copy file table.
#include <gtest/gtest.h>

#include "prepare/copy_table.h"
#include "prepare_support.h"

namespace {

// Looks up manifest names without regard to case, then takes the copy table through fill, refusal,
// release and refill. Two spellings of one name lead to the same entry, and a name outside the
// manifest has none. The table outlives a single test, so the second test releases it at both
// ends.
TEST(Manifest, IndexIgnoresCaseAndRejectsNearNames) {
  const std::pair<const char*, int> cases[] = {
      {"KORVAN.EXE", 0}, {"korvan.exe", 0}, {"Tune6.mds", 6},    {"STANDARD.BDS", 19}, {"snd26.WAV", 45},
      {"TALLY.DAT", 46}, {"NOTES.TXT", 47}, {"UNINST.EXE", -1},  {"SND27.WAV", -1},    {"KORVAN.EXE ", -1},
      {"", -1},          {"KORVAN.EX", -1}, {"/KORVAN.EXE", -1}, {"SND1.WAV", -1},
  };
  for (const auto& [name, index] : cases) EXPECT_EQ(manifest_index(name), index) << name;
}

TEST(CopyTable, FirstFileWinsAndReleaseEmptiesEverything) {
  release_copy_table();
  EXPECT_TRUE(store_copy_file("snd01.wav", text_bytes("first")));
  // Another spelling of a filled entry: the store is refused and the bytes stay "first", as
  // checked below.
  EXPECT_FALSE(store_copy_file("SND01.WAV", text_bytes("second")));
  EXPECT_FALSE(store_copy_file("README.TXT", text_bytes("stray")));
  EXPECT_TRUE(store_copy_file("NOTES.TXT", Bytes{}));
  const CopyFile& file = copy_table()[manifest_index("SND01.WAV")];
  EXPECT_STREQ(file.name, "SND01.WAV");
  EXPECT_EQ(file.data, text_bytes("first"));
  EXPECT_TRUE(copy_table()[manifest_index("NOTES.TXT")].present) << "an empty file is still a file";
  release_copy_table();
  for (const CopyFile& entry : copy_table()) {
    EXPECT_FALSE(entry.present);
    EXPECT_TRUE(entry.data.empty());
  }
  // Release must free the entry, or this store would be refused as the duplicate was.
  EXPECT_TRUE(store_copy_file("SND01.WAV", text_bytes("again")));
  release_copy_table();
}

}  // namespace
