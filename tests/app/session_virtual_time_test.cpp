// Recording a session in virtual time changes nothing of it: the song and the
// observers (captures, the mix's start) see the time where the waits put it, not at the
// session's last reading; and its playback moves the time by the same waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/session_file.h"
#include "audio/mixer.h"
#include "platform/clock.h"
#include "tests/audio/music_support.h"

namespace {

constexpr uint64_t FRAME_NS = 16666667;

enum class Way { PLAIN, RECORDED, PLAYED };

// What a run shows: the observers' clock after some waits, and the song's messages.
struct Seen {
  std::vector<uint64_t> observed;
  std::vector<std::string> music;
};

class SessionVirtualTime : public ::testing::Test {
 public:
  TempDir dir{"session-virtual"};
  fs::path log = dir.path / "midi.log";
  fs::path recording_path = dir.path / "oturum.krvo";
  session_file::Recording recording;

  void SetUp() override {
    for (const char* name : {"KRV_MUS_IZ", "KRV_SES_KAYIT", "KRV_SURE"}) unsetenv(name);
    setenv("KRV_MIDI_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    session_record_finish();
    session_play_finish();
    music_stop();
    audio_follow_virtual_clock(0);
    music_set_clock(nullptr);
    set_clock_stands_for_virtual(0);
    set_observer_clock(nullptr);
    set_clock_source(nullptr);
    unsetenv("KRV_MIDI_LOG");
  }

  // A few frames of a program: a reading, then its frame's wait; the song starts and
  // stops between them, once right after a wait and once right after a reading.
  Seen run(Way how) {
    use_virtual_clock(0);
    audio_follow_virtual_clock(1);
    EXPECT_EQ(audio_open(), 0);
    if (how == Way::RECORDED) {
      session_file::Header header;
      header.set("clock", "virtual");
      EXPECT_EQ(session_record_start(recording_path.c_str(), header), "");
    } else if (how == Way::PLAYED) {
      EXPECT_EQ(session_load(recording_path.c_str(), &recording), "");
      session_play_start(recording, false);
    }
    const Bytes song =
        make_mds(120, 1, {MdsBuffer{999, {{0, short_msg(0x90, 60, 100)}, {240, short_msg(0x80, 60, 0)}}}});
    Seen seen;
    ticks_ns();
    delay_ns(FRAME_NS);
    seen.observed.push_back(observed_ticks_ns());
    EXPECT_EQ(music_play(song.data(), song.size(), 0), 0);
    for (int i = 0; i < 3; ++i) {
      ticks_ns();
      delay_ns(FRAME_NS);
    }
    seen.observed.push_back(observed_ticks_ns());
    ticks_ns();
    music_stop();
    seen.music = read_lines(log);
    if (how == Way::RECORDED) session_record_finish();
    if (how == Way::PLAYED) {
      EXPECT_EQ(session_play_finish(), "");
    }
    set_clock_source(nullptr);
    set_clock_stands_for_virtual(0);
    return seen;
  }
};

TEST_F(SessionVirtualTime, ARecordedRunAndItsPlaybackSeeTheTimeAsThePlainRun) {
  const Seen plain = run(Way::PLAIN);
  // The plain run itself: the song starts a frame in and stops three frames later.
  ASSERT_EQ(plain.observed, (std::vector<uint64_t>{FRAME_NS, 4 * FRAME_NS}));
  ASSERT_FALSE(plain.music.empty());
  EXPECT_EQ(plain.music.front(), "0.000 643c90");
  EXPECT_EQ(plain.music.back().substr(0, 7), "50.000 ");

  const Seen recorded = run(Way::RECORDED);
  EXPECT_EQ(recorded.observed, plain.observed);
  EXPECT_EQ(recorded.music, plain.music);

  const Seen played = run(Way::PLAYED);
  EXPECT_EQ(played.observed, plain.observed);
  EXPECT_EQ(played.music, plain.music);
}

}  // namespace
