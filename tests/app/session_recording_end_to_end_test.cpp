// Recorded sessions, whole program: a session played on the real clock of a busy
// machine and its recording played back in virtual time give the same frames, files and
// music; a killed session leaves a playable recording; a recording made with other game
// files, or a damaged one, is refused with one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/session_file.h"
#include "game/assets/board_set.h"
#include "game/play.h"
#include "tests/app/test_support.h"
#include "tests/support/busy_machine.h"
#include "tests/support/whole_program.h"

namespace {

// What a run leaves: its captures by name, the files of its per-user folder, the music.
struct Left {
  whole_program::Finished finished;
  std::vector<std::string> capture_names;
  std::map<std::string, std::string> files;
  std::vector<std::string> music;  // the messages, in order
  std::vector<double> music_ms;
  std::vector<std::string> effects;  // "ms number" of every effect started, in order
};

whole_program::Launch launch_in(const fs::path& dir, const std::string& tag) {
  whole_program::Launch l;
  l.user = dir / (tag + "-user");
  l.captures = dir / (tag + "-kareler");
  fs::create_directories(l.user);
  fs::create_directories(l.captures);
  l.capture_every = 250;
  l.unset = whole_program::unset_caller_variables();
  l.extra_env = "KRV_EFEKT_IZ=1 KRV_MIDI_LOG='" + (dir / (tag + "-midi.log")).string() + "'";
  return l;
}

Left run_and_collect(const whole_program::Launch& l, const fs::path& dir, const std::string& tag) {
  Left left;
  left.finished = whole_program::run(l, dir / (tag + "-out.txt"));
  for (const whole_program::CaptureFile& f : whole_program::capture_files(l.captures)) {
    left.capture_names.push_back(f.path.filename().string());
    left.files[f.path.filename().string()] = read_file(f.path);
  }
  for (const auto& entry : fs::directory_iterator(l.user))
    if (entry.is_regular_file())
      left.files["user/" + entry.path().filename().string()] = read_file(entry.path());
  std::istringstream log(read_file(dir / (tag + "-midi.log")));
  for (std::string line; std::getline(log, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    left.music_ms.push_back(std::stod(line.substr(0, space)));
    left.music.push_back(line.substr(space + 1));
  }
  std::istringstream output(left.finished.output);
  for (std::string line; std::getline(output, line);)
    if (line.rfind("[efekt ", 0) == 0) left.effects.push_back(line.substr(7));
  return left;
}

// The number of effects `number` started in a run.
size_t started(const Left& left, int number) {
  const std::string tail = "] " + std::to_string(number);
  return static_cast<size_t>(
      std::count_if(left.effects.begin(), left.effects.end(), [&](const std::string& e) {
        return e.size() > tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
      }));
}

// The playback of `recording` in virtual time, with captures as the live run had them.
Left play_back(const fs::path& dir, const fs::path& recording, const std::string& game = "",
               const std::string& tag = "played") {
  whole_program::Launch l = launch_in(dir, tag);
  l.automatic = false;
  l.quit_ms = 3600000;  // the recording's own end ends it
  if (!game.empty()) l.game = game;
  l.switches = "--oturum-oynat '" + recording.string() + "'";
  return run_and_collect(l, dir, tag);
}

// `live` played on the real clock of a busy machine (spinning load children) and
// recorded into `recording`, then the recording played back in virtual time: the same
// captures (names and bytes), per-user files, music messages at the same moments and
// effects started at the same readings. The live run, for the session's own checks.
Left expect_exact_playback(const fs::path& dir, whole_program::Launch live, const fs::path& recording) {
  live.real_clock = true;
  live.automatic = false;  // the settings are saved after the start menu, as a player's are
  live.switches += " --oturum-kaydet '" + recording.string() + "'";
  Left played_live;
  {
    BusyMachine busy;
    EXPECT_GT(busy.size(), 0u);
    played_live = run_and_collect(live, dir, "live");
  }
  EXPECT_EQ(played_live.finished.status, 0) << played_live.finished.output;
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_GE(played_live.capture_names.size(), 20u);
  EXPECT_GT(played_live.music.size(), 10u);

  const Left played = play_back(dir, recording);
  EXPECT_EQ(played.finished.status, 0) << played.finished.output;
  EXPECT_EQ(played.finished.output.find("out of step"), std::string::npos) << played.finished.output;
  EXPECT_EQ(played.capture_names, played_live.capture_names);
  // The notes of which recording made a high score are the recorder's, and a playback
  // records nothing; every file the game itself wrote must be the same.
  played_live.files.erase("user/rekor_oturumlari.txt");
  for (const auto& [name, bytes] : played_live.files) {
    const auto other = played.files.find(name);
    if (other == played.files.end()) {
      ADD_FAILURE() << name << " is missing from the playback";
      continue;
    }
    EXPECT_TRUE(bytes == other->second) << name << " differs between the session and its playback";
  }
  EXPECT_EQ(played.files.size(), played_live.files.size());
  EXPECT_EQ(played.music, played_live.music) << "the music's messages differ in content or order";
  // A recorded session moves its song at its own readings and waits, each message at the
  // moment it falls due, so the playback's moments are the live ones.
  EXPECT_EQ(played.music_ms, played_live.music_ms);
  EXPECT_EQ(played.effects, played_live.effects) << "the effects differ, or start at other readings";
  return played_live;
}

TEST(SessionRealClockEndToEnd, APlaybackGivesTheLiveSessionsFramesFilesAndMusic) {
  TempDir dir("session-exact");
  whole_program::Launch live = launch_in(dir.path, "live");
  // The start menu, the credits, the title, a serve and a few moves of the paddle, the
  // ESC menu's save, then play goes on until the end.
  live.script =
      // (a second click, in case a loaded machine was still fading the title in at the first)
      "800:K0D;850:U0D;2500:K20;2550:U20;4200:M320,240;4300:L;4350:l;5300:L;5350:l;5800:M200,240;"
      "6400:M480,240;6600:L;6650:l;7400:M300,240;8500:K1B;9300:K28;9800:K0D;10600:M420,240";
  live.quit_ms = 12500;
  live.switches = "--pencere --ingilizce";
  const Left played_live = expect_exact_playback(dir.path, live, dir.path / "oturum.krvo");
  // The session went past the start menu (its settings saved) into the game's screens
  // and music. How far the rest of the script takes it (the ESC menu's save) is the
  // machine's load's to decide on the real clock; whatever it did, the playback must do.
  EXPECT_EQ(played_live.files.count("user/ayarlar.ini"), 1u);
}

// The effects of an item caught (a kill item's only effect is a life lost, which a lost
// ball gives too, so it is not among them).
size_t items_caught(const Left& left) {
  size_t n = 0;
  for (int fx :
       {FX_ITEM_CAUGHT, FX_ITEM_CAUGHT_2, FX_PADDLE_GROWS, FX_PADDLE_SHRINKS, FX_SPLIT, FX_EXTRA_LIFE})
    n += started(left, fx);
  return n;
}

// Every board of the set: columns 2 to 4 full of plain bricks, the only bricks the lasers
// reach, and solid bricks at the foot of the columns the other guns' shots fly up, so that
// those are spent at once and the lasers keep firing.
std::string laser_boards() {
  std::string boards(BOARD_SET_SIZE, '\0');
  for (uint32_t board = 0; board < static_cast<uint32_t>(BOARD_COUNT); ++board) {
    const auto at = [&](int col, int row) -> char& {
      return boards[board * BOARD_SIZE + static_cast<uint32_t>(col + BOARD_SIDE * row)];
    };
    for (int row = 0; row < BOARD_SIDE; ++row)
      for (int col : {2, 3, 4}) at(col, row) = 1;
    for (int col : {1, 5, 6}) at(col, BOARD_SIDE - 1) = 2;
  }
  return boards;
}

// The laser session's input from `from_ms` on, `frames` frames of it. A pointer entry
// gives no event, so the poll that takes it ends the loop's turn: while the script is
// behind the clock (its entries are 1 ms apart), every frame takes exactly one pointer
// entry, and the paddle's place in each frame is the script's, however late the frames
// come. Frames go in fives: a click at a firing place, then 100, 285, 100, 285. The lasers
// from 100, 140 and 160 (in turn) hit columns 4, 2 and 3; a laser's item rises with 2 and
// drifts 1 left, 1 right or not at all, as the random draw says, and from those columns,
// whichever its drift and row, it lands on the wide paddle at 100 or at 285 in any frames
// it can be caught in. The game's own Ctrl+F2, F3 and F4 (the ball caught where it meets
// the paddle, lasers, the wide paddle) are pressed again every 30 frames, as a lost ball
// or an item takes them away, and so are Return and Space, which a loaded machine may have
// shown the start menu and the credits too late for (play ignores them). The pointer
// stays at the top, where no row of the start menu is.
std::string laser_session_script(int from_ms, int frames) {
  static constexpr int FIRING[] = {100, 140, 160};
  static constexpr int CATCHING[] = {100, 285, 100, 285};
  std::string script;
  int t = from_ms;
  const auto add = [&](const std::string& entry) { script += std::to_string(t++) + ":" + entry + ";"; };
  for (int five = 0; five * 5 < frames; ++five) {
    if (five % 6 == 0)
      for (const char* key : {"K0D", "U0D", "K20", "U20", "K11", "K71", "K72", "K73", "U11"}) add(key);
    // The press before the pointer entry, the release after it: the frame between sees it.
    add("L");
    add("M" + std::to_string(FIRING[five % 3]) + ",2");
    add("l");
    for (int x : CATCHING) add("M" + std::to_string(x) + ",2");
  }
  add("Q");  // the session ends after its frames, however long a loaded machine takes for them
  return script;
}

// A game continued with 20 lives on boards laid out for the lasers (above): the lasers
// fire, items are released, and the paddle catches them whatever the random seed the
// real clock gives.
TEST(SessionRealClockEndToEnd, LasersAndItemsArePlayedBackExactly) {
  TempDir dir("session-exact-lasers");
  whole_program::Launch live = launch_in(dir.path, "live");
  write_file(live.user / "STANDARD.BDS", laser_boards());
  write_file(live.user / "devam.ini", "bolum=0\nskor=0\ncan=20\n");
  // CONTINUE once the start menu shows, past the credits, a click once the title shows
  // (and the session's clicks again, in case a loaded machine was still fading it in).
  live.script = "500:W1;800:K0D;850:U0D;900:W0;2500:K20;2550:U20;2600:W2;4200:M320,240;4300:L;4350:l;" +
                laser_session_script(4400, 60 * 20);
  live.quit_ms = 300000;  // the script's end ends it
  live.switches = "--pencere --ingilizce";
  const Left played_live = expect_exact_playback(dir.path, live, dir.path / "oturum.krvo");
  EXPECT_EQ(played_live.files.count("user/devam.ini"), 0u) << "the continue save was not taken";
  EXPECT_GT(started(played_live, FX_LASERS), 0u) << "no laser was fired";
  EXPECT_GT(started(played_live, FX_ITEM_RELEASED), 0u) << "no item was released";
  EXPECT_GT(items_caught(played_live), 0u) << "no item was caught";
}

// The board editor from the title (board 0 emptied, one brick placed, the set saved),
// then a game continued from a save with one life left, lost on the first serve, and a
// name typed into the high-score table.
TEST(SessionRealClockEndToEnd, TheEditorAndAHighScoreArePlayedBackExactly) {
  TempDir dir("session-exact-editor");
  whole_program::Launch live = launch_in(dir.path, "live");
  write_file(live.user / "devam.ini", "bolum=5\nskor=90000\ncan=1\n");
  // Each step waits for its screen (W), so that a loaded machine's late screens move the
  // rest of the script with them.
  live.script =
      // CONTINUE in the start menu; past the credits; Ctrl+F1 on the title.
      "500:W1;800:K0D;850:U0D;900:W0;2500:K20;2550:U20;2600:W2;4000:K11;4050:K70;4100:U11;4150:W4;"
      // Backspace empties the board, a click puts a brick in, S saves, Escape leaves.
      "5000:K08;5200:M395,177;5300:L;5350:l;5800:K53;6300:K1B;6350:W2;"
      // The paddle to the left wall; clicks until the game has started and served (a
      // loaded machine may still be fading the title in at the first ones).
      "7000:M20,240;7500:L;7550:l;8500:L;8550:l;9500:L;9550:l;10500:L;10550:l;"
      // The serve is lost; "Zarbe" into the table once it asks for the name.
      "10600:W3;11000:K10;11050:K5A;11100:U10;11150:K41;11200:K52;11250:K42;11300:K45;11500:K0D;"
      "13000:Q";
  live.quit_ms = 300000;  // the script's end ends it
  live.switches = "--pencere --ingilizce";
  const Left played_live = expect_exact_playback(dir.path, live, dir.path / "oturum.krvo");
  const auto file = played_live.files.find("user/STANDARD.BDS");
  ASSERT_NE(file, played_live.files.end()) << "the editor saved no board set";
  EXPECT_NE(file->second, read_file(whole_program::standin_game() / "STANDARD.BDS"));
  const auto table = played_live.files.find("user/tally.dat");
  ASSERT_NE(table, played_live.files.end()) << "no high-score table was written";
  EXPECT_NE(table->second.find("Zarbe"), std::string::npos) << "the name is not in the table";
  EXPECT_EQ(played_live.files.count("user/devam.ini"), 0u) << "the continue save was not taken";
  const std::string notes = read_file(live.user / "rekor_oturumlari.txt");
  EXPECT_NE(notes.find("\tZarbe\t" + (dir.path / "oturum.krvo").string() + "\n"), std::string::npos) << notes;
  EXPECT_EQ(started(played_live, FX_LIFE_LOST), 1u);
}

// The one recording in the per-user folder's oturumlar/.
fs::path only_recording(const fs::path& user) {
  std::vector<fs::path> found;
  if (fs::exists(user / "oturumlar"))
    for (const auto& e : fs::directory_iterator(user / "oturumlar")) found.push_back(e.path());
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? fs::path() : found.front();
}

TEST(SessionRealClockEndToEnd, AKilledSessionLeavesAPlayableRecording) {
  TempDir dir("session-killed");
  whole_program::Launch live = launch_in(dir.path, "live");
  live.real_clock = true;
  live.captures.clear();
  live.script = "2500:K20;4000:M320,240;4100:L;4150:l;5000:M200,240";
  live.quit_ms = 60000;
  live.switches = "--pencere --hemen --ingilizce";
  live.extra_env += " KRV_OTURUM=1";  // the automatic recording, although KRV_OTO is set
  const std::string command = whole_program::program_command(live, dir.path / "live-out.txt");
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  // Longer than the 10 s that may be lost, so that what is left says something.
  std::this_thread::sleep_for(std::chrono::milliseconds(12500));
  kill(-pid, SIGKILL);
  const double killed_after =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  waitpid(pid, nullptr, 0);

  const fs::path recording = only_recording(live.user);
  ASSERT_FALSE(recording.empty());
  const std::string bytes = read_file(recording);
  session_file::Recording r;
  ASSERT_EQ(session_file::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r), "");
  EXPECT_FALSE(r.ended);
  // The readings are the program's clock since it started: the last one kept is at
  // most 10 s before the kill.
  uint64_t last_ns = 0;
  session_file::Cursor cursor(r);
  for (session_file::Record rec; cursor.next(&rec);)
    if (rec.kind == session_file::Kind::READING) last_ns = rec.ns;
  EXPECT_GT(static_cast<double>(last_ns) / 1e9, killed_after - 10.0)
      << "killed after " << killed_after << " s, recorded up to " << last_ns / 1e9 << " s";

  const Left played = play_back(dir.path, recording);
  EXPECT_EQ(played.finished.status, 0) << played.finished.output;
  EXPECT_NE(played.finished.output.find("stops before the session's end"), std::string::npos)
      << played.finished.output;
  EXPECT_EQ(played.finished.output.find("out of step"), std::string::npos) << played.finished.output;
}

// A short session in virtual time, recorded into `recording` with the game in `game`.
void record_short_session(const fs::path& dir, const fs::path& game, const fs::path& recording) {
  whole_program::Launch l = launch_in(dir, "short");
  l.captures.clear();
  l.game = game;
  l.script = "1000:K20;1500:M320,240;1600:L;1650:l";
  l.quit_ms = 2500;
  l.switches = "--pencere --hemen --ingilizce --oturum-kaydet '" + recording.string() + "'";
  const whole_program::Finished f = whole_program::run(l, dir / "short-out.txt");
  ASSERT_EQ(f.status, 0) << f.output;
}

TEST(SessionEndToEnd, RecordingsThatCannotBePlayedAreRefusedWithOneLine) {
  TempDir dir("session-refused");
  const fs::path game = dir.path / "game";
  fs::copy(whole_program::standin_game(), game, fs::copy_options::recursive);
  const fs::path recording = dir.path / "oturum.krvo";
  record_short_session(dir.path, game, recording);
  const std::string bytes = read_file(recording);
  ASSERT_GT(bytes.size(), 100u);
  // The recording plays with the game it was made with...
  const Left fine = play_back(dir.path, recording, game.string());
  EXPECT_EQ(fine.finished.status, 0) << fine.finished.output;
  EXPECT_EQ(fine.finished.output.find("cannot be played"), std::string::npos) << fine.finished.output;

  // ...and not with one changed file, nor cut in its header, nor damaged.
  std::string changed = read_file(game / "NOTES.TXT");
  changed += "\n";
  write_file(game / "NOTES.TXT", changed);
  std::string damaged = bytes;
  damaged[damaged.size() / 2] ^= 0x5A;
  write_file(dir.path / "cut.krvo", bytes.substr(0, 20));
  write_file(dir.path / "damaged.krvo", damaged);
  const struct {
    fs::path file;
    const char* says;
  } cases[] = {
      {recording, "the game file NOTES.TXT differs"},
      {dir.path / "cut.krvo", "cut short in its header"},
      {dir.path / "damaged.krvo", "damaged"},
  };
  for (const auto& c : cases) {
    const Left refused = play_back(dir.path, c.file, game.string(), "refused-" + c.file.stem().string());
    EXPECT_TRUE(WIFEXITED(refused.finished.status) && WEXITSTATUS(refused.finished.status) == 1)
        << refused.finished.output;
    const std::string& out = refused.finished.output;
    const size_t at = out.find("the recording cannot be played: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find(c.says, at), std::string::npos) << out;
    EXPECT_TRUE(refused.capture_names.empty()) << "a refused recording still played";
  }
}

}  // namespace

namespace {

// The kept replay session (a game over puts "Replay" into the table), recorded by the
// automatic recording: the entry is written down with its recording, which leaves the
// rotation.
TEST(SessionEndToEnd, AHighScoreRemembersItsRecording) {
  TempDir dir("session-score");
  const std::string kept = read_file(fs::path(KRV_SOURCE_DIR) / "tests/app/replay/session.txt");
  whole_program::Launch l = launch_in(dir.path, "scored");
  l.captures.clear();
  for (std::istringstream in(kept); !in.eof();) {
    std::string line;
    std::getline(in, line);
    if (line.rfind("script: ", 0) == 0) l.script = line.substr(8);
    if (line.rfind("length_ms: ", 0) == 0) l.quit_ms = std::stoi(line.substr(11));
    if (line.rfind("switches: ", 0) == 0) l.switches = line.substr(10);
  }
  ASSERT_FALSE(l.script.empty());
  l.extra_env += " KRV_OTURUM=1";
  // The session ends with the ESC menu's save, which a folder in the file's place fails:
  // its message names the recording, for the bug report.
  fs::create_directories(l.user / "devam.ini");
  const whole_program::Finished f = whole_program::run(l, dir.path / "scored-out.txt");
  ASSERT_EQ(f.status, 0) << f.output;
  // The recording under its rotating name and, kept from the rotation, its second name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(l.user / "oturumlar")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind("oturum-", 0), 0u) << names[0];
  EXPECT_EQ(names[1], "rekor-" + names[0].substr(7));
  EXPECT_EQ(read_file(l.user / "oturumlar" / names[0]), read_file(l.user / "oturumlar" / names[1]));
  const fs::path recording = l.user / "oturumlar" / names[1];
  const std::string lines = read_file(l.user / "rekor_oturumlari.txt");
  EXPECT_NE(lines.find("\tReplay\t" + recording.string() + "\n"), std::string::npos) << lines;
  // Only the new entry: the table's other names were there before.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  const size_t failed = f.output.find("oyun kaydedilemedi");
  ASSERT_NE(failed, std::string::npos) << f.output;
  EXPECT_NE(f.output.find("this session's recording: " + (l.user / "oturumlar" / names[0]).string(), failed),
            std::string::npos)
      << f.output;
}

}  // namespace

namespace {

// The files in the per-user folder's oturumlar/, sorted.
std::vector<std::string> recordings_in(const fs::path& user) {
  std::vector<std::string> names;
  if (fs::exists(user / "oturumlar"))
    for (const auto& e : fs::directory_iterator(user / "oturumlar")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The start menu's RECORDING row, as a player (no KRV_OTO, so the settings are saved)
// turns it off and on again across runs; KRV_OTURUM=1 stands for the player's own run,
// which virtual time would otherwise leave unrecorded.
TEST(SessionEndToEnd, TheStartMenusRecordingRowDecidesTheNextRunsRecording) {
  TempDir dir("session-setting");
  const fs::path user = dir.path / "user";
  fs::create_directories(user);
  // A file from before the row: no "oturum" line, so recording is on.
  write_file(user / "ayarlar.ini", "tam_ekran=0\nturkce=0\nyan=1\nesc=1\ncrt=0\nses=10\nmuzik=10\n");
  int run_number = 0;
  const auto run = [&](const std::string& keys, const std::string& env, const std::string& switches = "") {
    whole_program::Launch l;
    l.user = user;
    l.automatic = false;
    l.unset = whole_program::unset_caller_variables();
    l.extra_env = env;
    l.script = keys;
    l.quit_ms = 2500;
    l.switches = "--pencere --ingilizce " + switches;
    const std::string tag = "run" + std::to_string(++run_number);
    const whole_program::Finished f = whole_program::run(l, dir.path / (tag + "-out.txt"));
    EXPECT_EQ(f.status, 0) << tag << ": " << f.output;
    EXPECT_EQ(f.output.find("cannot be recorded"), std::string::npos) << tag << ": " << f.output;
  };
  const auto saved_line = [&] {
    const std::string text = read_file(user / "ayarlar.ini");
    const size_t at = text.find("oturum=");
    return at == std::string::npos ? std::string("(none)") : text.substr(at, text.find('\n', at) - at);
  };
  // Up to RECORDING, Return turns it off, down to START GAME, Return. This run was
  // recorded from its start, before the row was changed.
  run("1000:K26;1050:K0D;1100:K28;1150:K0D", "KRV_OTURUM=1");
  EXPECT_EQ(saved_line(), "oturum=0");
  ASSERT_EQ(recordings_in(user).size(), 1u);

  // The next runs: none recorded automatically, neither by KRV_OTURUM=1; a recording
  // asked for by name is still made.
  run("1000:K0D", "KRV_OTURUM=1");
  EXPECT_EQ(recordings_in(user).size(), 1u) << "recorded although the setting is off";
  const fs::path asked = dir.path / "asked.krvo";
  run("1000:K0D", "KRV_OTURUM=1", "--oturum-kaydet '" + asked.string() + "'");
  EXPECT_TRUE(fs::exists(asked));
  EXPECT_EQ(recordings_in(user).size(), 1u);
  EXPECT_EQ(saved_line(), "oturum=0");

  // Back on (left on the row steps it too), and the next run is recorded again...
  run("1000:K26;1050:K25;1100:K28;1150:K0D", "KRV_OTURUM=1");
  EXPECT_EQ(saved_line(), "oturum=1");
  EXPECT_EQ(recordings_in(user).size(), 1u);
  run("1000:K0D", "KRV_OTURUM=1");
  EXPECT_EQ(recordings_in(user).size(), 2u) << "not recorded although the setting is on";
  // ...unless KRV_OTURUM=0 says otherwise, whatever the setting.
  run("1000:K0D", "KRV_OTURUM=0");
  EXPECT_EQ(recordings_in(user).size(), 2u) << "recorded against KRV_OTURUM=0";
  EXPECT_EQ(saved_line(), "oturum=1");
}

}  // namespace
