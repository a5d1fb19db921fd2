// The real program run by a launcher: "--identify" and "--prepare" on every form of
// the stand-in copy, checked by standard output, exit code and the prepared bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "prepare_support.h"
#include "tests/support/headless.h"

namespace {

struct ProgramRun {
  int code;
  std::vector<std::string> lines;
};

struct LauncherEndToEnd : ::testing::Test {
  TempDir root{"run"};
  fs::path data = root.path / "data";
  fs::path game = data / "game";

  void SetUp() override { fs::create_directories(data); }

  // The arguments reach the shell unquoted, so callers put single quotes around paths themselves.
  // The output file is opened after the cd, so root.path must be absolute.
  ProgramRun run(const std::string& args, const fs::path& cwd = {}) {
    fs::path out = root.path / "stdout.txt";
    std::string command = "cd '" + (cwd.empty() ? root.path : cwd).string() +
                          "' && env -u DISPLAY -u WAYLAND_DISPLAY KRV_OTO=1 " +
                          whole_program::headless_env(false) + "GAMEDECK_DATA='" + data.string() +
                          "//' timeout 60 '" + KRV_PROGRAM + "' " + args + " >'" + out.string() +
                          "' 2>/dev/null";
    int status = std::system(command.c_str());
    std::vector<std::string> lines;
    std::istringstream stream(
        std::string(reinterpret_cast<const char*>(read_bytes(out).data()), read_bytes(out).size()));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // A shell that did not exit normally gives -1, which no test expects. When the time limit runs
    // out, timeout itself exits with 124.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines};
  }

  void expect_prepared_game() {
    for (std::string_view view : MANIFEST_NAMES) {
      std::string name(view);
      EXPECT_EQ(read_bytes(game / name), read_bytes(STANDIN_GAME / name)) << name;
    }
    // Equal bytes per name would not reveal a surplus file, so the entries are counted too.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(game)) ++files;
    EXPECT_EQ(files, MANIFEST_NAMES.size());
    EXPECT_FALSE(fs::exists(data / "game.tmp"));
  }
};

const std::vector<fs::path>& copy_forms() {
  static const std::vector<fs::path> forms = {STANDIN_GAME, STANDIN_ZIP, STANDIN_INSTALLER,
                                              STANDIN_GAME / "KORVAN.EXE"};
  return forms;
}

TEST_F(LauncherEndToEnd, IdentifiesEveryFormOfTheCopy) {
  for (const fs::path& form : copy_forms()) {
    ProgramRun got = run("--identify --game='" + form.string() + "'");
    EXPECT_EQ(got.code, 0) << form;
    EXPECT_EQ(got.lines, std::vector<std::string>{"identified game Korvan 1.09"}) << form;
  }
  // Identifying must not prepare anything: after four runs the game folder still does not exist.
  EXPECT_FALSE(fs::exists(game));
}

TEST_F(LauncherEndToEnd, IdentifyReportsWrongInput) {
  const std::pair<std::string, std::string> cases[] = {
      {"--identify", "wrong-input game Choose your Korvan folder, its .zip, or korvan19.exe."},
      {"--identify --game='" + STANDIN_107.string() + "'",
       "wrong-input game Your copy is missing TUNE1.MDS."},
      {"--identify --game='" + (STANDIN / "releases").string() + "'",
       "wrong-input game Your copy is missing TUNE1.MDS."},
  };
  for (const auto& [args, line] : cases) {
    ProgramRun got = run(args);
    EXPECT_EQ(got.code, 3) << args;
    EXPECT_EQ(got.lines, std::vector<std::string>{line}) << args;
  }
}

TEST_F(LauncherEndToEnd, AnExecutableNamedWithoutAFolderSearchesTheWorkingFolder) {
  // The path has no folder part, so it only resolves because the shell changes into STANDIN_GAME
  // first.
  ProgramRun got = run("--identify --game=KORVAN.EXE", STANDIN_GAME);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.lines, std::vector<std::string>{"identified game Korvan 1.09"});
}

TEST_F(LauncherEndToEnd, PreparesFromEveryFormOfTheCopy) {
  for (const fs::path& form : copy_forms()) {
    // The data folder outlives each pass, so without this the files of the previous form could
    // pass for the result of this one.
    fs::remove_all(game);
    ProgramRun got = run("--prepare --game='" + form.string() + "'");
    ASSERT_EQ(got.code, 0) << form;
    // Two opening lines, one per manifest file and the closing Ready line. Stopping here on a
    // mismatch also keeps the indexing below off a short list.
    ASSERT_EQ(got.lines.size(), 2u + MANIFEST_NAMES.size() + 1u) << form;
    EXPECT_EQ(got.lines.front(), "progress 0.05 Reading your copy");
    EXPECT_EQ(got.lines[1], "progress 0.50 Korvan 1.09");
    // File lines start at index 2, so index 48 is the 47th file's.
    EXPECT_EQ(got.lines[48], "progress 0.94 TALLY.DAT");
    EXPECT_EQ(got.lines.back(), "progress 1.00 Ready");
    expect_prepared_game();
  }
  // The prepared folder now serves a run without a path, and a normal start finds it.
  ProgramRun again = run("--prepare");
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.lines, std::vector<std::string>{"progress 1.00 Already built"});
}

TEST_F(LauncherEndToEnd, AFailedPrepareKeepsThePreparedFolder) {
  ASSERT_EQ(run("--prepare --game='" + STANDIN_INSTALLER.string() + "'").code, 0);
  fs::path broken = root.path / "broken.exe";
  Bytes installer = read_bytes(STANDIN_INSTALLER);
  // One changed bit leaves the size as it was, so only a check of the content can turn this file
  // down.
  installer[installer.size() / 2] ^= 1;
  write_bytes(broken, installer);
  ProgramRun got = run("--prepare --game='" + broken.string() + "'");
  EXPECT_EQ(got.code, 3);
  EXPECT_EQ(got.lines.back(),
            "wrong-input game No Korvan 1.07 or 1.09 found there. Choose the game folder, its .zip, or "
            "korvan19.exe.");
  expect_prepared_game();
}

// A plain start, briefly, in virtual time; its exit code.
int start_program(const fs::path& root, const fs::path& data) {
  std::string command =
      "cd '" + root.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY KRV_OTO=1 KRV_SURE=200 " +
      whole_program::headless_env(false) + "KRV_KAYIT_DIZIN='" + (root / "user").string() +
      "' GAMEDECK_DATA='" + data.string() + "' timeout 60 '" + KRV_PROGRAM + "' --hemen >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LauncherEndToEnd, AStartFinishesAPrepareThatWasCutShort) {
  struct Case {
    const char* label;
    const char* whole;   // the folder holding the whole copy, or null
    bool half_replaced;  // the game folder holds part of a copy and no KORVAN.EXE
    int code;
  };
  const Case cases[] = {
      {"old folder set aside, new one not yet in place", "game.old", false, 0},
      {"staged copy complete, game folder half replaced", "game.tmp", true, 0},
      {"game folder half replaced, nothing whole", nullptr, true, 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(data);
    fs::create_directories(data);
    if (c.whole) copy_game_folder(data / c.whole);
    if (c.half_replaced) {
      // The listed files are left out, so this folder is not whole on its own.
      copy_game_folder(game, {"KORVAN.EXE", "SND20.WAV", "SND21.WAV"});
    }
    EXPECT_EQ(start_program(root.path, data), c.code) << c.label;
    // A whole copy must end up as the game folder and be gone from its old name. Without one the
    // start fails with 1 and the executable stays absent.
    if (c.whole) {
      expect_prepared_game();
      EXPECT_FALSE(fs::exists(data / c.whole)) << c.label;
    } else {
      EXPECT_FALSE(fs::exists(game / "KORVAN.EXE")) << c.label;
    }
  }
}

}  // namespace
