/*
 * Checks how the high-score table in game memory is filled with defaults, saved to a file and read
 * back. The fixture plants the file name and the default names in game memory, because
 * init_high_scores takes both from there. Tests then place files in the user or game folder, call
 * the functions and compare the table entry by entry or as raw bytes. An entry is 44 bytes, 40 for
 * the name and 4 for the score, so the full table of 15 takes 660.
 */
#include <string>

#include "asset_test_support.h"
#include "game/assets/high_scores.h"

namespace {

using namespace asset_test;

class HighScoresTest : public AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    put_string(HIGH_SCORE_FILE_NAME_OFFSET, "tally.dat");
    // Distinct default names (three entries share the one at 5908).
    const uint32_t offsets[] = {6276, 6236, 6204, 6164, 6124, 6084, 6044, 6012, 5976, 5948, 5908, 5868, 5832};
    // Each planted name spells its own offset, so a name found in the table tells which address it
    // was read from: "N6276" came from 6276.
    for (uint32_t o : offsets) put_string(o, ("N" + std::to_string(o)).c_str());
  }
  static std::string name_of(int32_t k) { return reinterpret_cast<const char*>(high_score(k).name()); }
  Bytes table_bytes() const {
    const uint8_t* p = mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE);
    return Bytes(p, p + HIGH_SCORE_TABLE_SIZE);
  }
  // Builds one file entry: a zero-padded name, then the score low byte first, so 999 becomes E7 03
  // 00 00. A name of 40 characters fills its field and leaves no terminator.
  static Bytes entry(const std::string& name, uint32_t score) {
    Bytes e(HIGH_SCORE_ENTRY_SIZE, 0);
    std::memcpy(e.data(), name.data(), std::min<size_t>(name.size(), HIGH_SCORE_NAME_SIZE));
    for (int i = 0; i < 4; ++i) e[40 + i] = static_cast<uint8_t>(score >> (8 * i));
    return e;
  }
};

TEST_F(HighScoresTest, InitFillsTheDefaultsAndCreatesAMissingFile) {
  init_high_scores();
  for (int32_t k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    EXPECT_EQ(high_score(k).score().get(), static_cast<uint32_t>(150 - 10 * k));
    EXPECT_EQ(name_of(k), "N" + std::to_string(DEFAULT_HIGH_SCORE_NAMES[k]));
  }
  EXPECT_EQ(name_of(13), "N5908");
  EXPECT_EQ(read_file(user_dir / "tally.dat"), table_bytes());
  EXPECT_FALSE(fs::exists(game_dir / "tally.dat"));
  EXPECT_EQ(loader_stream.get(), nullptr);
}

TEST_F(HighScoresTest, InitLeavesAnExistingFileAlone) {
  // One entry of 44 bytes is far shorter than the 660-byte table, so a rewrite by init_high_scores
  // would show in the comparison.
  const Bytes existing = entry("KEPT", 999);
  user_file("tally.dat", existing);
  init_high_scores();
  EXPECT_EQ(read_file(user_dir / "tally.dat"), existing);
  // A copy in the game folder counts as existing too.
  fs::remove(user_dir / "tally.dat");
  game_file("tally.dat", existing);
  init_high_scores();
  EXPECT_FALSE(fs::exists(user_dir / "tally.dat"));
}

TEST_F(HighScoresTest, AWriteThatFailsIsReportedByEveryWriterAndLeavesNoFile) {
  fs::create_directories(user_dir / "tally.dat.yeni");  // in the temporary file's way
  EXPECT_NE(init_high_scores(), 0);
  EXPECT_NE(write_high_scores(), 0);
  EXPECT_FALSE(fs::exists(user_dir / "tally.dat"));
  fs::remove(user_dir / "tally.dat.yeni");
  EXPECT_EQ(init_high_scores(), 0);
  EXPECT_EQ(init_high_scores(), 0) << "an existing file is left alone";
}

TEST_F(HighScoresTest, DefaultNamesAreCutToTheirField) {
  put_string(6276, std::string(60, 'L').c_str());
  init_high_scores();
  EXPECT_EQ(name_of(0), std::string(39, 'L'));
  EXPECT_EQ(high_score(0).score().get(), 150u);
}

TEST_F(HighScoresTest, ReadingTakesWholeEntriesAndKeepsTheRest) {
  Bytes file;
  for (int k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    Bytes e = entry("P" + std::to_string(k), 1000u + static_cast<uint32_t>(k));
    file.insert(file.end(), e.begin(), e.end());
  }
  struct Case {
    const char* label;
    size_t size;
    int32_t entries_read;
  };
  const Case cases[] = {{"empty file", 0, 0},
                        {"one entry", 44, 1},
                        {"two and a half", 110, 2},
                        {"whole table", 660, 15},
                        {"longer than the table", 700, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Puts the defaults back in memory although the file of the previous case still exists;
    // without this, entries read there could pass for kept ones.
    init_high_scores();
    Bytes f = file;
    // Sizes that are no multiple of 44 test the cut: 110 bytes hold two entries and 22 bytes of a
    // third, so entry 2 must keep its default. Size 700 is padded past the table with 0x41.
    f.resize(c.size, 0x41);
    user_file("tally.dat", f);
    EXPECT_EQ(read_high_scores(), 0);
    for (int32_t k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
      if (k < c.entries_read) {
        EXPECT_EQ(name_of(k), "P" + std::to_string(k));
        EXPECT_EQ(high_score(k).score().get(), 1000u + static_cast<uint32_t>(k));
      } else {
        EXPECT_EQ(name_of(k), "N" + std::to_string(DEFAULT_HIGH_SCORE_NAMES[k])) << k;
        EXPECT_EQ(high_score(k).score().get(), static_cast<uint32_t>(150 - 10 * k)) << k;
      }
    }
  }
}

TEST_F(HighScoresTest, MissingFileLeavesTheTable) {
  init_high_scores();
  fs::remove(user_dir / "tally.dat");
  const Bytes before = table_bytes();
  EXPECT_EQ(read_high_scores(), -1);
  EXPECT_EQ(table_bytes(), before);
}

TEST_F(HighScoresTest, NamesWithoutTerminatorAreCutInsideTheirField) {
  // The score behind the full name must survive, so the terminator has to replace the fortieth
  // character and not spill into the score bytes.
  Bytes e = entry(std::string(40, 'W'), 0xFFFFFFF0u);
  user_file("tally.dat", e);
  read_high_scores();
  EXPECT_EQ(name_of(0), std::string(39, 'W'));
  EXPECT_EQ(high_score(0).score().get(), 0xFFFFFFF0u);
}

}  // namespace
