// The program on the stand-in copy, headless, recording its mix while the credits
// loop their sound: the recording is the credits sound itself, sample for sample,
// and with KRV_TV_SES the same sound through the TV filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "audio/mixer.h"
#include "audio/wav.h"
#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

constexpr uint32_t CREDITS_SOUND_NAME = 10080;
constexpr int RUN_MS = 5500;

struct ProgramRun {
  std::vector<float> mix;  // interleaved left / right
  std::string output;
  int status = -1;
};

ProgramRun run_program(const TempDir& dir, const std::string& extra_env, bool real_clock = false) {
  const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
  const fs::path user = dir.path / "user";
  fs::create_directories(user);
  const fs::path recording = dir.path / "rec.f32";
  const std::string command = "env -u KRV_TV_SES -u KRV_SENTEZ -u KRV_CRT -u KRV_SANAL_SAAT " +
                              whole_program::headless_env(real_clock) + "KRV_OTO=1 KRV_SENTEZ=0 " +
                              extra_env + " KRV_KAYIT_DIZIN='" + user.string() + "' KRV_SES_KAYIT='" +
                              recording.string() + "' KRV_SURE=" + std::to_string(RUN_MS) +
                              " '" KRV_PROGRAM "' '" + game.string() + "' --pencere --hemen > '" +
                              (dir.path / "out.txt").string() + "' 2>&1";
  ProgramRun run;
  run.status = std::system(command.c_str());
  run.output = read_file(dir.path / "out.txt");
  const std::string bytes = read_file(recording);
  EXPECT_EQ(bytes.size() % 8, 0u) << "whole stereo float frames";
  run.mix.resize(bytes.size() / 4);
  std::memcpy(run.mix.data(), bytes.data(), run.mix.size() * 4);
  return run;
}

// The credits sound as the game has it, decoded by the program's own reader.
WaveData credits_sound() {
  const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
  set_game_folder(game.c_str());
  set_translation_folder(nullptr);
  EXPECT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  size_t size = 0;
  uint8_t* image = load_game_file(mem_string(CREDITS_SOUND_NAME), &size);
  WaveData wave;
  EXPECT_NE(image, nullptr) << mem_string(CREDITS_SOUND_NAME);
  if (!image) return wave;
  EXPECT_EQ(wave_decode(image, static_cast<uint32_t>(size), &wave), 0);
  std::free(image);
  return wave;
}

// First frame from which the recording equals the looped sound at 44,100 / rate
// output frames per source frame; -1 when there is none.
long find_start(const std::vector<float>& mix, const WaveData& w, double gain, long* matched) {
  const long frames = static_cast<long>(mix.size() / 2);
  const double step = w.sample_rate / 44100.0;
  long first_loud = 0;
  while (first_loud < frames && mix[2 * first_loud] == 0.0f) ++first_loud;
  for (long start = 0; start <= first_loud && start < frames; ++start) {
    double position = 0;
    long j = start;
    for (; j < frames; ++j, position += step) {
      uint32_t index = static_cast<uint32_t>(position);
      if (index >= w.frame_count) {
        position -= w.frame_count;
        index = static_cast<uint32_t>(position);
      }
      const float expected = w.samples[index] * static_cast<float>(gain);
      if (mix[2 * j] != expected || mix[2 * j + 1] != expected) break;
    }
    if (j - start > 1000) {
      *matched = j - start;
      return start;
    }
  }
  return -1;
}

double rms(const std::vector<float>& mix, size_t from) {
  double sum = 0;
  for (size_t i = from; i < mix.size(); ++i) sum += static_cast<double>(mix[i]) * mix[i];
  return mix.size() > from ? std::sqrt(sum / static_cast<double>(mix.size() - from)) : 0.0;
}

// sox's "RMS amplitude" of the raw recording, or -1 when sox is not there.
double sox_rms(const fs::path& raw) {
  const std::string command =
      "sox -t raw -r 44100 -e floating-point -b 32 -c 2 '" + raw.string() + "' -n stat 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) text += line;
  if (pclose(pipe) != 0) return -1;
  const size_t at = text.find("RMS     amplitude:");
  double value = -1;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "RMS amplitude: %lf", &value) != 1) return -1;
  return value;
}

// On the real clock the mix goes through the (dummy) audio device on its own thread; in
// virtual time the program mixes exactly the frames the simulated time covers.
class RecordingEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(RecordingEndToEnd, CreditsLoopTheirSoundSampleForSample) {
  const bool real_clock = GetParam();
  const WaveData sound = credits_sound();
  ASSERT_GT(sound.frame_count, 0u);
  ASSERT_EQ(sound.channels, 1u);
  TempDir dir("audio-e2e");
  const ProgramRun run = run_program(dir, "KRV_SES_IZ=1", real_clock);
  ASSERT_EQ(run.status, 0) << run.output;
  const long frames = static_cast<long>(run.mix.size() / 2);
  if (real_clock) {
    // The dummy device runs in real time: most of the run is recorded.
    EXPECT_GT(frames, 44100L * (RUN_MS - 2000) / 1000);
    EXPECT_LT(frames, 44100L * (RUN_MS + 2000) / 1000);
  } else {
    // The sound opens at start-up and the run ends at the first wait past the end
    // time: the recording covers the run to within one frame wait.
    EXPECT_GE(frames, 44100L * RUN_MS / 1000);
    EXPECT_LE(frames, 44100L * (RUN_MS + 20) / 1000);
  }

  long matched = 0;
  const long start = find_start(run.mix, sound, 1.0, &matched);
  ASSERT_GE(start, 0) << "the recording never shows the credits sound";
  for (long j = 0; j < start; ++j)
    ASSERT_EQ(run.mix[2 * j], 0.0f) << "silence before the credits, frame " << j;
  // The whole rest is the sound, looped without a gap across its end.
  EXPECT_EQ(start + matched, frames) << "the loop broke off at frame " << start + matched;
  const long one_pass = static_cast<long>(sound.frame_count) * 44100 / static_cast<long>(sound.sample_rate);
  EXPECT_GT(matched, one_pass) << "the run should outlast one pass of the sound";

  const double level = rms(run.mix, static_cast<size_t>(2 * start));
  EXPECT_GT(level, 0.01);
  if (const double sox = sox_rms(dir.path / "rec.f32"); sox >= 0) {
    // sox measures the whole file, silence included.
    EXPECT_NEAR(sox, rms(run.mix, 0), 2e-3);
  }

  // One trace line per callback, each for a whole request, in the exact format.
  std::istringstream lines(run.output);
  std::string line;
  long traced_frames = 0;
  double last_produced = 0;
  int traced = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("[ses]", 0) != 0) continue;
    double wall = 0, produced = 0;
    int request = 0, total = 0, queued = 0;
    void* stream = nullptr;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[ses] %lf sn duvar, %lf sn uretilen, istek %d, toplam %d, kuyruk %d akis %p",
                          &wall, &produced, &request, &total, &queued, &stream),
              6)
        << line;
    char again[256];
    std::snprintf(again, sizeof again,
                  "[ses] %.3f sn duvar, %.3f sn uretilen, istek %d, toplam %d, kuyruk %d akis %p", wall,
                  produced, request, total, queued, stream);
    EXPECT_EQ(line, again);
    EXPECT_GT(request, 0);
    traced_frames += request;
    last_produced = produced;
    ++traced;
  }
  EXPECT_GT(traced, 10);
  EXPECT_EQ(traced_frames, frames) << "the trace counts what was recorded";
  EXPECT_NEAR(last_produced, frames / 44100.0, 0.001);
  std::free(sound.samples);
}

INSTANTIATE_TEST_SUITE_P(Clocks, RecordingEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "RealClock" : "VirtualTime";
                         });

TEST(TvRecordingEndToEnd, TvSoundFiltersTheRecording) {
  const WaveData sound = credits_sound();
  ASSERT_GT(sound.frame_count, 0u);
  TempDir tv_dir("audio-e2e-tv2");
  const ProgramRun tv = run_program(tv_dir, "KRV_TV_SES=1");
  ASSERT_EQ(tv.status, 0) << tv.output;
  ASSERT_GT(tv.mix.size(), 44100u);
  long loud = 0;
  for (size_t i = 0; i < tv.mix.size(); i += 2) {
    ASSERT_EQ(tv.mix[i], tv.mix[i + 1]) << "the TV sound is the same on both sides, frame " << i / 2;
    ASSERT_LE(std::fabs(tv.mix[i]), 1.0f);
    loud += tv.mix[i] != 0.0f;
  }
  EXPECT_GT(loud, 44100);
  long unused = 0;
  EXPECT_EQ(find_start(tv.mix, sound, 1.0, &unused), -1) << "the filter changes the sound";

  // The same sound through the mixer here, filter on from silence, gives the same
  // recording from the sound's first frame on.
  set_effects_volume(10);
  std::vector<uint8_t> image;
  {
    size_t size = 0;
    uint8_t* bytes = load_game_file(mem_string(CREDITS_SOUND_NAME), &size);
    ASSERT_NE(bytes, nullptr);
    image.assign(bytes, bytes + size);
    std::free(bytes);
  }
  long first = 0;
  while (first < static_cast<long>(tv.mix.size() / 2) && tv.mix[2 * first] == 0.0f) ++first;
  // The sound's first samples may be silent: try the block starts just before.
  const long frames_after = 2000;
  bool same = false;
  for (long start_frame = first; start_frame >= 0 && start_frame > first - 4 * 1024 && !same; --start_frame) {
    audio_close();
    tv_filter_enable(0);
    tv_filter_enable(1);
    const int32_t v = wave_create(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_GE(v, 0);
    voice_play(v, 1);
    const float* m = mix_frames(static_cast<int>(frames_after));
    ASSERT_NE(m, nullptr);
    if (start_frame + frames_after > static_cast<long>(tv.mix.size() / 2)) continue;
    same =
        std::memcmp(m, &tv.mix[static_cast<size_t>(2 * start_frame)], sizeof(float) * 2 * frames_after) == 0;
  }
  EXPECT_TRUE(same) << "the TV recording is not the filtered credits sound";
  audio_close();
  tv_filter_enable(0);
  std::free(sound.samples);
}

}  // namespace
