// The SoundFont synthesizer: set-up, rendering a stand-in song into a mix buffer the
// way the audio thread does, silence on pause and with the music volume at 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/folders.h"
#include "audio/game_music.h"
#include "platform/clock.h"
#include "tests/audio/music_support.h"

namespace {

const char* const SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2";

struct Level {
  double rms = 0;
  float peak = 0;
};

// Renders `ms` of music in 10 ms pieces as the mixing callback would, on top of a mix
// that already holds `floor`; the song moves on the virtual clock between pieces.
Level render_for(int ms, float floor = 0.0f) {
  constexpr int FRAMES = 441;
  float buffer[2 * FRAMES];
  double sum = 0;
  float peak = 0;
  size_t count = 0;
  for (int t = 0; t < ms; t += 10) {
    advance_virtual_clock(10000000u);
    music_advance_to(ticks_ns());
    for (float& v : buffer) v = floor;
    music_render_into(buffer, FRAMES);
    for (float v : buffer) {
      const float x = v - floor;
      sum += static_cast<double>(x) * x;
      peak = std::max(peak, std::fabs(x));
      ++count;
    }
  }
  return Level{std::sqrt(sum / static_cast<double>(count)), peak};
}

class Synth : public ::testing::Test {
 protected:
  void SetUp() override {
    // scripts/setup.sh installs it: without it these checks would pass by doing nothing.
    ASSERT_TRUE(fs::exists(SOUNDFONT))
        << "no SoundFont at " << SOUNDFONT << " (Debian package timgm6mb-soundfont)";
    unsetenv("KRV_MIDI_LOG");
    use_virtual_clock(1000000000u);
    music_drive_from_caller(1);
    set_translation_folder(nullptr);
    set_game_folder(KRV_STANDIN_DIR "/game");
    music_set_volume(10);
    ASSERT_EQ(synth_configure(1, SOUNDFONT), 0);
  }
  void TearDown() override {
    song_free();
    synth_configure(0, nullptr);
    music_drive_from_caller(0);
    set_clock_source(nullptr);
  }
};

TEST(SynthSetUp, RefusesWhatCannotBeLoaded) {
  ASSERT_TRUE(fs::exists(SOUNDFONT)) << "no SoundFont at " << SOUNDFONT;
  synth_shutdown();  // none loaded, whatever ran before
  unsetenv("KRV_MUS_IZ");
  testing::internal::CaptureStderr();
  EXPECT_EQ(synth_configure(1, nullptr), -1);
  EXPECT_EQ(synth_configure(1, "/nonexistent/none.sf2"), -1);
  EXPECT_EQ(synth_configure(1, KRV_STANDIN_DIR "/game/TUNE1.MDS"), -1);  // not a SoundFont
  // The library says nothing of its own: the program writes its one line about it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  float buffer[64];
  for (float& v : buffer) v = 0.5f;
  music_render_into(buffer, 32);
  for (float v : buffer) EXPECT_EQ(v, 0.5f);
}

TEST_F(Synth, RendersAStandInSongAndAddsToTheMix) {
  // Silent before any note, and what is in the mix stays there.
  const Level before = render_for(50, 0.25f);
  EXPECT_EQ(before.peak, 0.0f);
  ASSERT_EQ(song_select("TUNE1.MDS", 1), 1);
  const Level playing = render_for(1500, 0.25f);
  std::printf("TUNE1 through the SoundFont: rms %.4f peak %.4f\n", playing.rms, playing.peak);
  EXPECT_GT(playing.rms, 0.005);
  EXPECT_LT(playing.peak, 1.0f);
}

TEST_F(Synth, PauseSilencesTheSong) {
  ASSERT_EQ(song_select("TUNE2.MDS", 1), 1);
  const Level playing = render_for(1000);
  song_pause();
  render_for(1500);  // release tails die away
  const Level paused = render_for(300);
  std::printf("TUNE2 playing rms %.4f, paused rms %.6f\n", playing.rms, paused.rms);
  EXPECT_GT(playing.rms, 0.005);
  EXPECT_LT(paused.rms, playing.rms * 0.01);
  song_resume();
  EXPECT_GT(render_for(1000).rms, 0.005);
}

TEST_F(Synth, AStoppedSongFallsSilentAtOnce) {
  ASSERT_EQ(song_select("TUNE1.MDS", 1), 1);
  ASSERT_GT(render_for(800).rms, 0.005);
  song_free();
  // No release tails: the next song would otherwise share its voices with them.
  EXPECT_EQ(render_for(20).peak, 0.0f);
}

TEST_F(Synth, VolumeScalesTheMusic) {
  double rms[3];
  const int settings[3] = {10, 5, 0};
  for (int i = 0; i < 3; ++i) {
    music_set_volume(settings[i]);
    ASSERT_EQ(song_select("TUNE3.MDS", 1), 1);
    rms[i] = render_for(1200).rms;
    song_free();  // the reset stops every voice: nothing of this song is heard in the next
  }
  std::printf("TUNE3 rms at settings 10, 5, 0: %.4f %.4f %.6f\n", rms[0], rms[1], rms[2]);
  // Setting 5 scales velocities and channel volumes to a quarter each: about -24 dB,
  // quieter but still heard.
  EXPECT_GT(rms[0], rms[1] * 6);
  EXPECT_LT(rms[0], rms[1] * 40);
  EXPECT_LT(rms[2], 1e-5);
}

TEST_F(Synth, SwitchedOffItAddsNothing) {
  ASSERT_EQ(song_select("TUNE1.MDS", 1), 1);
  ASSERT_GT(render_for(800).rms, 0.005);
  ASSERT_EQ(synth_configure(0, nullptr), 0);
  EXPECT_EQ(render_for(100).peak, 0.0f);
  // Switched on again, the loaded SoundFont serves without a path.
  EXPECT_EQ(synth_configure(1, nullptr), 0);
}

}  // namespace
