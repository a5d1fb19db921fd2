// The mix during real play, recorded: after the credits' own sound the title and the
// held serve are silent, and only a launched ball brings the paddle's and bricks'
// sounds into the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/session_support.h"

namespace {

constexpr double RATE = 44100.0;
constexpr double SILENT = 1e-4;

// Root mean square of both channels over [from, to) seconds of the recording.
double rms(const std::vector<float>& mix, double from, double to) {
  const size_t first = static_cast<size_t>(from * RATE) * 2;
  const size_t last = std::min(mix.size(), static_cast<size_t>(to * RATE) * 2);
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += static_cast<double>(mix[i]) * mix[i];
  return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

// The loudest quarter second in [from, to) seconds.
double loudest(const std::vector<float>& mix, double from, double to) {
  double most = 0;
  for (double t = from; t + 0.25 <= to; t += 0.25) most = std::max(most, rms(mix, t, t + 0.25));
  return most;
}

struct Serve {
  const char* name;
  const char* launch;  // script entries after play started
  bool sounds;
};

// The recording starts with the audio device, shortly after the script's clock, so its
// times run a little behind the script's.
TEST(PlaySoundEndToEnd, OnlyALaunchedBallSoundsInPlay) {
  const Serve serves[] = {{"launched", ";8000:L;8050:l", true}, {"held", "", false}};
  TempDir dir("play-sound");
  for (const Serve& serve : serves) {
    SCOPED_TRACE(serve.name);
    const std::string script = std::string("2500:K20;5600:M400,240;5700:L;5750:l") + serve.launch;
    const session::ProgramRun run =
        session::run_program(dir.path / serve.name, {script, 10500, "--hemen", 0, true});
    ASSERT_EQ(run.status, 0) << run.output;
    const double seconds = static_cast<double>(run.mix.size()) / 2 / RATE;
    ASSERT_GT(seconds, 9.5) << run.output;
    EXPECT_GT(loudest(run.mix, 0, 2.4), 0.05) << "the credits' sound is missing";
    EXPECT_LT(loudest(run.mix, 3.2, 7.5), SILENT) << "title or held serve not silent";
    if (serve.sounds) {
      EXPECT_GT(loudest(run.mix, 7.5, seconds), 0.01) << "no sound after the launch";
    } else {
      EXPECT_LT(loudest(run.mix, 7.5, seconds), SILENT);
    }
  }
}

}  // namespace
