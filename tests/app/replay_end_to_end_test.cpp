// One whole session in virtual time (start menu, credits, title, three serves lost one
// after another, game over, name entry, the high-score table, the title, the board
// editor with a save, a new game whose first serve finishes the board, the ESC menu's
// save and quit):
// - run twice while every core is kept busy, it leaves the same bytes everywhere;
// - its outcome matches the one kept in tests/app/replay/, so a change to the game's
//   logic, timing or drawing that was not meant shows up, with the first differing
//   frame named and both frames written out as pictures. After a deliberate change,
//   ./scripts/update-replay.sh records the new outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/executable.h"
#include "platform/cpus.h"
#include "tests/app/test_support.h"
#include "tests/support/busy_machine.h"
#include "tests/support/kept_session.h"
#include "tests/support/whole_program.h"

namespace {

const fs::path EXPECTED = fs::path(KRV_SOURCE_DIR) / "tests/app/replay";

// The session's script, length and switches, kept beside its outcome so that other
// runners of the same session (the browser tests) read the same one.
const kept_session::Session& session() {
  static const kept_session::Session kept = kept_session::read(EXPECTED / "session.txt");
  return kept;
}

// What a session leaves: every file it wrote, by name.
struct Outcome {
  int status = -1;
  std::string output;
  std::vector<std::string> capture_names;    // in time order
  std::map<std::string, std::string> files;  // name -> bytes (captures, recordings, saves)
  fs::path captures;
};

// `switches` go after the session's own (a recording's, say); `played` runs the
// recording at that path back instead of the script.
Outcome run_session(const TempDir& dir, const std::string& switches = "", const fs::path& played = {}) {
  EXPECT_FALSE(session().script.empty()) << "no script in " << EXPECTED / "session.txt";
  whole_program::Launch launch = kept_session::launch_in(dir.path, session(), 1000);
  launch.automatic = false;  // the settings are saved as a player's would be
  if (!switches.empty()) launch.switches += " " + switches;
  if (!played.empty()) {
    // The recording holds the switches, the input and the end.
    launch.switches = "--oturum-oynat '" + played.string() + "'";
    launch.script.clear();
    launch.quit_ms = 3600000;
  }
  const fs::path user = launch.user, captures = launch.captures;
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  Outcome o;
  o.status = finished.status;
  o.output = finished.output;
  o.captures = captures;
  for (const whole_program::CaptureFile& f : whole_program::capture_files(captures)) {
    o.capture_names.push_back(f.path.filename().string());
    o.files[f.path.filename().string()] = read_file(f.path);
  }
  o.files["mix.f32"] = read_file(dir.path / "mix.f32");
  o.files["midi.log"] = read_file(dir.path / "midi.log");
  for (const char* name : {"tally.dat", "devam.ini", "ayarlar.ini", "STANDARD.BDS"})
    o.files[name] = fs::exists(user / name) ? read_file(user / name) : "(none)";
  return o;
}

using kept_session::digest;

void expect_session_shape(const Outcome& o) {
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_GE(o.capture_names.size(), 40u);
  EXPECT_GT(o.files.at("mix.f32").size(), 44100u * 8 * 40) << "about 46 s of sound";
  EXPECT_NE(o.files.at("midi.log"), "");
  for (const char* name : {"tally.dat", "devam.ini", "ayarlar.ini", "STANDARD.BDS"})
    EXPECT_NE(o.files.at(name), "(none)") << name << " was not written";
  // The game over put "Replay" into the table; the second game finished board 0.
  EXPECT_NE(o.files.at("tally.dat").find("Replay"), std::string::npos);
  EXPECT_NE(o.files.at("devam.ini").find("bolum=1\n"), std::string::npos) << o.files.at("devam.ini");
}

TEST(ReplayEndToEnd, TheSameSessionGivesTheSameBytesOnABusyMachine) {
  TempDir first_dir("replay-a"), second_dir("replay-b");
  Outcome first, second;
  {
    BusyMachine busy;
    ASSERT_GT(busy.size(), 0u);
    first = run_session(first_dir);
    second = run_session(second_dir);
  }
  expect_session_shape(first);
  EXPECT_EQ(first.capture_names, second.capture_names);
  for (const auto& [name, bytes] : first.files) {
    const auto other = second.files.find(name);
    ASSERT_NE(other, second.files.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs between the two runs";
  }
}

// ---- The kept outcome -------------------------------------------------------------

void put32be(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void png_chunk(std::string& out, const char* type, const std::string& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32be(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// The capture at the game's own 640 x 480 (every other pixel of the 2x window) as a PNG.
bool write_picture(const fs::path& capture, const fs::path& png) {
  whole_program::Capture c;
  if (!whole_program::read_capture(capture, c) || c.width < 640) return false;
  std::string raw;
  for (int y = 0; y < 480; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < 640; ++x) {
      const uint32_t p = c.at(x, y);
      raw.push_back(static_cast<char>((p >> 16) & 0xFF));
      raw.push_back(static_cast<char>((p >> 8) & 0xFF));
      raw.push_back(static_cast<char>(p & 0xFF));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(size);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32be(header, 640);
  put32be(header, 480);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  png_chunk(out, "IHDR", header);
  png_chunk(out, "IDAT", packed);
  png_chunk(out, "IEND", "");
  write_file(png, out);
  return true;
}

// "name digest" lines, in the session's order: captures, then the other files.
std::vector<std::pair<std::string, std::string>> digest_lines(const Outcome& o) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& name : o.capture_names) lines.emplace_back(name, digest(o.files.at(name)));
  for (const auto& [name, bytes] : o.files)
    if (name.rfind("kare_", 0) != 0) lines.emplace_back(name, digest(bytes));
  return lines;
}

// The first entry where `o` differs from the kept outcome, with both frames written out
// as pictures when it is a capture.
void expect_kept_outcome(const Outcome& o, const std::string& what) {
  const auto actual = digest_lines(o);
  const auto expected = kept_session::read_outcome(EXPECTED / "outcome.txt");
  ASSERT_FALSE(expected.empty()) << "no kept outcome in " << EXPECTED << "; run ./scripts/update-replay.sh";
  const fs::path out = std::getenv("KRV_TEST_KEEP") ? fs::path(std::getenv("KRV_TEST_KEEP")) / "replay"
                                                    : fs::temp_directory_path() / "krv-replay-difference";
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i].first + " " + actual[i].second : "(nothing)";
    const std::string e = i < expected.size() ? expected[i].first + " " + expected[i].second : "(nothing)";
    if (a == e) continue;
    std::string pictures;
    if (i < actual.size() && actual[i].first.rfind("kare_", 0) == 0) {
      fs::create_directories(out);
      const std::string stem = actual[i].first.substr(0, actual[i].first.size() - 4);
      write_picture(o.captures / actual[i].first, out / (stem + "-now.png"));
      if (i < expected.size()) {
        const std::string kept = expected[i].first.substr(0, expected[i].first.size() - 4) + ".png";
        std::error_code ignored;
        fs::copy_file(EXPECTED / "frames" / kept, out / (stem + "-kept.png"),
                      fs::copy_options::overwrite_existing, ignored);
      }
      pictures = "\nboth frames are in " + out.string();
    }
    FAIL()
        << what << " no longer gives the session's kept outcome; first difference at entry " << i
        << ":\n  now:  " << a << "\n  kept: " << e << pictures
        << "\nafter a deliberate change to the game, record the new outcome with ./scripts/update-replay.sh";
  }
}

TEST(ReplayEndToEnd, TheSessionMatchesItsKeptOutcome) {
  TempDir dir("replay");
  const Outcome o = run_session(dir);
  expect_session_shape(o);
  const auto actual = digest_lines(o);

  if (const char* update = std::getenv("KRV_REPLAY_UPDATE"); update && std::string(update) == "1") {
    fs::remove_all(EXPECTED / "frames");
    fs::create_directories(EXPECTED / "frames");
    std::string text =
        "# The replay session's outcome: the SHA-256 of every capture and file it leaves.\n"
        "# Written by ./scripts/update-replay.sh; the pictures are in frames/.\n";
    for (const auto& [name, hex] : actual) text += name + " " + hex + "\n";
    write_file(EXPECTED / "outcome.txt", text);
    for (const std::string& name : o.capture_names)
      ASSERT_TRUE(
          write_picture(o.captures / name, EXPECTED / "frames" / (name.substr(0, name.size() - 4) + ".png")));
    GTEST_SKIP() << "recorded the outcome in " << EXPECTED;
  }

  expect_kept_outcome(o, "the session");
}

// Recording a session changes nothing of it (the music's messages, the mix, a frame),
// and its playback gives what the recorded session gave.
TEST(ReplayEndToEnd, TheRecordedSessionAndItsPlaybackMatchTheKeptOutcome) {
  TempDir recorded_dir("replay-recorded"), played_dir("replay-played");
  const fs::path recording = recorded_dir.path / "oturum.krvo";
  const Outcome recorded = run_session(recorded_dir, "--oturum-kaydet '" + recording.string() + "'");
  expect_session_shape(recorded);
  expect_kept_outcome(recorded, "the recorded session");
  ASSERT_TRUE(fs::exists(recording));
  const Outcome played = run_session(played_dir, "", recording);
  expect_session_shape(played);
  expect_kept_outcome(played, "the recording's playback");
}

}  // namespace
