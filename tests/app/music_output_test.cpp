// The music output on a system whose MIDI path has no synthesizer: the SoundFont
// synthesizer takes over with the first SoundFont found, or the music stays silent
// with one line saying why. The port probe and the places searched are the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/data_paths.h"
#include "app/music_output.h"
#include "audio/music.h"
#include "tests/audio/music_support.h"

namespace {

const char* const SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2";

int probe_calls = 0;
int no_port() { return ++probe_calls, 0; }
int port() { return ++probe_calls, 1; }

// A second of one held note on channel 1, looped.
Bytes held_note_song() {
  return make_mds(96, 1,
                  {{0,
                    {{0, short_msg(0xC0, 0, 0)},
                     {0, short_msg(0xB0, 7, 127)},
                     {0, short_msg(0x90, 60, 110)},
                     {192, short_msg(0x80, 60, 0)}}}});
}

// RMS of what the synthesizer adds to a silent mix over `pieces` 10 ms pieces, the
// music thread allowed 10 ms further on its clock before each piece.
double rendered_rms(int pieces) {
  constexpr int FRAMES = 441;
  float buffer[2 * FRAMES];
  double sum = 0;
  const uint64_t base = fake_clock::now.load();
  for (int i = 1; i <= pieces; ++i) {
    EXPECT_TRUE(fake_clock::run_until(base, static_cast<uint64_t>(i) * 10));
    for (float& v : buffer) v = 0.0f;
    music_render_into(buffer, FRAMES);
    for (float v : buffer) sum += static_cast<double>(v) * v;
  }
  return std::sqrt(sum / (2.0 * FRAMES * pieces));
}

class MusicOutput : public ::testing::Test {
 protected:
  TempDir dir{"music-output"};
  fs::path messages_path = dir.path / "messages.txt";
  void SetUp() override {
    unsetenv("KRV_MIDI_LOG");
    probe_calls = 0;
    synth_configure(0, nullptr);
    music_set_volume(10);
    fake_clock::reset();
  }
  void TearDown() override {
    music_stop();
    // Unloaded, so that the next test's SoundFont is loaded anew.
    synth_shutdown();
    music_set_clock(nullptr);
  }
  // The fallback's result and what it wrote.
  int decide(int synth, const MusicOutputSeams& seams, std::string& said) {
    FILE* messages = std::fopen(messages_path.c_str(), "w");
    EXPECT_NE(messages, nullptr);
    const int result = music_output_fallback(synth, seams, messages);
    std::fclose(messages);
    said = read_file(messages_path);
    return result;
  }
  double play_and_measure() {
    const Bytes song = held_note_song();
    EXPECT_EQ(music_play(song.data(), song.size(), 1), 0);
    const double level = rendered_rms(30);
    music_stop();
    return level;
  }
};

TEST_F(MusicOutput, NoPortAndASoundFontPlaysThroughTheSynthesizer) {
  if (!fs::exists(SOUNDFONT)) GTEST_SKIP() << "no SoundFont at " << SOUNDFONT << " (timgm6mb-soundfont)";
  // A link of another name: the search takes whatever lies at the places it is given.
  const fs::path linked = dir.path / "sounds" / "sf2" / "gm.sf2";
  fs::create_directories(linked.parent_path());
  fs::create_symlink(SOUNDFONT, linked);
  const MusicOutputSeams seams{no_port, {(dir.path / "missing.sf2").string(), linked.string()}};
  std::string said;
  EXPECT_EQ(decide(0, seams, said), 1);
  EXPECT_EQ(probe_calls, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("Korvan: ", 0), 0u) << said;
  EXPECT_NE(said.find(linked.string()), std::string::npos) << said;
  EXPECT_NE(said.find("SoundFont synthesizer"), std::string::npos) << said;
  EXPECT_GT(play_and_measure(), 0.001);
}

TEST_F(MusicOutput, NeitherPortNorSoundFontIsSilenceAndOneLine) {
  const MusicOutputSeams seams{no_port, {(dir.path / "none.sf2").string(), (dir.path / "none.sf3").string()}};
  std::string said;
  EXPECT_EQ(decide(0, seams, said), 0);
  EXPECT_EQ(probe_calls, 1);
  EXPECT_EQ(said,
            "Korvan: sistemin MIDI sentezleyicisi ve SoundFont yok, müzik çalmayacak. / No system MIDI "
            "synthesizer and no SoundFont: there will be no music (a General MIDI SoundFont such as Debian's "
            "timgm6mb-soundfont brings it).\n");
  EXPECT_EQ(play_and_measure(), 0.0);
}

TEST_F(MusicOutput, WhatWasAskedForStaysWithoutAWord) {
  const MusicOutputSeams with_port{port, {SOUNDFONT}};
  std::string said;
  // A system synthesizer is there: it plays.
  EXPECT_EQ(decide(0, with_port, said), 0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(probe_calls, 1);
  // The SoundFont synthesizer was asked for and is set up already: no probe at all.
  const MusicOutputSeams no_port_seams{no_port, {SOUNDFONT}};
  EXPECT_EQ(decide(1, no_port_seams, said), 1);
  EXPECT_EQ(said, "");
  EXPECT_EQ(probe_calls, 1);
  // A MIDI log hears every message whatever the outputs.
  setenv("KRV_MIDI_LOG", (dir.path / "midi.txt").c_str(), 1);
  EXPECT_EQ(decide(0, no_port_seams, said), 0);
  unsetenv("KRV_MIDI_LOG");
  EXPECT_EQ(said, "");
  EXPECT_EQ(probe_calls, 1);
  EXPECT_EQ(play_and_measure(), 0.0) << "the synthesizer stayed off";
}

// The web page's SoundFont comes after the start: one that arrives after the fallback
// found nothing is taken then, once; where the fallback had an output, it changes nothing.
TEST_F(MusicOutput, ASoundFontThatArrivesLaterIsTakenWhenNoneWasFound) {
  if (!fs::exists(SOUNDFONT)) GTEST_SKIP() << "no SoundFont at " << SOUNDFONT << " (timgm6mb-soundfont)";
  const fs::path later = dir.path / "later.sf2";
  const MusicOutputSeams seams{no_port, {later.string()}};
  std::string said;
  const auto arrived = [&] {
    FILE* messages = std::fopen(messages_path.c_str(), "w");
    EXPECT_NE(messages, nullptr);
    const int result = music_output_soundfont_arrived(seams, messages);
    std::fclose(messages);
    said = read_file(messages_path);
    return result;
  };
  // A port at the start: nothing is awaited, whatever comes.
  fs::create_symlink(SOUNDFONT, later);
  EXPECT_EQ(decide(0, MusicOutputSeams{port, {later.string()}}, said), 0);
  EXPECT_EQ(arrived(), 0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(play_and_measure(), 0.0);
  // Nothing to play through at the start; a call while the file is still missing keeps waiting.
  fs::remove(later);
  EXPECT_EQ(decide(0, seams, said), 0);
  EXPECT_EQ(arrived(), 0);
  EXPECT_NE(said.find("there will be no music"), std::string::npos) << said;
  fs::create_symlink(SOUNDFONT, later);
  EXPECT_EQ(arrived(), 1);
  EXPECT_NE(said.find("SoundFont synthesizer (" + later.string() + ")"), std::string::npos) << said;
  EXPECT_GT(play_and_measure(), 0.001);
  // Taken once: a second call does nothing.
  EXPECT_EQ(arrived(), 0);
  EXPECT_EQ(said, "");
}

TEST_F(MusicOutput, AFileThatIsNoSoundFontIsPassedOver) {
  if (!fs::exists(SOUNDFONT)) GTEST_SKIP() << "no SoundFont at " << SOUNDFONT << " (timgm6mb-soundfont)";
  const fs::path junk = dir.path / "junk.sf2";
  write_file(junk, std::string(4096, 'x'));
  const MusicOutputSeams seams{no_port, {junk.string(), SOUNDFONT}};
  std::string said;
  EXPECT_EQ(decide(0, seams, said), 1);
  EXPECT_NE(said.find(SOUNDFONT), std::string::npos) << said;
  EXPECT_EQ(said.find(junk.string()), std::string::npos) << said;
}

// A SoundFont damaged behind a whole header: the loaders' own complaints (the helper
// library's GLib lines among them) stay off standard error, and it is passed over.
TEST_F(MusicOutput, ADamagedSoundFontIsPassedOverWithoutTheLibrariesLines) {
  const fs::path damaged = dir.path / "damaged.sf2";
  std::string body = "sfbk";
  body += "LIST";
  body += std::string("\xC8\x00\x00\x00", 4);
  body += "INFO" + std::string(196, '\x07') + std::string(400, 'j');
  const uint32_t length = static_cast<uint32_t>(body.size());
  write_file(damaged, "RIFF" + std::string(reinterpret_cast<const char*>(&length), 4) + body);
  const MusicOutputSeams seams{no_port, {damaged.string()}};
  std::string said;
  testing::internal::CaptureStderr();
  EXPECT_EQ(decide(0, seams, said), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  EXPECT_EQ(said.find(damaged.string()), std::string::npos) << said;
  EXPECT_NE(said.find("no SoundFont"), std::string::npos) << said;
}

TEST(MusicOutputSeamsDefault, ProgramSoundFontFirstThenTheSystemPlaces) {
  const MusicOutputSeams seams = default_music_output_seams("/opt/korvan/GeneralUser-GS.sf2");
  ASSERT_GE(seams.soundfonts.size(), 5u);
  EXPECT_EQ(seams.soundfonts[0], "/opt/korvan/GeneralUser-GS.sf2");
  EXPECT_EQ(seams.soundfonts[1], "/usr/share/sounds/sf2/default-GM.sf2");
  EXPECT_NE(seams.has_midi_port, nullptr);
  EXPECT_EQ(default_music_output_seams(nullptr).soundfonts[0], "/usr/share/sounds/sf2/default-GM.sf2");
}

}  // namespace
