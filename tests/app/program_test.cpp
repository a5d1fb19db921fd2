// The program's start-up exits, run as a real process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tests/support/whole_program.h"

namespace {

// These tests drive the built program through shell command lines and judge it by its exit code,
// its printed text and the files it leaves in its save folder. A fixture makes a temporary game
// folder and save folder, a test arranges KORVAN.EXE or a remembered path in them, and a helper
// runs the program and hands back the decoded status with the captured text. Two tests build their
// own command lines, because they need a prefix before the program or the dynamic loader's output.
// The command strings are not escaped, so callers quote paths themselves.
struct ProgramRun {
  int exit_code;
  std::string stderr_text;
};

// Runs the program headless with the given environment and arguments; stderr is kept.
ProgramRun run_program_with(const fs::path& cwd, const std::string& env, const std::string& args) {
  fs::path err = cwd / "stderr.txt";
  // KRV_OTO is removed first so that a caller's value cannot leak in; a test that wants automatic
  // mode sets it again through env. The text of headless_env is joined to env without a space, so
  // it has to bring its own separator. The time limit turns a hang into exit code 124, which no
  // test accepts.
  std::string command = "cd '" + cwd.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u KRV_OTO " +
                        whole_program::headless_env(false) + env + " timeout 60 '" + KRV_PROGRAM + "' " +
                        args + " 2>'" + err.string() + "' >/dev/null";
  // system() returns a wait status, not an exit code. -1 stands for a shell that did not exit
  // normally or could not be started, so it cannot be mistaken for the 0 or 1 the tests expect.
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err)};
}

// The same, with standard output kept too.
struct ProgramOutput {
  int exit_code;
  std::string out;
  std::string err;
};
// Automatic mode, the virtual clock and the save folder are fixed here, so callers pass only
// arguments. With the fixture's root as cwd, the save folder is the fixture's own user folder. The
// two streams go to separate files so that a test can require one of them to be empty.
ProgramOutput run_with_output(const fs::path& cwd, const std::string& args) {
  const fs::path out = cwd / "stdout.txt";
  const fs::path err = cwd / "stderr.txt";
  const std::string command = "cd '" + cwd.string() +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEO_DRIVER=offscreen "
                              "SDL_AUDIO_DRIVER=dummy KRV_OTO=1 KRV_SANAL_SAAT=1 KRV_KAYIT_DIZIN='" +
                              (cwd / "user").string() + "' timeout 60 '" + KRV_PROGRAM + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// "VERSION x.y.z" of the project, as the build has it.
std::string project_version() {
  const std::string text = read_file(fs::path(KRV_SOURCE_DIR) / "CMakeLists.txt");
  const size_t at = text.find("project(korvan_re VERSION ");
  if (at == std::string::npos) return "?";
  // Skips the marker itself and cuts at the next space or bracket: "project(korvan_re VERSION
  // 1.2.3)" gives "1.2.3". Without the marker the result is "?", which makes the version
  // comparison fail visibly.
  const size_t from = at + std::string("project(korvan_re VERSION ").size();
  return text.substr(from, text.find_first_of(" )", from) - from);
}

// The Turkish sentence expected between the loader's own reason and the English line when
// KORVAN.EXE is found but refused.
const std::string LOAD_TAIL = "Bu program Korvan 1.07 ya da 1.09 sürümünün KORVAN.EXE dosyasıyla çalışır.\n";

struct StartupEndToEnd : ::testing::Test {
  // Must stay declared before user and game, whose initialisers read root.path.
  TempDir root{"program"};
  fs::path user = root.path / "user";
  fs::path game = root.path / "game";
  // Quoted for the shell and without a trailing space, so it goes last in the env text or needs a
  // space after it.
  std::string user_env() const { return "KRV_KAYIT_DIZIN='" + user.string() + "'"; }
  void SetUp() override {
    fs::create_directories(user);
    fs::create_directories(game);
  }
};

TEST_F(StartupEndToEnd, FolderArgumentWithoutExecutable) {
  // The game folder exists but is empty. Comparing the whole of stderr also proves that nothing
  // else is printed there.
  ProgramRun run =
      run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "' --pencere");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text, "Korvan: '" + game.string() + "' klasöründe KORVAN.EXE bulunamadı.\n" +
                                 "Korvan: there is no KORVAN.EXE in the folder '" + game.string() + "'.\n");
}

// A folder argument whose KORVAN.EXE cannot be opened for another reason than its absence:
// the Turkish line stays the game's, the English one names the system's reason.
TEST_F(StartupEndToEnd, UnreadableFolderArgumentNamesTheReason) {
  const fs::path exe = game / "KORVAN.EXE";
  const fs::path plain_file = root.path / "not-a-folder";
  write_file(plain_file, "x");
  struct Case {
    const char* name;
    fs::path folder;
    // Puts the obstacle in place just before the run; the lambdas capture by reference and use exe
    // from the enclosing test.
    std::function<void()> arrange;
    std::string english;
  };
  // A link to itself cannot be resolved, a directory cannot be read as a file, and a plain file
  // cannot contain KORVAN.EXE. In the last case the English line blames the folder, not the file
  // in it. The reasons are the C library's error texts.
  const Case cases[] = {
      {"symlink loop", game, [&] { fs::create_symlink(exe, exe); },
       "Korvan: KORVAN.EXE in the folder '" + game.string() +
           "' cannot be read: Too many levels of symbolic links.\n"},
      {"a folder in its place", game, [&] { fs::create_directory(exe); },
       "Korvan: KORVAN.EXE in the folder '" + game.string() + "' cannot be read: Is a directory.\n"},
      {"the folder is a file", plain_file, [] {},
       "Korvan: the folder '" + plain_file.string() + "' cannot be read: Not a directory.\n"},
  };
  for (const Case& c : cases) {
    // The first two cases create something at the same path, and create_symlink throws if the path
    // is taken. remove_all deletes the link itself without following it, and does nothing when the
    // path is free.
    fs::remove_all(exe);
    c.arrange();
    const ProgramRun run =
        run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + c.folder.string() + "' --pencere");
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_EQ(run.stderr_text,
              "Korvan: '" + c.folder.string() + "' klasöründe KORVAN.EXE bulunamadı.\n" + c.english)
        << c.name;
  }
}

// Permissions: root reads everything, so as root the program runs without the capabilities
// that bypass file permissions.
TEST_F(StartupEndToEnd, FolderWithoutReadPermissionSaysPermissionDenied) {
  const bool as_root = geteuid() == 0;
  if (as_root && std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "setpriv is not installed";
  // Stands between timeout and the program, so only the program loses the capabilities. The
  // trailing space separates it from the quoted path, and the empty string leaves the command
  // unchanged for an ordinary user.
  const std::string as_user = as_root ? "setpriv --bounding-set -dac_override,-dac_read_search " : "";
  write_file(game / "KORVAN.EXE", "MZ");
  struct Case {
    const char* name;
    fs::perms folder, file;
    std::string english;
  };
  // With no rights on the folder, KORVAN.EXE cannot even be looked up, so the message names the
  // folder. With the folder open and the file closed, it names the file.
  const Case cases[] = {
      {"unreadable folder", fs::perms::none, fs::perms::owner_read | fs::perms::others_read,
       "Korvan: the folder '" + game.string() + "' cannot be read: Permission denied.\n"},
      {"unreadable KORVAN.EXE", fs::perms::all, fs::perms::none,
       "Korvan: KORVAN.EXE in the folder '" + game.string() + "' cannot be read: Permission denied.\n"},
  };
  for (const Case& c : cases) {
    // The file comes first: once the folder has lost its search permission, an ordinary user can
    // no longer reach the file to change it.
    fs::permissions(game / "KORVAN.EXE", c.file);
    fs::permissions(game, c.folder);
    // Standard output is merged into the pipe as well, so the exact comparison below also fails on
    // anything printed there.
    const std::string command = "cd '" + root.path.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                whole_program::headless_env(false) + "KRV_OTO=1 " + user_env() +
                                " timeout 60 " + as_user + "'" + KRV_PROGRAM + "' '" + game.string() +
                                "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[512];
      // The chunk is not null-terminated, so exactly n bytes are appended. Reading to the end
      // before pclose keeps the program from blocking on a full pipe or losing its output.
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
      const int status = pclose(pipe);
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.name << output;
    }
    // Restored before the check, so that the next case can reach the file again and the temporary
    // folder can be removed.
    fs::permissions(game, fs::perms::all);
    EXPECT_EQ(output, "Korvan: '" + game.string() + "' klasöründe KORVAN.EXE bulunamadı.\n" + c.english)
        << c.name;
  }
}

TEST_F(StartupEndToEnd, UnrecognisedExecutable) {
  // A file of this length is refused by its SHA-256, whereas the 5000 bytes of the next test are
  // refused by size, so the two tests cover different checks.
  std::string junk(104448, 'Z');
  write_file(game / "KORVAN.EXE", junk);
  write_file(user / "oyun_yolu.txt", game.string() + "\n");
  std::string exe = game.string() + "/KORVAN.EXE";

  ProgramRun automatic = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "'");
  EXPECT_EQ(automatic.exit_code, 1);
  // rfind with position 0 is a starts-with test. It stops before the digest, and the next check
  // resumes at the "..." after it, so no digest is written down here.
  EXPECT_EQ(automatic.stderr_text.rfind("Korvan: " + exe + " yüklenemedi: KORVAN.EXE taninmadi (SHA-256 ", 0),
            0u)
      << automatic.stderr_text;
  EXPECT_NE(automatic.stderr_text.find(
                "...); desteklenen surumler 1.07 ve 1.09\n" + LOAD_TAIL + "Korvan: " + exe +
                " could not be loaded; this program needs KORVAN.EXE of Korvan 1.07 or 1.09.\n"),
            std::string::npos)
      << automatic.stderr_text;
  // In automatic mode the run ends before anything is forgotten.
  EXPECT_TRUE(fs::exists(user / "oyun_yolu.txt"));

  // With a person expected, the remembered folder is forgotten (no box can show here).
  ProgramRun person = run_program_with(root.path, user_env(), "");
  // This run had no KRV_OTO and no folder argument, so the path it tried to load came from
  // oyun_yolu.txt.
  EXPECT_EQ(person.exit_code, 1);
  EXPECT_NE(person.stderr_text.find(" yüklenemedi: "), std::string::npos) << person.stderr_text;
  EXPECT_FALSE(fs::exists(user / "oyun_yolu.txt"));
}

TEST_F(StartupEndToEnd, WrongSizeInFolderArgumentFailsAtLoading) {
  // KORVAN.EXE exists, so the folder is accepted and the failure is a loading error rather than
  // "bulunamadı". The size in the expected message is this string's length.
  write_file(game / "KORVAN.EXE", std::string(5000, 'M'));
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_text.find(
                "yüklenemedi: KORVAN.EXE taninmadi (boy 5000); desteklenen surumler 1.07 ve 1.09\n"),
            std::string::npos)
      << run.stderr_text;
}

TEST_F(StartupEndToEnd, NoFolderFoundPrintsUsage) {
  // No argument is given and the fresh save folder holds no remembered path, so the search ends
  // without a folder.
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "--pencere");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text.rfind(std::string("Korvan: KORVAN.EXE bulunamadı.\nKullanım: ") + KRV_PROGRAM +
                                      " [oyun klasörü] [--pencere] [--ingilizce] [--ozgun-esc] [--hemen]\n",
                                  0),
            0u)
      << run.stderr_text;
  // After the game's Turkish text, one English line that says what to do.
  const std::string english = std::string(
                                  "Korvan: KORVAN.EXE was not found. Give the folder of your Korvan (1.07 or "
                                  "1.09): ") +
                              KRV_PROGRAM + " FOLDER\n";
  // Guards the subtraction below: with a shorter text it would wrap around and substr would throw
  // instead of reporting a failure.
  ASSERT_GE(run.stderr_text.size(), english.size());
  EXPECT_EQ(run.stderr_text.substr(run.stderr_text.size() - english.size()), english) << run.stderr_text;
  // The Turkish text must end directly before the English line, with no blank line between them.
  EXPECT_NE(run.stderr_text.find("bakılır.\n" + english), std::string::npos);
}

// Exits that need no sound open no synthesizer library (nor what it brings in): the
// dynamic loader's own list of the files it opens shows which were loaded.
TEST_F(StartupEndToEnd, HelpVersionAndLauncherCommandsLoadNoSynthesizer) {
  const std::string cases[] = {"--version", "--help", "--identify --game=" + (root.path / "none").string()};
  for (const std::string& args : cases) {
    const fs::path err = root.path / "loaded.txt";
    const std::string command = "cd '" + root.path.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files timeout 60 '" +
                                KRV_PROGRAM + "' " + args + " >/dev/null 2>'" + err.string() + "'";
    // The exit status is left unchecked because only the list of opened files matters here.
    std::system(command.c_str());
    const std::string loaded = read_file(err);
    // An empty list would let the two absence checks below pass without proving anything, so the C
    // library has to appear first.
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << args << ": the loader listed nothing";
    EXPECT_EQ(loaded.find("libfluidsynth"), std::string::npos) << args;
    EXPECT_EQ(loaded.find("libSDL2"), std::string::npos) << args;
  }
}

TEST_F(StartupEndToEnd, VersionAndHelpEndAtOnce) {
  const std::string version = "korvan-re " + project_version() + "\n";
  struct Case {
    std::string args;
    bool help;
  };
  const Case cases[] = {
      {"--version", false},
      {"--pencere --version", false},
      {"--help", true},
      {"-h", true},
      // A missing folder is never looked at: the help comes first.
      {"'" + (root.path / "nowhere").string() + "' --help --hemen", true},
  };
  for (const Case& c : cases) {
    const ProgramOutput run = run_with_output(root.path, c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args;
    EXPECT_EQ(run.err, "") << c.args;
    // For a version request the output must be the version line and nothing more; help starts with
    // the same line and goes on.
    if (!c.help) {
      EXPECT_EQ(run.out, version) << c.args;
      continue;
    }
    EXPECT_EQ(run.out.rfind(version, 0), 0u) << c.args << ": " << run.out;
    EXPECT_NE(run.out.find(std::string("Kullanım / Usage: ") + KRV_PROGRAM + " "), std::string::npos)
        << run.out;
    // Each entry is looked up as a substring. "KRV_KAYIT=" keeps its equals sign because
    // KRV_KAYIT_DIZIN or KRV_KAYIT_ARALIK would otherwise satisfy it.
    for (const char* word :
         {"--pencere",        "--ingilizce",      "--ozgun-esc",        "--hemen",
          "--help",           "--version",        "--identify --game=", "--prepare --game=",
          "GAMEDECK_DATA",    "KRV_OTO",          "KRV_GORUNUR",        "KRV_PENCERE",
          "KRV_YAN",          "KRV_CRT",          "KRV_SENTEZ",         "KRV_TV_SES",
          "KRV_KAYIT_DIZIN",  "KRV_KAYIT=",       "KRV_KAYIT_ARALIK",   "KRV_GIRDI",
          "KRV_SURE",         "KRV_SANAL_SAAT",   "KRV_SES_KAYIT",      "KRV_MIDI_LOG",
          "KRV_FPS",          "KRV_SES_IZ",       "KRV_MUS_IZ",         "KRV_BAYRAK_IZ",
          "KRV_BASLANGIC_IZ", "play in a window", "pencerede oyna",     "P<n> p<n>",
          "A<axis>,<value>",  "T<f>,<x>,<y>",     "left stick, d-pad",  "two-finger tap"})
      EXPECT_NE(run.out.find(word), std::string::npos) << "help lacks " << word;
    for (const char* word : {"KRV_SANAL_KOL", "right stick, triggers", "name entry", "lost ball"})
      EXPECT_NE(run.out.find(word), std::string::npos) << "help lacks " << word;
  }
  // Without either switch the run goes on as before.
  const ProgramOutput plain = run_with_output(root.path, "'" + (root.path / "nowhere").string() + "'");
  EXPECT_EQ(plain.exit_code, 1);
  // The complaint about the missing folder belongs on standard error, so standard output stays
  // empty.
  EXPECT_EQ(plain.out, "");
}

// KRV_BASLANGIC_IZ: each step of the start with its reading, in order, up to the first
// frame; what the first frame does not need comes after it.
TEST_F(StartupEndToEnd, StartTraceNamesTheStepsUpToTheFirstFrame) {
  ProgramRun run =
      run_program_with(root.path, "KRV_OTO=1 KRV_SANAL_SAAT=1 KRV_SURE=100 KRV_BASLANGIC_IZ=1 " + user_env(),
                       "'" + std::string(KRV_STANDIN_DIR) + "/game' --pencere");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  std::vector<std::string> steps;
  // Starts below zero so that a first reading of 0 passes. Later readings may be equal but never
  // smaller.
  double last = -1;
  std::istringstream lines(run.stderr_text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[baslangic] ", 0) != 0) continue;
    char* end = nullptr;
    // The prefix "[baslangic] " is 12 characters long, so parsing starts right after it. For
    // "[baslangic] 0.5 window" the reading is 0.5, end points at the space, and "window" is stored
    // as the step.
    const double reading = std::strtod(line.c_str() + 12, &end);
    // strtod leaves end at its start when it finds no number, which marks a malformed trace line.
    ASSERT_NE(end, line.c_str() + 12) << line;
    EXPECT_GE(reading, last) << line;
    last = reading;
    steps.push_back(*end == ' ' ? end + 1 : end);
  }
  const std::vector<std::string> want = {
      "main",   "game folder",   "executable",  "settings",          "SDL started",
      "window", "renderer",      "textures",    "recording",         "palettes",
      "fonts",  "continue save", "first frame", "sound and gamepads"};
  // The whole list is compared, so a step that is added, dropped, renamed or moved fails the test
  // and needs the list changed with it.
  EXPECT_EQ(steps, want) << run.stderr_text;
  // Off, the run writes none of it.
  ProgramRun quiet = run_program_with(root.path, "KRV_OTO=1 KRV_SANAL_SAAT=1 KRV_SURE=100 " + user_env(),
                                      "'" + std::string(KRV_STANDIN_DIR) + "/game' --pencere");
  EXPECT_EQ(quiet.exit_code, 0) << quiet.stderr_text;
  EXPECT_EQ(quiet.stderr_text.find("[baslangic]"), std::string::npos) << quiet.stderr_text;
}

TEST_F(StartupEndToEnd, StandInCopyStartsAndEnds) {
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 KRV_SURE=1 " + user_env(),
                                    "'" + std::string(KRV_STANDIN_DIR) + "/game' --hemen --pencere");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  // The exit code alone would not show why a run ended; the missing Turkish load error shows that
  // KORVAN.EXE was accepted.
  EXPECT_EQ(run.stderr_text.find("yüklenemedi"), std::string::npos) << run.stderr_text;
  // "--hemen" skips the menu and never writes the settings.
  EXPECT_FALSE(fs::exists(user / "ayarlar.ini"));
}

}  // namespace
