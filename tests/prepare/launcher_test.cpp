// The launcher commands in process: selection, the data folder, and the prepare steps
// around staging, renaming and the copy fallback.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <map>

#include <cstdio>
#include <sstream>

#include "prepare/copy_table.h"
#include "prepare/launcher.h"
#include "prepare/launcher_steps.h"
#include "prepare/launcher_system.h"
#include "prepare_support.h"

namespace {

// Runs the launcher's commands in process against a temporary data folder and checks exit codes,
// printed lines and the files left on disk. Hooks stand in for renaming, waiting and flushing, and
// a step hook can stop a command partway. They report through the globals here, which the fixture
// resets before each test, except the flush ones, which the tests using them set themselves. The
// interruption tests record the steps of one whole run, then repeat it with a stop at chosen steps
// and check that a second run recovers.
int g_rename_failures_left = 0;
int g_rename_calls = 0;
int g_waits = 0;

// Fails without touching the disk while failures are left, then renames for real. Calls are
// counted either way, so two planned failures and one success count as three.
int flaky_rename(const char* from, const char* to) {
  ++g_rename_calls;
  if (g_rename_failures_left > 0) {
    --g_rename_failures_left;
    return -1;
  }
  return std::rename(from, to);
}
// Only counts, so a test that goes through every rename attempt does not spend time sleeping.
void count_wait(int) { ++g_waits; }

// The step hook: counts the steps and stops the command at step number g_stop_at.
int g_steps = 0;
int g_stop_at = 0;  // 0: never stop
// Indexed by step, so PREPARE_OLD_FILE_REMOVED has to stay the highest PrepareStep value; a step
// numbered above it would write past the end.
bool g_reached[PREPARE_OLD_FILE_REMOVED + 1] = {};
std::vector<PrepareStep> g_sequence;
// Records the step before deciding, so the step that stops a command also counts as reached. The
// count is raised before the comparison: with g_stop_at 3 the first two calls return true and the
// third false. Since the count is at least 1 by then, 0 never matches.
bool stop_at_step(PrepareStep step) {
  g_reached[step] = true;
  g_sequence.push_back(step);
  return ++g_steps != g_stop_at;
}
const PrepareHooks FLAKY{flaky_rename, count_wait, stop_at_step};

// The flush hook: what the staging folder held when its files were put on the disk,
// then the system's flush, or a failure when g_flush_fails.
struct FlushSeen {
  size_t files = 0;
  bool executable_named = false;  // KORVAN.EXE already under its own name
  std::map<std::string, uintmax_t> sizes;
};
std::vector<FlushSeen> g_flushes;
bool g_flush_fails = false;
// Has to name an existing folder by the time the flush hook runs, because listing a missing one
// throws.
fs::path g_flush_folder;
// Looks at the folder before flushing anything. File sizes only include bytes already handed to
// the system, so a stream that still held buffered data would show up as too short.
bool watch_flush(FILE* const* files, size_t count) {
  FlushSeen seen;
  seen.files = count;
  seen.executable_named = fs::exists(g_flush_folder / "KORVAN.EXE");
  for (const auto& entry : fs::directory_iterator(g_flush_folder))
    seen.sizes[entry.path().filename().string()] = entry.file_size();
  g_flushes.push_back(seen);
  // A planned failure skips the system's flush altogether.
  return !g_flush_fails && launcher_flush_files(files, count);
}
const PrepareHooks WATCHED_FLUSH{flaky_rename, count_wait, stop_at_step, watch_flush};

struct CommandRun {
  int code;
  std::vector<std::string> lines;
};

struct LauncherFixture : ::testing::Test {
  // Declared first because the paths below are built from it. The folder is deleted when the
  // fixture is destroyed, after TearDown.
  TempDir root{"launcher"};
  fs::path data = root.path / "data";
  fs::path game = data / "game";
  fs::path staging = data / "game.tmp";

  void SetUp() override {
    fs::create_directories(data);
    setenv("GAMEDECK_DATA", data.c_str(), 1);
    // Has to follow setenv: the launcher would otherwise keep the data folder it remembered from
    // an earlier test.
    forget_launcher_data_folder();
    g_rename_failures_left = 0;
    g_rename_calls = 0;
    g_waits = 0;
    g_steps = 0;
    g_stop_at = 0;
    g_sequence.clear();
    for (bool& seen : g_reached) seen = false;
    // Tests that want to watch the flush replace these hooks before they call run.
    set_prepare_hooks(&FLAKY);
  }
  void TearDown() override {
    set_prepare_hooks(nullptr);
    set_launcher_output(nullptr);
    unsetenv("GAMEDECK_DATA");
    // The folder is about to be deleted, so the next test must not find it remembered.
    forget_launcher_data_folder();
    release_copy_table();
  }

  // Calls the launcher as main would, with a program name put first, and returns its exit code
  // with the lines it printed. The output goes to a temporary file that is read back after the
  // command ends.
  CommandRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "korvan");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change after this loop.
    // The program name is inserted before it for that reason.
    for (std::string& arg : args) argv.push_back(arg.data());
    FILE* out = std::tmpfile();
    set_launcher_output(out);
    int code = run_launcher_command(static_cast<int>(argv.size()), argv.data());
    // Takes the file away from the launcher before it is rewound and closed here.
    set_launcher_output(nullptr);
    std::rewind(out);
    std::string text;
    // An int holds every byte value as well as EOF, which a char could not tell apart.
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final newline adds no empty line: "a\nb\n" gives two entries.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return {code, lines};
  }

  // Compares the prepared folder with a source folder by manifest name. Files named in absent must
  // be missing; files outside the manifest are not looked at, so a test that cares about leftovers
  // checks for them itself.
  void expect_game_is(const fs::path& folder, const std::vector<std::string>& absent = {}) {
    for (std::string_view view : MANIFEST_NAMES) {
      std::string name(view);
      bool skipped = false;
      for (const std::string& a : absent) skipped = skipped || a == name;
      if (skipped) {
        EXPECT_FALSE(fs::exists(game / name)) << name;
      } else {
        EXPECT_EQ(read_bytes(game / name), read_bytes(folder / name)) << name;
      }
    }
  }
};

TEST(LauncherDataFolder, FromTheEnvironmentOrBesideTheProgram) {
  TempDir base{"base"};
  std::string base_slash = base.path.string() + "/";
  // All trailing separators go, of either kind, even when mixed as in the next case.
  EXPECT_EQ(compute_launcher_data_folder("/x/data//", ""), "/x/data");
  EXPECT_EQ(compute_launcher_data_folder("C:\\data\\/", ""), "C:\\data");
  // A longer value is cut to 1023 characters rather than refused.
  EXPECT_EQ(compute_launcher_data_folder(std::string(2000, 'd').c_str(), ""), std::string(1023, 'd'));
  EXPECT_EQ(compute_launcher_data_folder("", base_slash.c_str()), "") << "no recompdata yet";
  fs::create_directories(base.path / "recompdata");
  EXPECT_EQ(compute_launcher_data_folder(nullptr, base_slash.c_str()), (base.path / "recompdata").string());
  EXPECT_EQ(compute_launcher_data_folder("/env", base_slash.c_str()), "/env") << "the environment wins";
  // A plain file named recompdata does not count; only a folder does.
  write_bytes(base.path / "other" / "recompdata", text_bytes("a file, not a folder"));
  EXPECT_EQ(compute_launcher_data_folder("", (base.path / "other/").c_str()), "");
}

TEST_F(LauncherFixture, CommandSelection) {
  // A code of -1 means that the arguments select no launcher command.
  EXPECT_EQ(run({}).code, -1);
  EXPECT_EQ(run({"--pencere", "--game=" + STANDIN_GAME.string()}).code, -1);
  EXPECT_EQ(run({"--Identify"}).code, -1) << "words are case-sensitive";

  // Identifying wins over preparing although --prepare comes first.
  CommandRun both = run({"--prepare", "--game=" + STANDIN_GAME.string(), "--identify"});
  EXPECT_EQ(both.code, 0);
  EXPECT_EQ(both.lines, std::vector<std::string>{"identified game Korvan 1.09"});
  EXPECT_FALSE(fs::exists(game)) << "identify never prepares";

  // The first --game= path decides, even when it leads nowhere and a later one would work.
  CommandRun first_path = run({"--identify", "--game=/nowhere", "--game=" + STANDIN_GAME.string()});
  EXPECT_EQ(first_path.code, 3);
  EXPECT_EQ(first_path.lines, std::vector<std::string>{
                                  "wrong-input game Choose your Korvan folder, its .zip, or korvan19.exe."});

  CommandRun bare = run({"--identify", "--game", STANDIN_GAME.string()});
  EXPECT_EQ(bare.code, 3) << "a bare --game and a plain word are no path";
}

TEST_F(LauncherFixture, PrepareWritesTheGameFolderWithProgress) {
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"TALLY.DAT"});
  CommandRun got = run({"--prepare", "--game=" + copy.string()});
  ASSERT_EQ(got.code, 0);
  // Two opening lines, one for each of the 47 files present, and the closing one make 50.
  ASSERT_EQ(got.lines.size(), 2u + 47u + 1u);
  EXPECT_EQ(got.lines[0], "progress 0.05 Reading your copy");
  EXPECT_EQ(got.lines[1], "progress 0.50 Korvan 1.09");
  EXPECT_EQ(got.lines[2], "progress 0.51 KORVAN.EXE");
  // The values fit 0.50 plus 0.45 times the position over 48 manifest entries. Position 46 gives
  // 0.93 and position 48 gives 0.95; the absent file takes position 47 and prints no line.
  EXPECT_EQ(got.lines[47], "progress 0.93 SND26.WAV");
  EXPECT_EQ(got.lines[48], "progress 0.95 NOTES.TXT") << "the absent TALLY.DAT still advances the count";
  EXPECT_EQ(got.lines[49], "progress 1.00 Ready");
  expect_game_is(copy, {"TALLY.DAT"});
  EXPECT_FALSE(fs::exists(staging));
  // With no earlier game folder to move aside, putting the staging folder in place is the only
  // rename.
  EXPECT_EQ(g_rename_calls, 1);
}

TEST_F(LauncherFixture, PrepareReplacesAnOlderGameFolder) {
  write_bytes(game / "TALLY.DAT", text_bytes("old scores"));
  write_bytes(game / "KORVAN.EXE", text_bytes("old"));
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_ZIP.string()}).code, 0);
  expect_game_is(STANDIN_GAME);
}

TEST_F(LauncherFixture, StaleStagingFilesNeverReachTheGameFolder) {
  // An interrupted earlier run left a half-written optional file behind.
  write_bytes(staging / "NOTES.TXT", text_bytes("half"));
  // The copy has its own KORVAN.EXE to overwrite this one, but no NOTES.TXT. Only clearing the
  // staging folder first can keep the stale notes out.
  write_bytes(staging / "KORVAN.EXE", text_bytes("half"));
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"NOTES.TXT"});
  ASSERT_EQ(run({"--prepare", "--game=" + copy.string()}).code, 0);
  expect_game_is(copy, {"NOTES.TXT"});
}

TEST_F(LauncherFixture, ARenameThatSucceedsOnTheFortiethAttempt) {
  // Leaves just the last allowed attempt to succeed. With 40 attempts that is 39 failures, each
  // followed by a wait, and no wait after the success.
  g_rename_failures_left = PREPARE_RENAME_ATTEMPTS - 1;
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_INSTALLER.string()}).code, 0);
  EXPECT_EQ(g_rename_calls, PREPARE_RENAME_ATTEMPTS);
  EXPECT_EQ(g_waits, PREPARE_RENAME_ATTEMPTS - 1);
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
}

TEST_F(LauncherFixture, RenamesThatKeepFailingFallBackToCopying) {
  // Far more failures than attempts, so no rename of the run can succeed.
  g_rename_failures_left = 1000;
  CommandRun got = run({"--prepare", "--game=" + STANDIN_GAME.string()});
  ASSERT_EQ(got.code, 0);
  EXPECT_EQ(got.lines.back(), "progress 1.00 Ready");
  EXPECT_EQ(g_rename_calls, PREPARE_RENAME_ATTEMPTS);
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
  // Each file left must have a manifest name, which also rules out a ".part" file forgotten by the
  // copying.
  for (const auto& entry : fs::directory_iterator(game)) {
    EXPECT_GE(manifest_index(entry.path().filename().string()), 0) << "left behind: " << entry.path();
  }
}

TEST_F(LauncherFixture, UnwritableStagingExitsFour) {
  // A plain file under the staging name keeps the folder from being created, so the run fails
  // before it reaches the game folder.
  write_bytes(staging, text_bytes("a file where the staging folder goes"));
  write_bytes(game / "KORVAN.EXE", read_bytes(STANDIN_GAME / "KORVAN.EXE"));
  CommandRun got = run({"--prepare", "--game=" + STANDIN_GAME.string()});
  EXPECT_EQ(got.code, 4);
  EXPECT_EQ(got.lines.back(), "Could not write to " + staging.string());
  EXPECT_EQ(read_bytes(game / "KORVAN.EXE"), read_bytes(STANDIN_GAME / "KORVAN.EXE"))
      << "the game folder is untouched";
}

// Every staged file is written whole and put on the disk in one flush before the
// executable gets its name, which is what makes the folder count as whole.
TEST_F(LauncherFixture, EveryStagedFileIsOnTheDiskBeforeTheFolderCountsAsWhole) {
  // SetUp leaves the flush globals alone, so records from an earlier test have to be dropped here.
  g_flushes.clear();
  g_flush_fails = false;
  g_flush_folder = staging;
  set_prepare_hooks(&WATCHED_FLUSH);
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"TALLY.DAT"});
  ASSERT_EQ(run({"--prepare", "--game=" + copy.string()}).code, 0);
  ASSERT_EQ(g_flushes.size(), 1u);
  const FlushSeen& seen = g_flushes[0];
  EXPECT_EQ(seen.files, static_cast<size_t>(MANIFEST_COUNT - 1));
  EXPECT_FALSE(seen.executable_named);
  EXPECT_EQ(seen.sizes.count("TALLY.DAT"), 0u);
  for (std::string_view view : MANIFEST_NAMES) {
    const std::string name(view);
    if (name == "TALLY.DAT") continue;
    // The executable is staged under a ".part" name and renamed after the flush. An interruption
    // before that leaves no KORVAN.EXE, so the staging folder cannot pass for a whole one.
    const std::string staged = name == "KORVAN.EXE" ? "KORVAN.EXE.part" : name;
    ASSERT_EQ(seen.sizes.count(staged), 1u) << staged;
    EXPECT_EQ(seen.sizes.at(staged), fs::file_size(copy / name)) << staged << " was not whole when flushed";
  }
  expect_game_is(copy, {"TALLY.DAT"});
}

// A flush that fails keeps the old game folder and leaves no staged file that could be
// taken for part of a whole copy.
TEST_F(LauncherFixture, AFailedFlushKeepsTheOldGameFolderAndNoStagedFile) {
  // Still runs with the plain hooks, which gives the second run an old folder to keep.
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_GAME.string()}).code, 0);
  g_flushes.clear();
  g_flush_fails = true;
  g_flush_folder = staging;
  set_prepare_hooks(&WATCHED_FLUSH);
  CommandRun got = run({"--prepare", "--game=" + STANDIN_ZIP.string()});
  // Cleared at once because SetUp does not reset it.
  g_flush_fails = false;
  EXPECT_EQ(got.code, 4);
  EXPECT_EQ(g_flushes.size(), 1u);
  EXPECT_EQ(got.lines.back(), "Could not write to " + staging.string());
  expect_game_is(STANDIN_GAME);
  // The staging folder itself may stay, as long as nothing is in it.
  if (fs::exists(staging)) {
    for (const auto& entry : fs::directory_iterator(staging))
      ADD_FAILURE() << "left in the staging folder: " << entry.path();
  }
}

// The system's flush of several files: true once they are on the disk, false for a
// stream with no file behind it (the per-file path then fails as well).
TEST(LauncherFlushFiles, ReportsWhetherEveryFileReachedTheDisk) {
  TempDir folder{"flush"};
  std::vector<FILE*> files;
  for (int i = 0; i < 3; ++i) {
    FILE* file = std::fopen((folder.path / ("f" + std::to_string(i))).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("bytes", file), 0);
    // Moves the bytes from the stream's buffer to the system, so that only the write to the disk
    // is left to the flush.
    ASSERT_EQ(std::fflush(file), 0);
    files.push_back(file);
  }
  EXPECT_TRUE(launcher_flush_files(files.data(), files.size()));
  // An empty list counts as success and its null pointer is accepted.
  EXPECT_TRUE(launcher_flush_files(nullptr, 0));
  char buffer[16];
  // A memory stream has no file descriptor, so there is nothing the system could flush.
  FILE* memory = fmemopen(buffer, sizeof buffer, "w");
  ASSERT_NE(memory, nullptr);
  EXPECT_FALSE(launcher_flush_files(&memory, 1)) << "a stream without a file";
  // Put first, so that good files after it would hide the failure if only the last result counted.
  files.insert(files.begin(), memory);
  EXPECT_FALSE(launcher_flush_files(files.data(), files.size())) << "one of several without a file";
  // This closes the memory stream too, since it was inserted into the list, and buffer is still
  // alive at this point.
  for (FILE* file : files) std::fclose(file);
}

TEST_F(LauncherFixture, WrongInputExitsThreeAndLeavesTheGameFolder) {
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"SND26.WAV"});
  write_bytes(game / "KORVAN.EXE", text_bytes("kept"));
  // Naming the executable stands for the folder around it, which is why the file missing beside it
  // is noticed.
  CommandRun got = run({"--prepare", "--game=" + (copy / "KORVAN.EXE").string()});
  EXPECT_EQ(got.code, 3);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"progress 0.05 Reading your copy",
                                                 "wrong-input game Your copy is missing SND26.WAV."}));
  EXPECT_EQ(read_bytes(game / "KORVAN.EXE"), text_bytes("kept"));
  // The copy is checked before any staging begins, so a refused one leaves no folder behind.
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(LauncherFixture, PrepareWithoutAPathChecksOnlyTheExecutable) {
  CommandRun none = run({"--prepare"});
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(none.lines, std::vector<std::string>{
                            "wrong-input game Choose your Korvan folder, its .zip, or korvan19.exe."});
  fs::create_directories(game);
  // Release 1.07 alone, without any other game file, is enough to count as built.
  fs::copy_file(STANDIN_107, game / "KORVAN.EXE");
  CommandRun built = run({"--prepare", "--game"});
  EXPECT_EQ(built.code, 0);
  EXPECT_EQ(built.lines, std::vector<std::string>{"progress 1.00 Already built"});
  // Has the size of the 1.09 executable but one changed byte, so it is not taken for a release.
  write_bytes(game / "KORVAN.EXE", foreign_executable());
  EXPECT_EQ(run({"--prepare"}).code, 3);
}

// Which whole set of game files `folder` holds: 0 none (no KORVAN.EXE), 1 the first
// set, 2 the second; -1 when it holds a KORVAN.EXE beside anything else.
int whole_set_in(const fs::path& folder, const fs::path& first, const fs::path& second) {
  if (!fs::exists(folder / "KORVAN.EXE")) return 0;
  int which = 1;
  for (const fs::path& set : {first, second}) {
    bool same = true;
    for (std::string_view view : MANIFEST_NAMES) {
      std::string name(view);
      // A file has to be present in both or missing from both, and equal when present. The order
      // of the tests keeps absent files from being read. Files outside the manifest are ignored,
      // so a player's own file does not turn a whole set into -1.
      same = same && fs::exists(set / name) == fs::exists(folder / name) &&
             (!fs::exists(set / name) || read_bytes(set / name) == read_bytes(folder / name));
    }
    // The first match wins, so callers that pass the same set twice get 1 for a whole folder.
    if (same) return which;
    ++which;
  }
  return -1;
}

TEST_F(LauncherFixture, ADataFolderThatDoesNotExistYetIsMadeWithItsParents) {
  fs::path deep = root.path / "not" / "yet" / "there";
  setenv("GAMEDECK_DATA", deep.c_str(), 1);
  // SetUp already pointed the launcher at another folder, so the new value needs a second forget.
  forget_launcher_data_folder();
  CommandRun got = run({"--prepare", "--game=" + STANDIN_ZIP.string()});
  ASSERT_EQ(got.code, 0);
  EXPECT_EQ(got.lines.back(), "progress 1.00 Ready");
  EXPECT_EQ(whole_set_in(deep / "game", STANDIN_GAME, STANDIN_GAME), 1);
}

TEST_F(LauncherFixture, ThePlayersOwnFilesOutliveTheSwap) {
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_GAME.string()}).code, 0);
  write_bytes(game / "keep.txt", text_bytes("mine"));
  fs::create_directories(game / "saves");
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_INSTALLER.string()}).code, 0);
  EXPECT_EQ(read_bytes(game / "keep.txt"), text_bytes("mine"));
  EXPECT_TRUE(fs::is_directory(game / "saves"));
  EXPECT_FALSE(fs::exists(data / "game.old"));
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
}

// Every file of a folder with its bytes, so that a folder can be shown untouched.
std::map<std::string, Bytes> folder_contents(const fs::path& folder) {
  std::map<std::string, Bytes> contents;
  // Lists one level only and reads each entry as a file, so it suits folders without subfolders.
  for (const auto& entry : fs::directory_iterator(folder))
    contents[entry.path().filename()] = read_bytes(entry);
  return contents;
}

// A symbolic link in place of one of the launcher's folders, to a folder of the
// player's that holds a whole game set and a file of their own: --prepare (with a copy,
// and without one) leaves that folder as it was and the link gone or replaced.
TEST_F(LauncherFixture, ALinkedFolderIsNeverEmptiedThroughTheLink) {
  const fs::path outside = root.path / "outside";
  copy_game_folder(outside);
  write_bytes(outside / "keep.txt", text_bytes("mine"));
  const std::map<std::string, Bytes> before = folder_contents(outside);
  for (const char* name : {"game", "game.tmp", "game.old"}) {
    for (const bool with_copy : {true, false}) {
      SCOPED_TRACE(std::string(name) + (with_copy ? " with a copy" : " without one"));
      // Gives each of the six combinations a fresh start. A link left by the previous round is
      // removed as a link; its target is not followed.
      fs::remove_all(data);
      fs::create_directories(data);
      // When another folder is the link, a real game folder has to exist for the run without a
      // copy to succeed. When game itself is the link, the set behind it serves.
      if (std::string(name) != "game") copy_game_folder(game);
      fs::create_directory_symlink(outside, data / name);
      if (with_copy) {
        ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_INSTALLER.string()}).code, 0);
        EXPECT_FALSE(fs::is_symlink(game));
        EXPECT_EQ(whole_set_in(game, STANDIN_GAME, STANDIN_GAME), 1);
      } else {
        EXPECT_EQ(run({"--prepare"}).code, 0);
      }
      EXPECT_EQ(folder_contents(outside), before);
      // The game link is not checked here because a run without a copy may leave it in place.
      for (const char* ours : {"game.tmp", "game.old"}) EXPECT_FALSE(fs::is_symlink(data / ours)) << ours;
    }
  }
}

// A recovering --prepare (no copy given) clears what an interrupted run half staged.
TEST_F(LauncherFixture, ARecoveringPrepareRemovesAPartialStagingFolder) {
  copy_game_folder(game);
  // The executable has only its ".part" name here, so this staging folder does not count as whole
  // and is dropped instead of moved into place.
  write_bytes(staging / "TUNE1.MDS", text_bytes("half"));
  write_bytes(staging / "KORVAN.EXE.part", text_bytes("half"));
  EXPECT_EQ(run({"--prepare"}).code, 0);
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
}

TEST_F(LauncherFixture, AFailedCopyFallbackLeavesNoExecutableBesideAnIncompleteSet) {
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_GAME.string()}).code, 0);
  // Enough for this run and the next one, so both find every rename failing.
  g_rename_failures_left = 1000000;
  write_bytes(game / "keep.txt", text_bytes("mine"));
  // A folder under the temporary name cannot be opened for writing, which makes the copying fail
  // partway with the system's "Is a directory" error.
  fs::create_directories(game / "SND01.WAV.part");  // the copy of SND01.WAV fails
  CommandRun got = run({"--prepare", "--game=" + STANDIN_ZIP.string()});
  EXPECT_EQ(got.code, 4);
  EXPECT_EQ(got.lines.back(), "Could not write to " + game.string() + " (Is a directory)");
  // The old executable must be gone before other files are replaced. If it stayed, the mixed
  // folder would count as built.
  EXPECT_FALSE(fs::exists(game / "KORVAN.EXE"));
  EXPECT_EQ(whole_set_in(staging, STANDIN_GAME, STANDIN_GAME), 1) << "the staged copy stays whole";

  // Still no rename: nothing counts as built.
  CommandRun again = run({"--prepare"});
  EXPECT_EQ(again.code, 3);
  EXPECT_EQ(again.lines, std::vector<std::string>{
                             "wrong-input game Choose your Korvan folder, its .zip, or korvan19.exe."});
  EXPECT_FALSE(fs::exists(game / "KORVAN.EXE"));

  // Once renames work again the staged copy becomes the game folder.
  g_rename_failures_left = 0;
  CommandRun recovered = run({"--prepare"});
  EXPECT_EQ(recovered.code, 0);
  EXPECT_EQ(recovered.lines, std::vector<std::string>{"progress 1.00 Already built"});
  expect_game_is(STANDIN_GAME);
  EXPECT_EQ(read_bytes(game / "keep.txt"), text_bytes("mine"));
  EXPECT_FALSE(fs::exists(staging));
}

struct InterruptCase {
  const char* label;
  bool old_game;      // a game folder was prepared before
  bool renames_fail;  // every folder rename fails, so the copy fallback runs
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// case.
void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.label; }

struct InterruptedPrepare : LauncherFixture, ::testing::WithParamInterface<InterruptCase> {
  fs::path old_copy = root.path / "old";

  // The old copy is release 1.07 with its own notes; the new one the stand-in 1.09.
  void SetUp() override {
    LauncherFixture::SetUp();
    copy_game_folder(old_copy);
    fs::copy_file(STANDIN_107, old_copy / "KORVAN.EXE", fs::copy_options::overwrite_existing);
    // The two sets differ in the executable and in the notes, so whole_set_in can tell them apart
    // and reports a mix, such as the new executable with the old notes, as -1.
    write_bytes(old_copy / "NOTES.TXT", text_bytes("old notes"));
  }

  // Puts the disk and the counters back to the state before a first run and arms the stop. A
  // stop_at of 0 lets the run finish.
  void start(int stop_at) {
    fs::remove_all(data);
    fs::create_directories(data);
    if (GetParam().old_game) fs::copy(old_copy, game);
    g_rename_failures_left = GetParam().renames_fail ? 1000000 : 0;
    g_steps = 0;
    g_stop_at = stop_at;
    g_sequence.clear();
    for (bool& seen : g_reached) seen = false;
  }
};

// Every step of a whole run is a place to stop; each run of equal steps is tried at its
// first, second and last one, which are the states that differ.
std::vector<int> stop_points(const std::vector<PrepareStep>& sequence) {
  std::vector<int> points;
  for (size_t i = 0; i < sequence.size(); ++i) {
    bool first = i == 0 || sequence[i - 1] != sequence[i];
    // The check for i == 1 comes first so that sequence[i - 2] is not read before the start.
    bool second = i >= 1 && sequence[i - 1] == sequence[i] && (i == 1 || sequence[i - 2] != sequence[i]);
    bool last = i + 1 == sequence.size() || sequence[i + 1] != sequence[i];
    // Stops are numbered from 1, since 0 means no stop. For the steps A A A A B the result is 1,
    // 2, 4 and 5; the third A is left out as it repeats the state of the second.
    if (first || second || last) points.push_back(static_cast<int>(i) + 1);
  }
  return points;
}

TEST_P(InterruptedPrepare, LeavesAWholeOrRecoverableGameFolderAtEveryStep) {
  const InterruptCase& c = GetParam();
  start(0);
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_GAME.string()}).code, 0);
  // Copied because start clears g_sequence before each interrupted run.
  const std::vector<PrepareStep> sequence = g_sequence;
  // Guards the loop below: if the step hook were not called, there would be no stop points and
  // nothing would be tested.
  ASSERT_GT(sequence.size(), size_t{MANIFEST_COUNT});
  EXPECT_EQ(whole_set_in(game, old_copy, STANDIN_GAME), 2);

  for (int stop : stop_points(sequence)) {
    start(stop);
    // The exit code of the stopped run is left unchecked; what counts is the state it leaves.
    run({"--prepare", "--game=" + STANDIN_GAME.string()});
    std::string at = std::string(c.label) + ", stopped after step " + std::to_string(stop) + " of " +
                     std::to_string(sequence.size());
    // Whatever the moment, a KORVAN.EXE in the game folder stands beside its whole set.
    int now = whole_set_in(game, old_copy, STANDIN_GAME);
    EXPECT_GE(now, 0) << at;

    // The next run finds a whole folder: the old one, or the new one once it was staged.
    g_stop_at = 0;
    g_rename_failures_left = 0;
    CommandRun after = run({"--prepare"});
    int recovered = whole_set_in(game, old_copy, STANDIN_GAME);
    bool staged = g_reached[PREPARE_STAGING_COMPLETE];
    // True once the old set can no longer be the result: the new folder is in place, the copying
    // has finished, or the copying has begun to remove old files. A removed old file counts only
    // with failing renames and a complete staging folder.
    bool old_touched = g_reached[PREPARE_NEW_FOLDER_IN_PLACE] || g_reached[PREPARE_FALLBACK_COPIED] ||
                       (staged && c.renames_fail && g_reached[PREPARE_OLD_FILE_REMOVED]);
    // With neither an old folder nor a complete staged one, there is nothing to recover and the
    // player is asked for a copy again.
    if (!c.old_game && !staged) {
      EXPECT_EQ(after.code, 3) << at;
      EXPECT_EQ(recovered, 0) << at;
      continue;
    }
    EXPECT_EQ(after.code, 0) << at;
    EXPECT_EQ(after.lines, std::vector<std::string>{"progress 1.00 Already built"}) << at;
    if (!staged) {
      EXPECT_EQ(recovered, 1) << at << ": the old folder, untouched";
    } else if (!c.old_game || old_touched) {
      EXPECT_EQ(recovered, 2) << at << ": the new folder";
    } else {
      // Staging was complete but the old set still stood, so either whole set is a valid result.
      EXPECT_TRUE(recovered == 1 || recovered == 2) << at << ": " << recovered;
    }
    EXPECT_FALSE(fs::exists(data / "game.old")) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedPrepare,
                         ::testing::Values(InterruptCase{"first prepare", false, false},
                                           InterruptCase{"replacing a game folder", true, false},
                                           InterruptCase{"first prepare, copy fallback", false, true},
                                           InterruptCase{"replacing a game folder, copy fallback", true,
                                                         true}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                           // Gives First, Replacing, FirstByCopying and ReplacingByCopying. Test
                           // names must be unique and made of letters, digits and underscores, so
                           // the labels with their spaces cannot serve.
                           return std::string(info.param.old_game ? "Replacing" : "First") +
                                  (info.param.renames_fail ? "ByCopying" : "");
                         });

}  // namespace
