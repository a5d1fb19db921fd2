// The launcher commands in process: selection, the data folder, and the prepare steps
// around staging, renaming and the copy fallback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <sstream>

#include "prepare/copy_table.h"
#include "prepare/launcher.h"
#include "prepare/launcher_steps.h"
#include "prepare_support.h"

namespace {

int g_rename_failures_left = 0;
int g_rename_calls = 0;
int g_waits = 0;

int flaky_rename(const char* from, const char* to) {
  ++g_rename_calls;
  if (g_rename_failures_left > 0) {
    --g_rename_failures_left;
    return -1;
  }
  return std::rename(from, to);
}
void count_wait(int) { ++g_waits; }
const PrepareHooks FLAKY{flaky_rename, count_wait};

struct CommandRun {
  int code;
  std::vector<std::string> lines;
};

struct LauncherFixture : ::testing::Test {
  TempDir root{"launcher"};
  fs::path data = root.path / "data";
  fs::path game = data / "game";
  fs::path staging = data / "game.tmp";

  void SetUp() override {
    fs::create_directories(data);
    setenv("GAMEDECK_DATA", data.c_str(), 1);
    forget_launcher_data_folder();
    g_rename_failures_left = 0;
    g_rename_calls = 0;
    g_waits = 0;
    set_prepare_hooks(&FLAKY);
  }
  void TearDown() override {
    set_prepare_hooks(nullptr);
    set_launcher_output(nullptr);
    unsetenv("GAMEDECK_DATA");
    forget_launcher_data_folder();
  }

  CommandRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "korvan");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    FILE* out = std::tmpfile();
    set_launcher_output(out);
    int code = run_launcher_command(static_cast<int>(argv.size()), argv.data());
    set_launcher_output(nullptr);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return {code, lines};
  }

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
  EXPECT_EQ(compute_launcher_data_folder("/x/data//", ""), "/x/data");
  EXPECT_EQ(compute_launcher_data_folder("C:\\data\\/", ""), "C:\\data");
  EXPECT_EQ(compute_launcher_data_folder(std::string(2000, 'd').c_str(), ""), std::string(1023, 'd'));
  EXPECT_EQ(compute_launcher_data_folder("", base_slash.c_str()), "") << "no recompdata yet";
  fs::create_directories(base.path / "recompdata");
  EXPECT_EQ(compute_launcher_data_folder(nullptr, base_slash.c_str()), (base.path / "recompdata").string());
  EXPECT_EQ(compute_launcher_data_folder("/env", base_slash.c_str()), "/env") << "the environment wins";
  write_bytes(base.path / "other" / "recompdata", text_bytes("a file, not a folder"));
  EXPECT_EQ(compute_launcher_data_folder("", (base.path / "other/").c_str()), "");
}

TEST_F(LauncherFixture, CommandSelection) {
  EXPECT_EQ(run({}).code, -1);
  EXPECT_EQ(run({"--pencere", "--game=" + STANDIN_GAME.string()}).code, -1);
  EXPECT_EQ(run({"--Identify"}).code, -1) << "words are case-sensitive";

  CommandRun both = run({"--prepare", "--game=" + STANDIN_GAME.string(), "--identify"});
  EXPECT_EQ(both.code, 0);
  EXPECT_EQ(both.lines, std::vector<std::string>{"identified game Korvan 1.09"});
  EXPECT_FALSE(fs::exists(game)) << "identify never prepares";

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
  ASSERT_EQ(got.lines.size(), 2u + 47u + 1u);
  EXPECT_EQ(got.lines[0], "progress 0.05 Reading your copy");
  EXPECT_EQ(got.lines[1], "progress 0.50 Korvan 1.09");
  EXPECT_EQ(got.lines[2], "progress 0.51 KORVAN.EXE");
  EXPECT_EQ(got.lines[47], "progress 0.93 SND26.WAV");
  EXPECT_EQ(got.lines[48], "progress 0.95 NOTES.TXT") << "the absent TALLY.DAT still advances the count";
  EXPECT_EQ(got.lines[49], "progress 1.00 Ready");
  expect_game_is(copy, {"TALLY.DAT"});
  EXPECT_FALSE(fs::exists(staging));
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
  write_bytes(staging / "KORVAN.EXE", text_bytes("half"));
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"NOTES.TXT"});
  ASSERT_EQ(run({"--prepare", "--game=" + copy.string()}).code, 0);
  expect_game_is(copy, {"NOTES.TXT"});
}

TEST_F(LauncherFixture, ARenameThatSucceedsOnTheFortiethAttempt) {
  g_rename_failures_left = PREPARE_RENAME_ATTEMPTS - 1;
  ASSERT_EQ(run({"--prepare", "--game=" + STANDIN_INSTALLER.string()}).code, 0);
  EXPECT_EQ(g_rename_calls, PREPARE_RENAME_ATTEMPTS);
  EXPECT_EQ(g_waits, PREPARE_RENAME_ATTEMPTS - 1);
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
}

TEST_F(LauncherFixture, RenamesThatKeepFailingFallBackToCopying) {
  g_rename_failures_left = 1000;
  CommandRun got = run({"--prepare", "--game=" + STANDIN_GAME.string()});
  ASSERT_EQ(got.code, 0);
  EXPECT_EQ(got.lines.back(), "progress 1.00 Ready");
  EXPECT_EQ(g_rename_calls, PREPARE_RENAME_ATTEMPTS);
  EXPECT_FALSE(fs::exists(staging));
  expect_game_is(STANDIN_GAME);
  for (const auto& entry : fs::directory_iterator(game)) {
    EXPECT_GE(manifest_index(entry.path().filename().string()), 0) << "left behind: " << entry.path();
  }
}

TEST_F(LauncherFixture, UnwritableStagingExitsFour) {
  write_bytes(staging, text_bytes("a file where the staging folder goes"));
  write_bytes(game / "KORVAN.EXE", read_bytes(STANDIN_GAME / "KORVAN.EXE"));
  CommandRun got = run({"--prepare", "--game=" + STANDIN_GAME.string()});
  EXPECT_EQ(got.code, 4);
  EXPECT_EQ(got.lines.back(), "Could not write to " + staging.string());
  EXPECT_EQ(read_bytes(game / "KORVAN.EXE"), read_bytes(STANDIN_GAME / "KORVAN.EXE"))
      << "the game folder is untouched";
}

TEST_F(LauncherFixture, WrongInputExitsThreeAndLeavesTheGameFolder) {
  fs::path copy = root.path / "copy";
  copy_game_folder(copy, {"SND26.WAV"});
  write_bytes(game / "KORVAN.EXE", text_bytes("kept"));
  CommandRun got = run({"--prepare", "--game=" + (copy / "KORVAN.EXE").string()});
  EXPECT_EQ(got.code, 3);
  EXPECT_EQ(got.lines, (std::vector<std::string>{"progress 0.05 Reading your copy",
                                                 "wrong-input game Your copy is missing SND26.WAV."}));
  EXPECT_EQ(read_bytes(game / "KORVAN.EXE"), text_bytes("kept"));
  EXPECT_FALSE(fs::exists(staging));
}

TEST_F(LauncherFixture, PrepareWithoutAPathChecksOnlyTheExecutable) {
  CommandRun none = run({"--prepare"});
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(none.lines, std::vector<std::string>{
                            "wrong-input game Choose your Korvan folder, its .zip, or korvan19.exe."});
  fs::create_directories(game);
  fs::copy_file(STANDIN_107, game / "KORVAN.EXE");
  CommandRun built = run({"--prepare", "--game"});
  EXPECT_EQ(built.code, 0);
  EXPECT_EQ(built.lines, std::vector<std::string>{"progress 1.00 Already built"});
  write_bytes(game / "KORVAN.EXE", foreign_executable());
  EXPECT_EQ(run({"--prepare"}).code, 3);
}

}  // namespace
