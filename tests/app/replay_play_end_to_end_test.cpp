// The kept play sessions in virtual time. tests/app/replay_play/: the paddle returns
// the ball from every zone, the ball meets both walls and the ceiling, items are caught
// (an extra life among them, early enough for the captures after it to show the lives)
// and the lasers fire. tests/app/replay_items/: a longer game that catches every kind of
// item, the two rare ones (one in 95 releases each) among them; it runs some 25 simulated
// minutes, so it plays when KRV_REPLAY_LONG=1 asks for it (./scripts/soak.sh does) and is
// skipped in the test command. Each outcome (a capture every two seconds, the mix, the
// music's messages) matches the one kept beside its session, so a change to play's rules
// that was not meant (an aim angle, a bounce's sound, an item's score or effect) shows up
// with the first differing entry named. After a deliberate change,
// ./scripts/update-replay.sh records the new outcomes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/executable.h"
#include "tests/app/test_support.h"
#include "tests/support/kept_session.h"
#include "tests/support/whole_program.h"

namespace {

const fs::path SESSIONS = fs::path(KRV_SOURCE_DIR) / "tests/app";

using kept_session::digest;

using kept_session::Lines;

Lines run_session(const fs::path& kept, const TempDir& dir, int* status) {
  const kept_session::Session session = kept_session::read(kept / "session.txt");
  EXPECT_FALSE(session.script.empty()) << "no script in " << kept / "session.txt";
  // A capture every two seconds, or as the session asks (a long one keeps its captures'
  // disk use small): "capture_every_ms: N".
  uint32_t every = 2000;
  std::istringstream lines_in(read_file(kept / "session.txt"));
  for (std::string line; std::getline(lines_in, line);)
    if (line.rfind("capture_every_ms: ", 0) == 0) every = static_cast<uint32_t>(std::stoul(line.substr(18)));
  const whole_program::Launch launch = kept_session::launch_in(dir.path, session, every);
  const fs::path captures = launch.captures;
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  *status = finished.status;
  Lines lines;
  for (const whole_program::CaptureFile& f : whole_program::capture_files(captures))
    lines.emplace_back(f.path.filename().string(), digest(read_file(f.path)));
  lines.emplace_back("mix.f32", digest(read_file(dir.path / "mix.f32")));
  lines.emplace_back("midi.log", digest(read_file(dir.path / "midi.log")));
  return lines;
}

void expect_kept_outcome(const fs::path& kept) {
  TempDir dir("replay-" + kept.filename().string());
  int status = -1;
  const Lines actual = run_session(kept, dir, &status);
  ASSERT_EQ(status, 0) << read_file(dir.path / "out.txt");
  ASSERT_GE(actual.size(), 50u) << "the session ended early";

  if (const char* update = std::getenv("KRV_REPLAY_UPDATE"); update && std::string(update) == "1") {
    std::string text =
        "# The play session's outcome: the SHA-256 of every capture and recording it leaves.\n"
        "# Written by ./scripts/update-replay.sh.\n";
    for (const auto& [name, hex] : actual) text += name + " " + hex + "\n";
    write_file(kept / "outcome.txt", text);
    GTEST_SKIP() << "recorded the outcome in " << kept;
  }

  const Lines expected = kept_session::read_outcome(kept / "outcome.txt");
  ASSERT_FALSE(expected.empty()) << "no kept outcome in " << kept << "; run ./scripts/update-replay.sh";
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i].first + " " + actual[i].second : "(nothing)";
    const std::string e = i < expected.size() ? expected[i].first + " " + expected[i].second : "(nothing)";
    ASSERT_EQ(a, e) << "the session in " << kept.filename() << " no longer gives its kept outcome at entry "
                    << i
                    << "; after a deliberate change to the game, record it with ./scripts/update-replay.sh";
  }
}

TEST(ReplayPlayEndToEnd, ThePlaySessionMatchesItsKeptOutcome) {
  expect_kept_outcome(SESSIONS / "replay_play");
}

TEST(ReplayPlayEndToEnd, TheItemSessionMatchesItsKeptOutcome) {
  if (const char* v = std::getenv("KRV_REPLAY_LONG"); !v || std::string(v) != "1")
    GTEST_SKIP() << "25 simulated minutes: KRV_REPLAY_LONG=1 plays it (./scripts/soak.sh does)";
  expect_kept_outcome(SESSIONS / "replay_items");
}

}  // namespace
