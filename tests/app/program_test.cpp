// The program's start-up exits, run as a real process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"
#include "tests/support/whole_program.h"

namespace {

struct ProgramRun {
  int exit_code;
  std::string stderr_text;
};

// Runs the program headless with the given environment and arguments; stderr is kept.
ProgramRun run_program_with(const fs::path& cwd, const std::string& env, const std::string& args) {
  fs::path err = cwd / "stderr.txt";
  std::string command = "cd '" + cwd.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u KRV_OTO " +
                        whole_program::headless_env(false) + env + " timeout 60 '" + KRV_PROGRAM + "' " +
                        args + " 2>'" + err.string() + "' >/dev/null";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err)};
}

const std::string LOAD_TAIL = "Bu program Korvan 1.07 ya da 1.09 sürümünün KORVAN.EXE dosyasıyla çalışır.\n";

struct StartupEndToEnd : ::testing::Test {
  TempDir root{"program"};
  fs::path user = root.path / "user";
  fs::path game = root.path / "game";
  std::string user_env() const { return "KRV_KAYIT_DIZIN='" + user.string() + "'"; }
  void SetUp() override {
    fs::create_directories(user);
    fs::create_directories(game);
  }
};

TEST_F(StartupEndToEnd, FolderArgumentWithoutExecutable) {
  ProgramRun run =
      run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "' --pencere");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text, "Korvan: '" + game.string() + "' klasöründe KORVAN.EXE bulunamadı.\n");
}

TEST_F(StartupEndToEnd, UnrecognisedExecutable) {
  std::string junk(104448, 'Z');
  write_file(game / "KORVAN.EXE", junk);
  write_file(user / "oyun_yolu.txt", game.string() + "\n");
  std::string exe = game.string() + "/KORVAN.EXE";

  ProgramRun automatic = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "'");
  EXPECT_EQ(automatic.exit_code, 1);
  EXPECT_EQ(automatic.stderr_text.rfind("Korvan: " + exe + " yüklenemedi: KORVAN.EXE taninmadi (SHA-256 ", 0),
            0u)
      << automatic.stderr_text;
  EXPECT_NE(automatic.stderr_text.find("...); desteklenen surumler 1.07 ve 1.09\n" + LOAD_TAIL),
            std::string::npos);
  // In automatic mode the run ends before anything is forgotten.
  EXPECT_TRUE(fs::exists(user / "oyun_yolu.txt"));

  // With a person expected, the remembered folder is forgotten (no box can show here).
  ProgramRun person = run_program_with(root.path, user_env(), "");
  EXPECT_EQ(person.exit_code, 1);
  EXPECT_NE(person.stderr_text.find(" yüklenemedi: "), std::string::npos) << person.stderr_text;
  EXPECT_FALSE(fs::exists(user / "oyun_yolu.txt"));
}

TEST_F(StartupEndToEnd, WrongSizeInFolderArgumentFailsAtLoading) {
  write_file(game / "KORVAN.EXE", std::string(5000, 'M'));
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "'" + game.string() + "'");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_text.find(
                "yüklenemedi: KORVAN.EXE taninmadi (boy 5000); desteklenen surumler 1.07 ve 1.09\n"),
            std::string::npos)
      << run.stderr_text;
}

TEST_F(StartupEndToEnd, NoFolderFoundPrintsUsage) {
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 " + user_env(), "--pencere");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_text.rfind(std::string("Korvan: KORVAN.EXE bulunamadı.\nKullanım: ") + KRV_PROGRAM +
                                      " [oyun klasörü] [--pencere] [--ingilizce] [--ozgun-esc] [--hemen]\n",
                                  0),
            0u)
      << run.stderr_text;
}

TEST_F(StartupEndToEnd, StandInCopyStartsAndEnds) {
  ProgramRun run = run_program_with(root.path, "KRV_OTO=1 KRV_SURE=1 " + user_env(),
                                    "'" + std::string(KRV_STANDIN_DIR) + "/game' --hemen --pencere");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(run.stderr_text.find("yüklenemedi"), std::string::npos) << run.stderr_text;
  // "--hemen" skips the menu and never writes the settings.
  EXPECT_FALSE(fs::exists(user / "ayarlar.ini"));
}

}  // namespace
