// Whole-program runs on hostile files: each must end by itself at KRV_SURE. The run is
// killed after a generous limit, so a hang fails the test instead of stalling the suite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/audio/music_support.h"
#include "tests/support/whole_program.h"

namespace {

// Far beyond what a 6 s run in virtual time takes on a loaded machine under sanitizers.
constexpr int KILL_AFTER_S = 240;

struct Ended {
  bool by_itself = false;  // false: killed at the limit
  int status = -1;
  std::string output;
};

Ended run_bounded(const whole_program::Launch& launch, const fs::path& out) {
  const std::string command =
      "timeout -s KILL " + std::to_string(KILL_AFTER_S) + " " + whole_program::program_command(launch, out);
  const int raw = std::system(command.c_str());
  Ended e;
  e.by_itself = WIFEXITED(raw) && WEXITSTATUS(raw) != 124 && WEXITSTATUS(raw) != 137;
  e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  e.output = read_file(out);
  return e;
}

// A copy of the stand-in game folder to spoil.
fs::path game_copy(const fs::path& into) {
  const fs::path game = into / "game";
  fs::copy(whole_program::standin_game(), game, fs::copy_options::recursive);
  return game;
}

TEST(HostileFilesEndToEnd, ALoopingSongOfNoLengthEndsTheRunOnTime) {
  whole_program::RunFolders run("song-of-no-length");
  whole_program::Launch launch = run.launch();
  launch.captures.clear();
  launch.game = game_copy(run.dir.path);
  // Tempo 0, then a note one tick later: every pass lasts no time at all.
  const Bytes song = make_mds(96, 1, {MdsBuffer{999, {{0, tempo_event(0)}, {1, short_msg(0x90, 60, 100)}}}});
  for (const auto& entry : fs::directory_iterator(launch.game))
    if (entry.path().filename().string().rfind("TUNE", 0) == 0) write_file(entry.path(), song);
  const fs::path log = run.dir.path / "midi.log";
  launch.extra_env = "KRV_MIDI_LOG='" + log.string() + "'";
  // Past the start menu to the title, whose song starts near 3.8 s.
  launch.script = "1000:K0D;1050:U0D;3000:K20;3050:U20";
  launch.quit_ms = 6000;
  launch.switches = "--pencere";
  const Ended ended = run_bounded(launch, run.dir.path / "out.txt");
  ASSERT_TRUE(ended.by_itself) << "killed after " << KILL_AFTER_S << " s:\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  // The song played, one pass per frame at most: about 2.2 s hold under 140 note-ons.
  const std::vector<std::string> lines = read_lines(log);
  const auto notes = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.size() > 7 && line.substr(line.size() - 7) == " 643c90";
  });
  EXPECT_GT(notes, 10) << "the song did not loop";
  EXPECT_LE(notes, 140);
}

// Banks whose every frame claims a side of 2^31 - 1 with no pixels (the play bank's
// frames tall, the credits' font wide): the credits and a served ball play on, and
// the sanitizer build finds no overflow on the way.
TEST(HostileFilesEndToEnd, BanksOfHugeFramesPlayOn) {
  whole_program::RunFolders run("huge-frames");
  whole_program::Launch launch = run.launch();
  launch.captures.clear();
  launch.game = game_copy(run.dir.path);
  auto make_huge = [&](const char* name, int32_t width, int32_t height) {
    const std::string original = read_file(launch.game / name);
    ASSERT_GE(original.size(), 4u);
    Bytes bank(original.begin(), original.begin() + 4);  // the frame count
    const uint32_t count = bank[0] | bank[1] << 8 | bank[2] << 16 | static_cast<uint32_t>(bank[3]) << 24;
    for (uint32_t k = 0; k < count; ++k) {
      put32(bank, static_cast<uint32_t>(width));
      put32(bank, static_cast<uint32_t>(height));
      bank.push_back(0);
      put32(bank, 0);
    }
    write_file(launch.game / name, bank);
  };
  make_huge("PIECES2.SBK", 0, INT32_MAX);
  make_huge("GLOSSY.SBK", INT32_MAX, 0);
  launch.script = "2500:K20;5600:M400,240;5700:L;5750:l";
  launch.quit_ms = 8000;
  launch.switches = "--pencere --hemen --ingilizce";
  const Ended ended = run_bounded(launch, run.dir.path / "out.txt");
  ASSERT_TRUE(ended.by_itself) << "killed after " << KILL_AFTER_S << " s:\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  EXPECT_EQ(ended.output.find("runtime error"), std::string::npos) << ended.output;
}

// A FIFO where the continue save or the installed SoundFont belongs: the program starts
// without blocking on it, treats it as absent, and ends on time.
TEST(HostileFilesEndToEnd, AFifoInPlaceOfAFileDoesNotBlockTheStart) {
  whole_program::RunFolders run("fifo");
  whole_program::Launch launch = run.launch();
  launch.captures.clear();
  const fs::path data_home = run.dir.path / "share";
  fs::create_directories(data_home / "korvan-re");
  ASSERT_EQ(mkfifo((run.user / "devam.ini").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((data_home / "korvan-re" / "GeneralUser-GS.sf2").c_str(), 0600), 0);
  // The SoundFont synthesizer asked for, so that the installed SoundFont is looked for.
  launch.extra_env = "XDG_DATA_HOME='" + data_home.string() + "' KRV_SENTEZ=1";
  launch.quit_ms = 3000;
  launch.switches = "--pencere";
  const Ended ended = run_bounded(launch, run.dir.path / "out.txt");
  ASSERT_TRUE(ended.by_itself) << "killed after " << KILL_AFTER_S << " s:\n" << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  struct stat info {};
  ASSERT_EQ(stat((run.user / "devam.ini").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
}

// The installed SoundFont damaged behind a whole header: one line names it, it is not
// tried again, no library line reaches the player, and nothing claims both that the
// system MIDI synthesizer plays and that there is none.
TEST(HostileFilesEndToEnd, ADamagedSoundFontIsReportedOnce) {
  whole_program::RunFolders run("damaged-soundfont");
  whole_program::Launch launch = run.launch();
  launch.captures.clear();
  const fs::path soundfont = run.dir.path / "share" / "korvan-re" / "GeneralUser-GS.sf2";
  std::string body = "sfbkLIST";
  body += std::string("\xC8\x00\x00\x00", 4) + "INFO" + std::string(196, '\x07') + std::string(400, 'j');
  const uint32_t length = static_cast<uint32_t>(body.size());
  write_file(soundfont, "RIFF" + std::string(reinterpret_cast<const char*>(&length), 4) + body);
  launch.extra_env = "XDG_DATA_HOME='" + (run.dir.path / "share").string() + "' KRV_SENTEZ=1";
  launch.quit_ms = 1000;
  launch.switches = "--pencere --hemen";
  const Ended ended = run_bounded(launch, run.dir.path / "out.txt");
  ASSERT_TRUE(ended.by_itself) << ended.output;
  EXPECT_EQ(ended.status, 0) << ended.output;
  const std::string& said = ended.output;
  EXPECT_NE(said.find("Korvan: the SoundFont " + soundfont.string() + " could not be loaded.\n"),
            std::string::npos)
      << said;
  size_t named = 0;
  for (size_t at = said.find(soundfont.string()); at != std::string::npos;
       at = said.find(soundfont.string(), at + 1))
    ++named;
  EXPECT_EQ(named, 2u) << "the Turkish and the English line only:\n" << said;
  EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
  EXPECT_FALSE(said.find("the system MIDI synthesizer plays") != std::string::npos &&
               said.find("No system MIDI synthesizer") != std::string::npos)
      << said;
}

}  // namespace
