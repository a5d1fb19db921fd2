// "ayarlar.ini" across a player's run of the real program (not an automated one, which
// never saves): one-off switches and variables change that run only, while what the
// player changes in the start menu is kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

// The file as a player might have left it: no comment line, every value off its default.
constexpr const char* PLAYERS_FILE = "tam_ekran=1\nturkce=1\nyan=2\nesc=1\ncrt=1\nses=7\nmuzik=3\n";

// Keys of the start menu (selection starts on START GAME).
constexpr const char* UP = "K26";
constexpr const char* DOWN = "K28";
constexpr const char* LEFT = "K25";
constexpr const char* RIGHT = "K27";
constexpr const char* RETURN = "K0D";

// One key every 50 ms from 1 s on, then the run ends at 4 s.
std::string keys(std::initializer_list<const char*> list) {
  std::string script;
  int ms = 1000;
  for (const char* key : list) script += std::to_string(ms += 50) + ":" + key + ";";
  return script;
}

struct SavedRun {
  whole_program::Finished finished;
  std::string saved;
};

SavedRun run_player(const std::string& file, const std::string& script, const std::string& switches,
                    const std::string& env, const fs::path& game = {}) {
  TempDir dir("settings-e2e");
  const fs::path user = dir.path / "user";
  write_file(user / "ayarlar.ini", file);
  whole_program::Launch launch;
  launch.user = user;
  launch.game = game;
  launch.script = script;
  launch.quit_ms = 4000;
  launch.switches = switches;
  launch.extra_env = env;
  launch.unset = "-u KRV_CRT -u KRV_SENTEZ -u KRV_TV_SES";
  launch.automatic = false;
  SavedRun run;
  run.finished = whole_program::run(launch, dir.path / "out.txt");
  run.saved = read_file(user / "ayarlar.ini");
  return run;
}

TEST(SettingsEndToEnd, SwitchesAndVariablesAloneLeaveTheFileAsItWas) {
  // Windowed, English, the game's own Escape and the CRT filter for this run; START GAME.
  const SavedRun run =
      run_player(PLAYERS_FILE, keys({RETURN}), "--pencere --ingilizce --ozgun-esc", "KRV_CRT=1");
  ASSERT_EQ(run.finished.status, 0) << run.finished.output;
  // Written again (now with its comment line), with the file's own values.
  EXPECT_EQ(run.saved, std::string("# Korvan recomp ayarlari\n") + PLAYERS_FILE + "oturum=1\n");
}

TEST(SettingsEndToEnd, ChangesMadeInTheMenuAreSaved) {
  // A run without the CRT filter of a windowed, English file: MUSIC one step down,
  // LANGUAGE to Turkish, DISPLAY to full screen, back down to START GAME. The CRT filter,
  // off by the variable only, stays on in the file.
  const SavedRun run = run_player("tam_ekran=0\nturkce=0\nyan=2\nesc=1\ncrt=1\nses=7\nmuzik=3\n",
                                  keys({UP,    UP,   LEFT, UP,   UP,   UP,   UP,   UP,   RIGHT, UP,
                                        RIGHT, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN,  RETURN}),
                                  "", "KRV_CRT=0");
  ASSERT_EQ(run.finished.status, 0) << run.finished.output;
  EXPECT_EQ(
      run.saved,
      "# Korvan recomp ayarlari\ntam_ekran=1\nturkce=1\nyan=2\nesc=1\ncrt=1\nses=7\nmuzik=2\noturum=1\n");
}

TEST(SettingsEndToEnd, ADamagedGameFileKeepsTurkishInTheFile) {
  // One flipped byte in GLOSSY.SBK: its translation cannot be built, and Turkish, whether
  // the menu could offer it or not, stays the player's choice in the file.
  TempDir game("settings-e2e-game");
  fs::copy(whole_program::standin_game(), game.path, fs::copy_options::recursive);
  std::string glossy = read_file(game.path / "GLOSSY.SBK");
  ASSERT_GT(glossy.size(), 100u);
  glossy[100] = static_cast<char>(glossy[100] ^ 0x40);
  write_file(game.path / "GLOSSY.SBK", glossy);
  const SavedRun run = run_player(PLAYERS_FILE, keys({RETURN}), "--pencere", "KRV_CRT=0", game.path);
  ASSERT_EQ(run.finished.status, 0) << run.finished.output;
  EXPECT_NE(run.finished.output.find("GLOSSY.SBK kurulamad"), std::string::npos) << run.finished.output;
  EXPECT_EQ(run.saved, std::string("# Korvan recomp ayarlari\n") + PLAYERS_FILE + "oturum=1\n");
}

}  // namespace
