// The generated stand-in copy against its kept digests (tools/standin.sha256): every
// compiler and target must generate the same game data, byte for byte, so that the replay
// outcome and the release data derived from it hold on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/app/test_support.h"
#include "tests/tools/standin_pack/pack_support.h"

namespace {

const std::string KEPT_LIST = std::string(KRV_SOURCE_DIR) + "/tools/standin.sha256";

// One line for each file whose bytes are not the kept ones, each kept file missing, each
// file not kept, and each line of the list that is not `<64 hex digits>  <path>`.
std::vector<std::string> differences(const fs::path& folder, const std::string& kept_text) {
  std::vector<std::string> found;
  std::map<std::string, std::string> kept;
  std::istringstream lines(kept_text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    bool hex = line.size() > 66 && std::all_of(line.begin(), line.begin() + 64, [](char c) {
                 return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    if (!hex || line.compare(64, 2, "  ") != 0) {
      found.push_back("line " + std::to_string(number) + " of the list is not a digest and a path");
      continue;
    }
    kept[line.substr(66)] = line.substr(0, 64);
  }
  std::map<std::string, std::string> made;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::optional<Bytes> bytes = read_bytes(it->path().string());
    made[fs::relative(it->path(), folder).generic_string()] = bytes ? sha256_hex_of(*bytes) : "unreadable";
  }
  if (error) found.push_back("cannot list " + folder.string() + ": " + error.message());
  for (const auto& [path, digest] : kept) {
    auto it = made.find(path);
    if (it == made.end())
      found.push_back(path + ": not generated");
    else if (it->second != digest)
      found.push_back(path + ": generated " + it->second + ", kept " + digest);
  }
  for (const auto& [path, digest] : made)
    if (!kept.contains(path)) found.push_back(path + ": generated but not in the list");
  return found;
}

TEST(StandinManifest, NamesEachFileThatDiffersIsMissingOrIsNotListed) {
  TempDir dir("standin-manifest");
  write_file(dir.path / "game/SAME.DAT", std::string("same"));
  write_file(dir.path / "game/CHANGED.DAT", std::string("new bytes"));
  write_file(dir.path / "tr-ready/EXTRA.DAT", std::string("extra"));
  auto digest = [](const std::string& text) { return sha256_hex_of(Bytes(text.begin(), text.end())); };
  const std::string list = digest("same") + "  game/SAME.DAT\n" + digest("old bytes") +
                           "  game/CHANGED.DAT\n" + digest("gone") + "  game/GONE.DAT\n";
  EXPECT_EQ(differences(dir.path, list),
            (std::vector<std::string>{
                "game/CHANGED.DAT: generated " + digest("new bytes") + ", kept " + digest("old bytes"),
                "game/GONE.DAT: not generated",
                "tr-ready/EXTRA.DAT: generated but not in the list",
            }));

  // The same folder with a list that matches it has nothing to say.
  const std::string matching = digest("same") + "  game/SAME.DAT\n" + digest("new bytes") +
                               "  game/CHANGED.DAT\n" + digest("extra") + "  tr-ready/EXTRA.DAT\n";
  EXPECT_EQ(differences(dir.path, matching), std::vector<std::string>{});
}

TEST(StandinManifest, ABrokenLineOfTheListIsNamed) {
  TempDir dir("standin-manifest-lines");
  write_file(dir.path / "A.DAT", std::string("a"));
  const std::string good = sha256_hex_of(Bytes{'a'}) + "  A.DAT";
  const std::string upper = [&] {
    std::string s = good;
    std::transform(s.begin(), s.begin() + 64, s.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    return s;
  }();
  struct Case {
    const char* what;
    std::string line;
  };
  for (const Case& c :
       {Case{"short digest", good.substr(1)}, Case{"one space", good.substr(0, 64) + " A.DAT"},
        Case{"no path", good.substr(0, 64) + "  "}, Case{"capitals", upper}}) {
    EXPECT_EQ(differences(dir.path, good + "\n" + c.line + "\n"),
              std::vector<std::string>{"line 2 of the list is not a digest and a path"})
        << c.what;
  }
}

TEST(StandinManifest, TheBuildGeneratesTheKeptCopy) {
  const std::string kept = read_file(KEPT_LIST);
  ASSERT_FALSE(kept.empty()) << KEPT_LIST;
  std::vector<std::string> found = differences(STANDIN_DIR, kept);
  std::string report;
  for (const std::string& line : found) report += "  " + line + "\n";
  EXPECT_TRUE(found.empty())
      << "the stand-in copy in " << STANDIN_DIR << " is not the kept one:\n"
      << report
      << "A generator computes differently on this compiler or target; after a deliberate "
         "change, run scripts/update-standin-manifest.sh";
}

#ifdef KRV_LIBM_NUDGE
// Another maths library (another C library, another platform) rounds some results of sin,
// exp, pow and the like the other way in their last bit or two. The pictures and sounds the
// generators write must not change when every such result moves by a few units.
TEST(StandinManifest, APictureOrSoundDoesNotDependOnTheLastBitsOfTheMathsLibrary) {
  const std::string kept = read_file(KEPT_LIST);
  ASSERT_FALSE(kept.empty()) << KEPT_LIST;
  // The files these two generators write: every picture, bank and sound.
  std::string theirs;
  std::istringstream lines(kept);
  for (std::string line; std::getline(lines, line);) {
    const bool ours =
        line.find("  game/") != std::string::npos || line.find("  tr-ready/") != std::string::npos;
    if (ours && line.find("/KORVAN.EXE") == std::string::npos) theirs += line + "\n";
  }
  ASSERT_GT(std::count(theirs.begin(), theirs.end(), '\n'), 40);

  struct Nudge {
    const char* way;
    int ulps;
  };
  for (const Nudge& n : {Nudge{"up", 1}, Nudge{"down", 1}, Nudge{"mixed", 1}, Nudge{"mixed", 64}}) {
    SCOPED_TRACE(std::string(n.way) + " by " + std::to_string(n.ulps));
    TempDir dir("standin-nudged");
    const fs::path count = dir.path / "nudged.txt";
    const char* preloaded = std::getenv("LD_PRELOAD");
    const std::string env = "env LD_PRELOAD='" + (preloaded ? std::string(preloaded) + ":" : "") +
                            KRV_LIBM_NUDGE + "' KRV_NUDGE_WAY=" + n.way +
                            " KRV_NUDGE_ULPS=" + std::to_string(n.ulps) + " KRV_NUDGE_COUNT='" +
                            count.string() + "' ";
    const fs::path copy = dir.path / "copy";
    fs::create_directories(copy / "game");
    for (const std::string& run :
         {std::string(KRV_STANDIN_ART_TOOL) + " '" + copy.string() + "'",
          std::string(KRV_STANDIN_SOUND_TOOL) + " '" + (copy / "game").string() + "'"}) {
      ASSERT_EQ(std::system((env + run).c_str()), 0) << run;
      // The generator did go through the moved results.
      EXPECT_GT(std::atoll(read_file(count).c_str()), 1000) << run;
    }
    std::vector<std::string> found = differences(copy, theirs);
    std::string report;
    for (const std::string& line : found) report += "  " + line + "\n";
    EXPECT_TRUE(found.empty()) << report;
  }
}
#endif

}  // namespace
