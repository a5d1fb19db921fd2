// The few whole-program runs on the real clock, for what only the real clock shows:
// frame pacing holds its rate, and the music thread plays a song by itself. Every other
// whole-program test runs in virtual time. The margins are wide: these runs share the
// machine with whatever else it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

// The credits, then (Space) the title, then (a click) play, whose song starts with it.
whole_program::Finished run_to_play(const TempDir& dir, const std::string& extra_env) {
  whole_program::Launch launch;
  launch.user = dir.path / "user";
  fs::create_directories(launch.user);
  launch.real_clock = true;
  // A long press: a loaded machine may run no frame for a while.
  launch.script = "2500:K20;5500:M320,240;5600:L;7000:l";
  launch.quit_ms = 10000;
  launch.switches = "--pencere --hemen --ingilizce";
  launch.unset = "-u KRV_TV_SES -u KRV_SENTEZ -u KRV_CRT";
  launch.extra_env = extra_env;
  return whole_program::run(launch, dir.path / "out.txt");
}

TEST(RealClockEndToEnd, PacingPresentsAboutSixtyFramesASecond) {
  TempDir dir("real-pacing");
  const whole_program::Finished run = run_to_play(dir, "KRV_FPS=1");
  ASSERT_EQ(run.status, 0) << run.output;
  // "[fps AT] N": N frames presented since the report before, at AT ms.
  std::istringstream lines(run.output);
  std::vector<std::pair<unsigned long long, int>> reports;
  for (std::string line; std::getline(lines, line);) {
    unsigned long long at = 0;
    int fps = 0;
    if (std::sscanf(line.c_str(), "[fps %llu] %d", &at, &fps) == 2) reports.emplace_back(at, fps);
  }
  ASSERT_GE(reports.size(), 2u) << run.output;
  // Paced by the timer: never more frames than the display's rate allows in the time
  // they took, however the machine's load stretched single seconds. The first report's
  // span is unknown, so the count starts after it; one frame of slack for the edges.
  int frames = 0;
  for (size_t i = 1; i < reports.size(); ++i) frames += reports[i].second;
  const double seconds = static_cast<double>(reports.back().first - reports.front().first) / 1000.0;
  EXPECT_LE(frames, static_cast<int>(seconds * 60.0) + 2) << run.output;
  EXPECT_GT(frames, 0);
}

TEST(RealClockEndToEnd, TheMusicThreadPlaysTheSongByItself) {
  TempDir dir("real-music");
  const fs::path log = dir.path / "midi.log";
  const whole_program::Finished run = run_to_play(dir, "KRV_MIDI_LOG='" + log.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(read_file(log));
  double last = -1, first = -1;
  int events = 0;
  for (std::string line; std::getline(lines, line);) {
    double ms = 0;
    unsigned message = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %x", &ms, &message), 2) << line;
    EXPECT_GE(ms, last) << "times run forward";
    if (first < 0) first = ms;
    last = ms;
    ++events;
  }
  EXPECT_GT(events, 20);
  EXPECT_GT(last - first, 300.0) << "the song went on in time, not all at once";
}

}  // namespace
