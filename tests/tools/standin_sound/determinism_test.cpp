// Generating again gives the same bytes as the build did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/tools/standin_sound/format_readers.h"

namespace {

// Runs the generator twice into separate temporary folders and compares both results byte for byte
// with the copy the build made. The 35 names listed here decide what is compared, so a new output
// file has to be added to be covered.
std::vector<std::string> outputs() {
  std::vector<std::string> names;
  for (int n = 1; n <= 26; ++n) names.push_back((n < 10 ? "SND0" : "SND") + std::to_string(n) + ".WAV");
  for (int n = 1; n <= 6; ++n) names.push_back("TUNE" + std::to_string(n) + ".MDS");
  for (const char* n : {"STANDARD.BDS", "TALLY.DAT", "NOTES.TXT"}) names.push_back(n);
  return names;
}

TEST(Generator, TwoRunsMatchTheBuiltCopy) {
  const std::string tool = std::string(KRV_BUILD_DIR) + "/tools/standin_sound/krv_standin_sound";
  ASSERT_TRUE(std::filesystem::exists(tool));
  const std::filesystem::path base = std::filesystem::temp_directory_path() / "krv_standin_sound_test";
  // Clears what an aborted run may have left, so that old files cannot pass for new output.
  std::filesystem::remove_all(base);
  for (const char* run : {"a", "b"}) {
    std::filesystem::create_directories(base / run);
    ASSERT_EQ(std::system((tool + " " + (base / run).string()).c_str()), 0);
  }
  for (const std::string& name : outputs()) {
    const Bytes built = read_file(game_path(name));
    // An empty built file would equal an equally empty result, so it is refused before the
    // comparisons.
    ASSERT_FALSE(built.empty()) << name;
    EXPECT_EQ(read_file((base / "a" / name).string()), built) << name;
    EXPECT_EQ(read_file((base / "b" / name).string()), built) << name;
  }
  std::filesystem::remove_all(base);
}

}  // namespace
