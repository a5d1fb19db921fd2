// Sound and music on the simulated clock: the mix covers exactly the frames the
// simulated time covers, however the time is cut into waits, and the music is sent
// at its own due times, as the music thread would send it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "platform/clock.h"
#include "tests/audio/music_support.h"
#include "tests/audio/wav_builder.h"

namespace {

using fake_clock::MS;

// Whole frames at 44,100 Hz in `ns` nanoseconds, worked out apart from the mixer's own
// arithmetic: 44,100 / 10^9 = 441 / 10^7.
uint64_t frames_in(uint64_t ns) { return ns * 441u / 10000000u; }

class VirtualTime : public ::testing::Test {
 public:
  TempDir dir{"virtual-audio"};
  fs::path recording = dir.path / "mix.f32";
  fs::path log = dir.path / "midi.log";

  void SetUp() override {
    music_stop();
    unsetenv("KRV_MUS_IZ");
    unsetenv("KRV_MIDI_LOG");
    music_set_volume(10);
    set_effects_volume(10);
  }
  void TearDown() override {
    music_stop();
    audio_follow_virtual_clock(0);
    set_clock_source(nullptr);
    unsetenv("KRV_SES_KAYIT");
    unsetenv("KRV_MIDI_LOG");
  }
  // Starts the virtual output at `start_ns` with the recording going to `path`.
  void start(uint64_t start_ns, const fs::path& path) {
    setenv("KRV_SES_KAYIT", path.c_str(), 1);
    use_virtual_clock(start_ns);
    audio_follow_virtual_clock(1);
    ASSERT_EQ(audio_open(), 0);
    EXPECT_EQ(audio_is_open(), 1);
  }
  // Ends the run and returns the recording (the output switch closes it).
  std::vector<float> finish(const fs::path& path) {
    audio_follow_virtual_clock(0);
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size() % 8, 0u);
    std::vector<float> mix(bytes.size() / 4);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 4);
    return mix;
  }
};

// A looping sound mixed while the clock moves in the given steps from start_ns.
std::vector<float> looped_sound_over(VirtualTime& t, const fs::path& path, uint64_t start_ns,
                                     const std::vector<uint64_t>& steps) {
  const std::vector<uint8_t> wav = wav16(1, 22050, {0, 8000, 16000, -8000, -16000, 3000, 7});
  t.start(start_ns, path);
  const int32_t voice = wave_create(wav.data(), static_cast<uint32_t>(wav.size()));
  EXPECT_GE(voice, 0);
  voice_play(voice, 1);
  for (uint64_t step : steps) delay_ns(step);
  return t.finish(path);
}

TEST_F(VirtualTime, TheMixCoversExactlyTheSimulatedTime) {
  // Steps of every size, none a whole number of frames: 1 ms, a frame wait, a few
  // nanoseconds, a long delay. A drifting carry would lose or gain frames.
  std::vector<uint64_t> steps;
  for (int i = 0; i < 600; ++i) steps.insert(steps.end(), {1000000u, 16666666u, 7u, 333u});
  steps.push_back(3123456789u);
  uint64_t total = 0;
  for (uint64_t s : steps) total += s;
  const uint64_t start_ns = 1234567891u;
  const std::vector<float> chopped = looped_sound_over(*this, recording, start_ns, steps);
  EXPECT_EQ(chopped.size() / 2, frames_in(start_ns + total) - frames_in(start_ns));

  // The same time in one wait gives the same samples: how time is cut into waits
  // changes nothing.
  const std::vector<float> whole = looped_sound_over(*this, dir.path / "whole.f32", start_ns, {total});
  ASSERT_EQ(whole.size(), chopped.size());
  EXPECT_EQ(std::memcmp(whole.data(), chopped.data(), whole.size() * 4), 0);
  bool loud = false;
  for (float v : whole) loud = loud || v != 0.0f;
  EXPECT_TRUE(loud);
}

TEST_F(VirtualTime, NothingIsMixedWhileTheOutputIsClosed) {
  start(0, recording);
  delay_ns(10 * MS);
  audio_close();
  EXPECT_EQ(audio_is_open(), 0);
  delay_ns(500 * MS);  // not recorded, and not made up for later
  ASSERT_EQ(audio_open(), 0);
  delay_ns(20 * MS);
  const std::vector<float> mix = finish(recording);
  EXPECT_EQ(mix.size() / 2, frames_in(10 * MS) + (frames_in(530 * MS) - frames_in(510 * MS)));
}

TEST_F(VirtualTime, MusicIsSentAtItsDueTimesWithoutAThread) {
  setenv("KRV_MIDI_LOG", log.c_str(), 1);
  const Bytes song = make_mds(120, 1,
                              {MdsBuffer{999,
                                         {{0, tempo_event(500000)},
                                          {0, short_msg(0x90, 60, 100)},
                                          {60, NOP_EVENT},
                                          {60, short_msg(0x80, 60, 0)},
                                          {0, tempo_event(250000)}}},
                               MdsBuffer{5, {{120, short_msg(0x99, 36, 90)}}}});
  start(2000 * MS, recording);
  ASSERT_EQ(music_play(song.data(), song.size(), 0), 0);
  EXPECT_EQ(music_running(), 1);
  // Waits of 16 ms never fall on the events' times; the log still has them exact.
  for (int i = 0; i < 60 && music_running(); ++i) delay_ns(16 * MS);
  EXPECT_EQ(music_running(), 0) << "the song ended by itself";
  std::vector<std::string> expected{"0.000 643c90", "500.000 003c80", "750.000 5a2499"};
  for (const std::string& l : all_notes_off_lines("750.000")) expected.push_back(l);
  EXPECT_EQ(read_lines(log), expected);
  finish(recording);
}

TEST_F(VirtualTime, APauseStopsTheSongsTimeAndItsNotes) {
  setenv("KRV_MIDI_LOG", log.c_str(), 1);
  const Bytes song =
      make_mds(120, 1, {MdsBuffer{999, {{0, short_msg(0x90, 60, 100)}, {240, short_msg(0x80, 60, 0)}}}});
  start(0, recording);
  ASSERT_EQ(music_play(song.data(), song.size(), 1), 0);
  delay_ns(100 * MS);
  music_pause(1);
  delay_ns(1000 * MS);  // the pause: no events, and the song's time stands still
  EXPECT_EQ(music_next_event_ns(), UINT64_MAX);
  music_pause(0);
  delay_ns(950 * MS);  // the note-off falls due 900 ms after the resume
  music_stop();
  const std::vector<std::string> lines = read_lines(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0.000 643c90");
  // The notes stop at the pause, then the note-off and the loop come 1 s later than without it.
  const std::vector<std::string> off = all_notes_off_lines("100.000");
  EXPECT_TRUE(std::equal(off.begin(), off.end(), lines.begin() + 1)) << lines[1];
  EXPECT_EQ(lines[1 + off.size()], "2000.000 003c80");
  EXPECT_EQ(lines[2 + off.size()], all_notes_off_lines("2000.000")[0]);
  EXPECT_EQ(lines[2 + 2 * off.size()], "2000.000 643c90") << "the loop starts over";
  finish(recording);
}

// An output that joins a song under way (the page's SoundFont comes after the start)
// gets the song's instruments, controllers and pitch bend sent so far, and no notes:
// the note that sounds already is not struck again, and its end comes as due.
TEST_F(VirtualTime, AnOutputJoiningASongGetsItsSettingsSoFarButNoNotes) {
  setenv("KRV_MIDI_LOG", log.c_str(), 1);
  const Bytes song = make_mds(120, 1,
                              {MdsBuffer{999,
                                         {{0, tempo_event(500000)},
                                          {0, short_msg(0xC1, 5, 0)},
                                          {0, short_msg(0xB1, 7, 100)},
                                          {0, short_msg(0x91, 60, 100)},
                                          {0, short_msg(0xE1, 0, 0x50)},
                                          {120, short_msg(0x81, 60, 0)},
                                          {0, short_msg(0xC1, 9, 0)}}}});
  start(0, recording);
  ASSERT_EQ(music_play(song.data(), song.size(), 0), 0);
  delay_ns(100 * MS);
  music_output_joined();
  for (int i = 0; i < 60 && music_running(); ++i) delay_ns(16 * MS);
  EXPECT_EQ(music_running(), 0) << "the song ended by itself";
  std::vector<std::string> expected{"0.000 0005c1",   "0.000 6407b1",   "0.000 643c91",
                                    "0.000 5000e1",   "100.000 0005c1", "100.000 6407b1",
                                    "100.000 5000e1", "500.000 003c81", "500.000 0009c1"};
  for (const std::string& l : all_notes_off_lines("500.000")) expected.push_back(l);
  EXPECT_EQ(read_lines(log), expected);
  finish(recording);
}

// A looping pass of no time (tempo 0, or a time division so large that a tick lasts
// nothing) still takes a frame: the caller's clock moves on from one pass to the next,
// and a second of it holds at most one pass per frame.
TEST_F(VirtualTime, ALoopingSongOfNoLengthTakesAFramePerPass) {
  setenv("KRV_MIDI_LOG", log.c_str(), 1);
  struct Case {
    const char* name;
    uint32_t division;
    uint32_t tempo;
  };
  for (const Case& c : {Case{"tempo 0", 96, 0}, Case{"huge division", 0xFFFFFFFFu, 500000}}) {
    SCOPED_TRACE(c.name);
    const Bytes song =
        make_mds(c.division, 1, {MdsBuffer{999, {{0, tempo_event(c.tempo)}, {1, short_msg(0x90, 60, 100)}}}});
    start(0, recording);
    ASSERT_EQ(music_play(song.data(), song.size(), 1), 0);
    // Step by hand from event to event: a regression then fails here instead of hanging.
    uint64_t now = 0;
    for (int step = 0; step < 200 && now < 1000 * MS; ++step) {
      const uint64_t next = music_next_event_ns();
      ASSERT_NE(next, UINT64_MAX) << "the loop goes on";
      ASSERT_GE(next, now);
      now = next;
      music_advance_to(now);
    }
    music_stop();
    EXPECT_GE(now, 1000 * MS) << "time stood still";
    int notes = 0;
    for (const std::string& line : read_lines(log)) notes += line.substr(line.find(' ') + 1) == "643c90";
    // One pass per frame (16.67 ms) at most, the first at 0.
    EXPECT_GE(notes, 2);
    EXPECT_LE(static_cast<uint64_t>(notes), now / (16 * MS) + 1);
    audio_follow_virtual_clock(0);  // the mixer never ran: there is no mix to read
  }
}

}  // namespace
