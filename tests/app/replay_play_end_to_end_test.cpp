// The kept play session in virtual time: the paddle returns the ball from every zone,
// the ball meets both walls and the ceiling, items are caught and the lasers fire. Its
// outcome (a capture every two seconds, the mix, the music's messages) matches the one
// kept in tests/app/replay_play/, so a change to play's rules that was not meant (an
// aim angle, a bounce's sound, an item's score) shows up with the first differing entry
// named. After a deliberate change, ./scripts/update-replay.sh records the new outcome.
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

const fs::path KEPT = fs::path(KRV_SOURCE_DIR) / "tests/app/replay_play";

using kept_session::digest;

using kept_session::Lines;

Lines run_session(const TempDir& dir, int* status) {
  const kept_session::Session session = kept_session::read(KEPT / "session.txt");
  EXPECT_FALSE(session.script.empty()) << "no script in " << KEPT / "session.txt";
  const whole_program::Launch launch = kept_session::launch_in(dir.path, session, 2000);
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

TEST(ReplayPlayEndToEnd, ThePlaySessionMatchesItsKeptOutcome) {
  TempDir dir("replay-play");
  int status = -1;
  const Lines actual = run_session(dir, &status);
  ASSERT_EQ(status, 0) << read_file(dir.path / "out.txt");
  ASSERT_GE(actual.size(), 50u) << "the session ended early";

  if (const char* update = std::getenv("KRV_REPLAY_UPDATE"); update && std::string(update) == "1") {
    std::string text =
        "# The play session's outcome: the SHA-256 of every capture and recording it leaves.\n"
        "# Written by ./scripts/update-replay.sh.\n";
    for (const auto& [name, hex] : actual) text += name + " " + hex + "\n";
    write_file(KEPT / "outcome.txt", text);
    GTEST_SKIP() << "recorded the outcome in " << KEPT;
  }

  const Lines expected = kept_session::read_outcome(KEPT / "outcome.txt");
  ASSERT_FALSE(expected.empty()) << "no kept outcome in " << KEPT << "; run ./scripts/update-replay.sh";
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i].first + " " + actual[i].second : "(nothing)";
    const std::string e = i < expected.size() ? expected[i].first + " " + expected[i].second : "(nothing)";
    ASSERT_EQ(a, e) << "the play session no longer gives its kept outcome at entry " << i
                    << "; after a deliberate change to the game, record it with ./scripts/update-replay.sh";
  }
}

}  // namespace
