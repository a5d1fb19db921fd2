// The music thread on a fake clock, heard through the message log: event times from
// ticks and tempo, looping, pausing, the music volume and the trace lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/audio/music_support.h"

namespace {

using fake_clock::MS;

// Each test builds a song image with make_mds, plays it with music_play and compares the lines
// that reach the log. Tests that interrupt a song set fake_clock::limit before music_play and,
// where the song must first get somewhere, wait with run_until, so the point of interruption does
// not depend on thread speed. A log line is the time in milliseconds, then the message in hex with
// the status byte last: short_msg(0x90, 60, 100) gives 643c90.
class Sequencer : public ::testing::Test {
 protected:
  TempDir dir{"music-seq"};
  fs::path log = dir.path / "midi.log";
  // A member, not a local, so that the bytes outlive an ASSERT that leaves the test early:
  // TearDown stops the music before the fixture is destroyed.
  Bytes song;

  void SetUp() override {
    // Music still playing has to end before the clock under it is reset.
    music_stop();
    fake_clock::reset();
    setenv("KRV_MIDI_LOG", log.c_str(), 1);
    unsetenv("KRV_MUS_IZ");
    music_set_volume(10);
  }
  void TearDown() override {
    // A test that left early may have the clock still held at its limit, so the limit is lifted
    // before the stop.
    fake_clock::limit = UINT64_MAX;
    music_stop();
    unsetenv("KRV_MIDI_LOG");
    unsetenv("KRV_MUS_IZ");
    // Comes after music_stop, so that no playing thread has its clock exchanged under it.
    music_set_clock(nullptr);
  }
  // Plays `s` once to its end and returns the log.
  std::vector<std::string> play_through(const Bytes& s) {
    song = s;
    // The last argument 0 turns looping off; a looping song would never give wait_music_end its
    // end.
    EXPECT_EQ(music_play(song.data(), song.size(), 0), 0);
    EXPECT_TRUE(wait_music_end());
    // Stopped before the log is read, so that no line is added during the reading.
    music_stop();
    return read_lines(log);
  }
};

// The messages of the trace lines in `err` ("[muzik <ms> ms] <message>"); any other
// line is kept whole with a "?" in front.
std::vector<std::string> trace_messages(const std::string& err) {
  std::vector<std::string> messages;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const std::string head = "[muzik ";
    size_t digits = head.size();
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    // For "[muzik 12 ms] stop" the head is 7 characters, digits stops at 9, the 5 characters " ms]
    // " follow and the message starts at 14. The order of the conditions matters: a line shorter
    // than the head leaves digits past its end, where compare would throw, but the rfind test has
    // already failed by then.
    const bool traced =
        line.rfind(head, 0) == 0 && digits > head.size() && line.compare(digits, 5, " ms] ") == 0;
    messages.push_back(traced ? line.substr(digits + 5) : "?" + line);
  }
  return messages;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// NOP and long events write no log line, yet their ticks count: the note-off comes at 60 + 60
// ticks, and the last note 60 + 60 ticks later, counted across the long event in the second
// buffer. The tempo set at the end of the first buffer stays in force in the second, and the 999
// and 5 that head the buffers do not shift any time.
TEST_F(Sequencer, TimesEventsFromTicksAndTempoAcrossBuffers) {
  const Bytes s = make_mds(120, 1,
                           {MdsBuffer{999,
                                      {{0, tempo_event(500000)},
                                       {0, short_msg(0x90, 60, 100)},
                                       {60, NOP_EVENT},
                                       {60, short_msg(0x80, 60, 0)},
                                       {0, tempo_event(250000)}}},
                            MdsBuffer{5, {long_event(60, 5), {60, short_msg(0x99, 36, 90)}}}});
  // 120 ticks at 500,000 µs per quarter = 500 ms; then 120 ticks at 250,000 = 250 ms.
  EXPECT_EQ(play_through(s),
            joined({"0.000 643c90", "500.000 003c80", "750.000 5a2499"}, all_notes_off_lines("750.000")));
}

// The closing NOP makes the song last 48 + 48 + 96 = 192 ticks, so the notes are switched off at
// 1000 ms and not right after the last audible message at 500 ms.
TEST_F(Sequencer, ReadsEventsWithStreamIds) {
  const Bytes s = make_mds(
      96, 0,
      {MdsBuffer{0, {{48, short_msg(0xC0, 5, 0)}, {48, short_msg(0xE1, 0x12, 0x40)}, {96, NOP_EVENT}}}});
  // 96 ticks per quarter: 48 ticks = 250 ms at the starting tempo.
  EXPECT_EQ(play_through(s), joined({"250.000 0005c0", "500.000 4012e1"}, all_notes_off_lines("1000.000")));
}

// A pass is 120 ticks at the starting tempo (500 ms) and 120 at the faster one (250 ms). If the
// faster tempo were carried into the second pass, that pass would end at 1250 ms instead of 1500.
TEST_F(Sequencer, LoopStartsEachPassAtTheStartingTempo) {
  song = make_mds(
      120, 1,
      {MdsBuffer{
          0, {{0, short_msg(0x90, 60, 100)}, {120, tempo_event(250000)}, {120, short_msg(0x80, 60, 0)}}}});
  const uint64_t base = fake_clock::now.load();
  // Held there before the thread starts: a thread quicker than this one would otherwise
  // play past it while the limit is still open.
  fake_clock::limit = base + 1600 * MS;
  ASSERT_EQ(music_play(song.data(), song.size(), 1), 0);
  // Two passes of 750 ms each; stop inside the third.
  ASSERT_TRUE(fake_clock::run_until(base, 1600));
  // Once the limit is lifted the thread may play on a little before the stop reaches it, so what
  // the log holds after this point is not fixed.
  fake_clock::limit = UINT64_MAX;
  music_stop();
  std::vector<std::string> lines = read_lines(log);
  // A pass writes 2 notes and 32 switch-off lines, so two passes and the first note of the third
  // make 69 lines. One more must follow from the stop, but it is cut off because its time can
  // vary.
  ASSERT_GE(lines.size(), 70u);
  lines.resize(69);
  EXPECT_EQ(lines, joined(joined(joined({"0.000 643c90", "750.000 003c80"}, all_notes_off_lines("750.000")),
                                 {"750.000 643c90", "1500.000 003c80"}),
                          joined(all_notes_off_lines("1500.000"), {"1500.000 643c90"})));
}

// Without a pause the notes fall at 0, 500, 1000 and 1500 ms. The pause from 600 to 900 should
// move the last two to about 1300 and 1800 ms.
TEST_F(Sequencer, PauseSilencesAndResumeKeepsTheMusicalPosition) {
  song = make_mds(120, 1,
                  {MdsBuffer{0,
                             {{0, short_msg(0x90, 60, 100)},
                              {120, short_msg(0x90, 62, 100)},
                              {120, short_msg(0x90, 64, 100)},
                              {120, short_msg(0x90, 65, 100)}}}});
  const uint64_t base = fake_clock::now.load();
  fake_clock::limit = base + 600 * MS;  // held there before the thread starts
  ASSERT_EQ(music_play(song.data(), song.size(), 0), 0);
  ASSERT_TRUE(fake_clock::run_until(base, 600));
  music_pause(1);
  ASSERT_TRUE(fake_clock::run_until(base, 900));
  music_pause(0);
  fake_clock::limit = UINT64_MAX;
  ASSERT_TRUE(wait_music_end());
  music_stop();
  const std::vector<std::string> lines = read_lines(log);
  // Two notes, the silencing by the pause, two more notes and the silencing at the end of the
  // song.
  ASSERT_EQ(lines.size(), 2u + 32u + 2u + 32u);
  EXPECT_EQ(lines[0], "0.000 643c90");
  EXPECT_EQ(lines[1], "500.000 643e90");
  // Silenced at once (within the 1 ms step it was sleeping) ...
  const double paused_at = std::stod(lines[2]);
  EXPECT_GE(paused_at, 600.0);
  EXPECT_LE(paused_at, 601.0);
  // The exact moment of the pause is not known, so the time is taken from the first silencing
  // line, and all 32 must carry that same time.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 34),
            all_notes_off_lines(lines[2].substr(0, lines[2].find(' '))));
  // ... and the next notes come as far after their musical time as the pause lasted,
  // still 500 ms apart.
  const double third = std::stod(lines[34]);
  const double fourth = std::stod(lines[35]);
  EXPECT_EQ(lines[34].substr(lines[34].find(' ')), " 644090");
  EXPECT_EQ(lines[35].substr(lines[35].find(' ')), " 644190");
  // The pause lasts 300 ms; the few milliseconds to either side allow for the steps in which the
  // thread notices pause and resume.
  EXPECT_GE(third - 1000.0, 295.0);
  EXPECT_LE(third - 1000.0, 306.0);
  // Log times have three decimals, so the difference of two of them can be slightly off 500
  // through rounding.
  EXPECT_NEAR(fourth - third, 500.0, 0.0015);
}

// The note-off lies 1200 ticks, or 5 seconds, into the song. Its message 003c80 in the log would
// mean that the stop let the song run on instead of ending it where it was paused.
TEST_F(Sequencer, StopEndsAPausedSong) {
  song = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x90, 60, 100)}, {1200, short_msg(0x80, 60, 0)}}}});
  fake_clock::limit = fake_clock::now.load() + MS;  // the thread gets no further before the pause
  ASSERT_EQ(music_play(song.data(), song.size(), 1), 0);
  music_pause(1);
  music_stop();  // must not hang on the paused thread
  EXPECT_EQ(music_running(), 0);
  for (const std::string& line : read_lines(log)) EXPECT_EQ(line.find("003c80"), std::string::npos) << line;
}

// A long event alone does not count as something to play, so music_play reports -1 and leaves no
// music running.
TEST_F(Sequencer, RefusesASongWithoutEvents) {
  song = make_mds(120, 1, {MdsBuffer{0, {long_event(10, 3)}}});
  EXPECT_EQ(music_play(song.data(), song.size(), 1), -1);
  EXPECT_EQ(music_running(), 0);
}

// A volume setting and the first six log lines it must produce.
struct VolumeCase {
  int setting;
  std::vector<std::string> expected;
};
// GoogleTest finds this overload by argument type and prints the setting in failure messages.
void PrintTo(const VolumeCase& c, std::ostream* os) { *os << "setting " << c.setting; }

class MusicVolume : public Sequencer, public ::testing::WithParamInterface<VolumeCase> {};

// Only note-ons and controller 7, the channel volume, are scaled. Controller 10 and the note-off
// velocity of 64 (hex 40) must pass unchanged at each setting, and a note-on with velocity 0 stays
// 0.
TEST_P(MusicVolume, ScalesNoteVelocitiesAndChannelVolume) {
  const Bytes s = make_mds(120, 1,
                           {MdsBuffer{0,
                                      {{0, short_msg(0x90, 60, 100)},
                                       {0, short_msg(0x91, 61, 127)},
                                       {0, short_msg(0x90, 62, 0)},
                                       {0, short_msg(0xB2, 7, 100)},
                                       {0, short_msg(0xB2, 10, 100)},
                                       {0, short_msg(0x80, 60, 64)}}}});
  // Must come after SetUp, which sets 10, and before the song starts, since its events are all due
  // at tick 0.
  music_set_volume(GetParam().setting);
  std::vector<std::string> lines = play_through(s);
  ASSERT_GE(lines.size(), 6u);
  // Drops the switch-off lines that follow the six messages.
  lines.resize(6);
  EXPECT_EQ(lines, GetParam().expected);
}

// The factor is the setting squared over 100, rounded down: at 5, 127 × 25 / 100 = 31, hex 1f.
// Settings outside 0 to 10 act like the nearer end; squared as it stands, -4 would give 16 percent
// instead of silence, and 12 would raise velocity 100 to 144, above the MIDI maximum of 127.
INSTANTIATE_TEST_SUITE_P(Table, MusicVolume,
                         ::testing::Values(VolumeCase{10,
                                                      {"0.000 643c90", "0.000 7f3d91", "0.000 003e90",
                                                       "0.000 6407b2", "0.000 640ab2", "0.000 403c80"}},
                                           VolumeCase{12,
                                                      {"0.000 643c90", "0.000 7f3d91", "0.000 003e90",
                                                       "0.000 6407b2", "0.000 640ab2", "0.000 403c80"}},
                                           // 5² = 25: a quarter, integer arithmetic.
                                           VolumeCase{5,
                                                      {"0.000 193c90", "0.000 1f3d91", "0.000 003e90",
                                                       "0.000 1907b2", "0.000 640ab2", "0.000 403c80"}},
                                           // 3² = 9: 127 × 9 / 100 = 11.
                                           VolumeCase{3,
                                                      {"0.000 093c90", "0.000 0b3d91", "0.000 003e90",
                                                       "0.000 0907b2", "0.000 640ab2", "0.000 403c80"}},
                                           VolumeCase{0,
                                                      {"0.000 003c90", "0.000 003d91", "0.000 003e90",
                                                       "0.000 0007b2", "0.000 640ab2", "0.000 403c80"}},
                                           VolumeCase{-4,
                                                      {"0.000 003c90", "0.000 003d91", "0.000 003e90",
                                                       "0.000 0007b2", "0.000 640ab2", "0.000 403c80"}}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so -4
                           // becomes "minus4".
                           return "setting_" + (info.param.setting < 0
                                                    ? "minus" + std::to_string(-info.param.setting)
                                                    : std::to_string(info.param.setting));
                         });

TEST_F(Sequencer, UnopenableLogIsTreatedAsAbsent) {
  setenv("KRV_MIDI_LOG", (dir.path / "no-such-folder" / "midi.log").c_str(), 1);
  setenv("KRV_MUS_IZ", "1", 1);
  song = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x90, 60, 100)}, {10, short_msg(0x80, 60, 0)}}}});
  testing::internal::CaptureStderr();
  ASSERT_EQ(music_play(song.data(), song.size(), 0), 0);
  ASSERT_TRUE(wait_music_end());
  music_stop();
  const std::string err = testing::internal::GetCapturedStderr();
  // No log: the SoundFont synthesizer is off here, so the system output is tried.
  const std::vector<std::string> messages = trace_messages(err);
  // The four are play, the stop that music_play itself makes, the output line and the final stop.
  // Either output line will do, because it depends on whether the machine has a MIDI output.
  ASSERT_EQ(messages.size(), 4u) << err;
  EXPECT_TRUE(messages[2] == "cikis aygiti acik" || messages[2] == "cikis aygiti ACILAMADI") << err;
}

TEST_F(Sequencer, TracesPlayStopPauseAndTheOutput) {
  setenv("KRV_MUS_IZ", "1", 1);
  song = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x90, 60, 100)}, {1200, short_msg(0x80, 60, 0)}}}});
  const uint64_t base = fake_clock::now.load();
  fake_clock::limit = base + 10 * MS;  // a looping song must not run free before the test holds it
  testing::internal::CaptureStderr();
  ASSERT_EQ(music_play(song.data(), song.size(), 1), 0);
  // Waiting until the song is under way puts the output line ahead of "pause 1" in the trace.
  ASSERT_TRUE(fake_clock::run_until(base, 10));
  music_pause(1);
  music_pause(0);
  fake_clock::limit = UINT64_MAX;
  music_stop();
  const std::string err = testing::internal::GetCapturedStderr();
  // The first "stop" comes from music_play, which ends earlier music even when there is none; boy
  // is the image size in bytes and dongu the loop argument.
  EXPECT_EQ(trace_messages(err),
            (std::vector<std::string>{"play boy=" + std::to_string(song.size()) + " dongu=1", "stop",
                                      "cikis aygiti gunluk", "pause 1", "pause 0", "stop"}));
}

TEST_F(Sequencer, TracesNothingWithoutTheVariable) {
  song = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x90, 60, 100)}}}});
  testing::internal::CaptureStderr();
  ASSERT_EQ(music_play(song.data(), song.size(), 0), 0);
  ASSERT_TRUE(wait_music_end());
  // Pausing a song that has already ended must stay silent too.
  music_pause(1);
  music_stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
