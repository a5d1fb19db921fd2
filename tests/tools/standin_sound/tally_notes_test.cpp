// The default high-score file and the notes file.
#include <gtest/gtest.h>

#include "tests/tools/standin_sound/format_readers.h"
#include "tools/standin_sound/sound_roles.h"

namespace {

TEST(Tally, IsTheDefaultTableBestFirst) {
  const Bytes b = read_file(game_path("TALLY.DAT"));
  // Fifteen entries of 44 bytes: a name field of 40, then a 32-bit score.
  ASSERT_EQ(b.size(), 660u);
  for (int k = 0; k < 15; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * 44;
    // Scores fall by 10 an entry, from 150 for the first to 10 for the last.
    EXPECT_EQ(u32_at(b, at + 40), 150u - 10u * static_cast<unsigned>(k)) << "entry " << k;
    std::string name;
    std::size_t i = 0;
    for (; i < 40 && b[at + i] != 0; ++i) name.push_back(static_cast<char>(b[at + i]));
    // Reaching 40 means the name fills its field with no terminator.
    ASSERT_LT(i, 40u) << "entry " << k << " has no NUL";
    EXPECT_EQ(name, DEFAULT_TALLY_NAMES[static_cast<std::size_t>(k)]) << "entry " << k;
    EXPECT_FALSE(name.empty());
    for (char c : name) EXPECT_TRUE(c >= 32 && c < 127) << "entry " << k;
  }
}

TEST(Tally, ThreeLowEntriesShareOneName) {
  // Indexes 10, 13 and 14 are the entries scoring 50, 20 and 10.
  EXPECT_EQ(DEFAULT_TALLY_NAMES[10], DEFAULT_TALLY_NAMES[13]);
  EXPECT_EQ(DEFAULT_TALLY_NAMES[10], DEFAULT_TALLY_NAMES[14]);
}

TEST(Notes, SaysWhatTheCopyIsAndCarriesTheFontLicence) {
  const Bytes b = read_file(game_path("NOTES.TXT"));
  const std::string text(b.begin(), b.end());
  // Taken as unsigned, a byte above 127 stays positive and fails the range check. Beyond printable
  // ASCII only line ends are allowed, so a tab fails too.
  for (unsigned char c : text) ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127));
  for (const char* phrase :
       {"stand-in", "Korvan RE", "Licence", "Credits", "DejaVu Sans",
        "Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved.",
        "The above copyright and trademark notices and this permission notice shall",
        "THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS"})
    EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
}

}  // namespace
