// Copy identification on folders, zips, the installer and single files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "prepare/archive.h"
#include "prepare/copy_identify.h"
#include "prepare/copy_table.h"
#include "prepare_support.h"

namespace {

// Runs copy identification on real paths and checks its three outputs together: the result code,
// the message for the player and the files left in the shared copy table. The tests build a
// folder, zip or installer under a temporary root, often with one thing wrong, and call identify
// on it. The table stays filled after the call so a test can inspect it, and the fixture releases
// it afterwards. These texts are compared whole, so a change of wording in the program must be
// made here too.
const std::string NOT_FOUND =
    "No Korvan 1.07 or 1.09 found there. Choose the game folder, its .zip, or korvan19.exe.";
const std::string UNSUPPORTED = "This KORVAN.EXE is not a supported version (1.07 or 1.09 needed).";
const std::string CHOOSE = "Choose your Korvan folder, its .zip, or korvan19.exe.";

struct Identified {
  int result;
  std::string message;
};

// The table is shared by the whole process, so TearDown empties it and no test sees files gathered
// by the one before.
struct IdentifyFixture : ::testing::Test {
  TempDir root{"identify"};
  void TearDown() override { release_copy_table(); }
  static Identified identify(const fs::path& path) {
    // Filled beforehand so that a call that writes no message shows up as "untouched" in the
    // comparison.
    char message[256] = "untouched";
    int result = identify_copy(path.string().c_str(), message, sizeof message);
    return {result, message};
  }
  // The name must be one of the manifest's: an unknown name gives index -1, which is used here
  // unchecked.
  static bool has(std::string_view name) { return copy_table()[manifest_index(name)].present; }
};

TEST_F(IdentifyFixture, EveryFormOfTheStandInCopyIsKorvan109) {
  for (const fs::path& path : {STANDIN_GAME, STANDIN_ZIP, STANDIN_INSTALLER, STANDIN_GAME / "KORVAN.EXE"}) {
    Identified got = identify(path);
    EXPECT_EQ(got.result, 0) << path;
    EXPECT_EQ(got.message, "Korvan 1.09") << path;
    for (std::string_view name : MANIFEST_NAMES) {
      // Compares contents, not just presence, so each form must unpack to the same bytes as the
      // plain folder, optional files included.
      EXPECT_EQ(copy_table()[manifest_index(name)].data, read_bytes(STANDIN_GAME / std::string(name)))
          << path << " " << name;
    }
  }
}

TEST_F(IdentifyFixture, Release107Folder) {
  fs::path game = root.path / "old";
  copy_game_folder(game);
  // Only the executable changes, so the release in the message must come from it and not from the
  // other files.
  fs::copy_file(STANDIN_107, game / "KORVAN.EXE", fs::copy_options::overwrite_existing);
  EXPECT_EQ(identify(game).message, "Korvan 1.07");
  EXPECT_EQ(copy_table()[0].data, read_bytes(STANDIN_107));
}

TEST_F(IdentifyFixture, MissingFilesAreNamedAsTheManifestWritesThem) {
  fs::path game = root.path / "game";
  // Leaves out two required files and two optional ones; only the required ones may turn up in a
  // message.
  copy_game_folder(game, {"SND26.WAV", "TUNE3.MDS", "TALLY.DAT", "NOTES.TXT"});
  fs::rename(game / "SND01.WAV", game / "snd01.wav");
  Identified got = identify(game / "KORVAN.EXE");
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.message, "Your copy is missing TUNE3.MDS.") << "lowest missing index first";
  // A failed identification still leaves the files it did find in the table, here one whose name
  // on disk is in lower case.
  EXPECT_TRUE(has("SND01.WAV"));

  fs::copy_file(STANDIN_GAME / "TUNE3.MDS", game / "TUNE3.MDS");
  // One missing file is named at a time: with TUNE3.MDS back, the next gap is SND26.WAV.
  EXPECT_EQ(identify(game / "KORVAN.EXE").message, "Your copy is missing SND26.WAV.");

  fs::copy_file(STANDIN_GAME / "SND26.WAV", game / "SND26.WAV");
  Identified complete = identify(game / "KORVAN.EXE");
  EXPECT_EQ(complete.result, 0) << "the optional files are never reported";
  EXPECT_FALSE(has("TALLY.DAT"));
}

TEST_F(IdentifyFixture, AWrongReleaseExecutableIsNotACopy) {
  fs::path game = root.path / "game";
  copy_game_folder(game);
  write_bytes(game / "KORVAN.EXE", foreign_executable());
  for (const fs::path& path : {game, game / "KORVAN.EXE"}) {
    Identified got = identify(path);
    EXPECT_EQ(got.result, -1) << path;
    EXPECT_EQ(got.message, NOT_FOUND) << path << ": the executable was never stored";
  }
  // In a zip the executable is stored first, so the verdict names it.
  std::vector<ZipItem> items = game_items("K/");
  // Relies on game_items listing the executable first.
  items[0].data = foreign_executable();
  Bytes zip = build_zip(items);
  write_bytes(root.path / "copy.zip", zip);
  EXPECT_EQ(identify(root.path / "copy.zip").message, UNSUPPORTED);
}

TEST_F(IdentifyFixture, SearchesThreeLevelsBelowTheChosenFolderAndNoDeeper) {
  fs::path three = root.path / "a" / "b" / "c";
  copy_game_folder(three);
  // The game lies at a/b/c: three levels below the root, and two below "a".
  EXPECT_EQ(identify(root.path).message, "Korvan 1.09");
  EXPECT_EQ(identify(root.path / "a").message, "Korvan 1.09");

  fs::rename(root.path / "a", root.path / "deep");
  fs::create_directories(root.path / "top");
  // The same tree now sits at top/a/b/c, four levels below the root and one too deep to be found.
  fs::rename(root.path / "deep", root.path / "top" / "a");
  Identified four = identify(root.path);
  EXPECT_EQ(four.result, -1);
  EXPECT_EQ(four.message, NOT_FOUND);
}

TEST_F(IdentifyFixture, GathersOnlyTheFolderOfTheExecutable) {
  fs::path game = root.path / "game";
  copy_game_folder(game, {"NOTES.TXT"});
  // NOTES.TXT is optional, so the copy is complete without it; this one lies a folder lower and
  // must not be picked up in its place.
  write_bytes(game / "extra" / "NOTES.TXT", text_bytes("not beside the executable"));
  write_bytes(game / "README.TXT", text_bytes("not in the manifest"));
  EXPECT_EQ(identify(game).result, 0);
  EXPECT_FALSE(has("NOTES.TXT"));
}

TEST_F(IdentifyFixture, AnUnsupportedExecutableBesideASupportedOneDoesNotHide) {
  // Two names differing only in case: whichever passes the check is taken.
  fs::path game = root.path / "game";
  copy_game_folder(game);
  // Needs a file system that tells case apart; elsewhere this write would replace the good
  // executable.
  write_bytes(game / "korvan.exe", foreign_executable());
  Identified got = identify(game);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.message, "Korvan 1.09");
}

TEST_F(IdentifyFixture, PipesNamedLikeGameFilesDoNotStallTheSearch) {
  fs::path game = root.path / "game";
  fs::create_directories(game);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // search that opened it would hang the test.
  ASSERT_EQ(::mkfifo((game / "KORVAN.EXE").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((game / "korvan19.exe").c_str(), 0600), 0);
  EXPECT_EQ(identify(game).message, NOT_FOUND);
  // Chosen directly, the pipe is reported by name; met during a folder search, it is only passed
  // over.
  EXPECT_EQ(identify(game / "KORVAN.EXE").message, "Can't read KORVAN.EXE.");
}

TEST_F(IdentifyFixture, AFolderHoldingOnlyTheInstaller) {
  fs::copy_file(STANDIN_INSTALLER, root.path / "korvan19.exe");
  EXPECT_EQ(identify(root.path).message, "Korvan 1.09");

  Bytes flipped = read_bytes(STANDIN_INSTALLER);
  // Flips one bit a third of the way in, so the size and the file name still look right.
  flipped[flipped.size() / 3] ^= 0x80;
  write_bytes(root.path / "korvan19.exe", flipped);
  Identified got = identify(root.path);
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.message, NOT_FOUND);
  // Nothing unpacked from the damaged installer may stay behind in the table.
  for (const CopyFile& file : copy_table()) EXPECT_FALSE(file.present) << file.name;
}

TEST_F(IdentifyFixture, PathsThatAreNoCopy) {
  write_bytes(root.path / "notes.txt", text_bytes("just text"));
  // Four bytes are only the signature of a zip entry, far short of the 22 bytes the closing
  // directory record needs.
  write_bytes(root.path / "tiny.zip", text_bytes("PK\x03\x04"));
  write_bytes(root.path / "broken.zip", text_bytes("PK\x03\x04 and no directory"));
  fs::create_directories(root.path / "empty");
  ASSERT_EQ(::mkfifo((root.path / "pipe.zip").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {root.path / "missing", CHOOSE},     {root.path / "notes.txt", NOT_FOUND},
      {root.path / "tiny.zip", NOT_FOUND}, {root.path / "broken.zip", NOT_FOUND},
      {root.path / "empty", NOT_FOUND},    {root.path / "pipe.zip", "Can't read pipe.zip."},
  };
  for (const auto& [path, message] : cases) {
    Identified got = identify(path);
    EXPECT_EQ(got.result, -1) << path;
    EXPECT_EQ(got.message, message) << path;
  }
  char message[256];
  // A null path gets the same answer as a path that does not exist.
  EXPECT_EQ(identify_copy(nullptr, message, sizeof message), -1);
  EXPECT_EQ(std::string(message), CHOOSE);
}

TEST_F(IdentifyFixture, AZipThatWouldUnpackPastTheBudgetIsNoCopy) {
  // Five members that each claim the per-entry maximum come before a whole copy.
  std::vector<ZipItem> items;
  // Starts at 1 because index 0 is the executable, which comes only with the whole copy below.
  for (int i = 1; i <= 5; ++i) {
    ZipItem claim{"K/" + std::string(MANIFEST_NAMES[static_cast<size_t>(i)]), text_bytes("tiny"), 8};
    // The member really holds four bytes; only the size it claims is huge, so the claims alone
    // must use up the budget.
    claim.forced_uncompressed = static_cast<int64_t>(ZIP_ENTRY_LIMIT);
    items.push_back(claim);
  }
  for (ZipItem& item : game_items("K/")) items.push_back(item);
  write_bytes(root.path / "bomb.zip", build_zip(items));
  Identified got = identify(root.path / "bomb.zip");
  EXPECT_EQ(got.result, -1);
  EXPECT_EQ(got.message, NOT_FOUND);
}

TEST_F(IdentifyFixture, ANewIdentificationStartsFromAnEmptyTable) {
  ASSERT_EQ(identify(STANDIN_GAME).result, 0);
  fs::path game = root.path / "game";
  copy_game_folder(game, {"SND05.WAV", "NOTES.TXT"});
  // Had the first run's SND05.WAV stayed in the table, it would have filled this gap and the copy
  // would have passed.
  EXPECT_EQ(identify(game).message, "Your copy is missing SND05.WAV.");
  EXPECT_FALSE(has("NOTES.TXT"));
}

TEST_F(IdentifyFixture, TheMessageIsCutToItsCapacity) {
  char message[8];
  EXPECT_EQ(identify_copy(STANDIN_GAME.string().c_str(), message, sizeof message), 0);
  // Eight bytes hold seven characters and the terminator; the cut does not turn success into
  // failure.
  EXPECT_STREQ(message, "Korvan ");
}

}  // namespace
