// The game's song routines over the current-song slot: selecting, playing, pausing
// on focus loss, resuming, closing and the songs the game refuses.
#include <gtest/gtest.h>

#include <string>

#include "app/folders.h"
#include "audio/game_music.h"
#include "tests/audio/music_support.h"

namespace {

using fake_clock::MS;

class Songs : public ::testing::Test {
 protected:
  TempDir dir{"music-songs"};
  fs::path log = dir.path / "midi.log";

  void SetUp() override {
    // Frees the song before the clock is reset, since it may still be playing.
    song_free();
    fake_clock::reset();
    setenv("KRV_MIDI_LOG", log.c_str(), 1);
    music_set_volume(10);
    set_translation_folder(nullptr);
    set_game_folder(KRV_STANDIN_DIR "/game");
  }
  void TearDown() override {
    // Lifted first, because freeing the song stops music that may be held at the limit.
    fake_clock::limit = UINT64_MAX;
    song_free();
    unsetenv("KRV_MIDI_LOG");
    music_set_clock(nullptr);
  }
  // Null when the slot is empty or its holder has no instance. Call it again after each
  // song_select, which replaces the song.
  static SongInstance* current() {
    SongHolder* holder = current_song_slot.get();
    return holder ? holder->instance : nullptr;
  }
  // A song of the test's own in a game folder of its own.
  void use_own_folder_with(const char* name, const Bytes& image) {
    write_file(dir.path / "game" / name, image);
    set_game_folder((dir.path / "game").c_str());
  }
};

TEST_F(Songs, SelectLoadsIntoTheSlotWithoutPlaying) {
  ASSERT_EQ(song_select("tune1.mds", 0), 1);  // names match without regard to case
  ASSERT_NE(pointer_slots[23633], nullptr);
  SongInstance* song = current();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->signature, SONG_SIGNATURE);
  EXPECT_EQ(song->time_format, 120u);
  EXPECT_EQ(song->format_flags, 0u);
  EXPECT_GE(song->buffer_count, 2u);
  EXPECT_EQ(song->playing, 0u);
  // The whole file counts as the image, and its name on disk is in capitals, unlike the one asked
  // for above.
  EXPECT_EQ(song->image_size, static_cast<uint32_t>(file_size(KRV_STANDIN_DIR "/game/TUNE1.MDS")));
  EXPECT_EQ(music_running(), 0);
}

TEST_F(Songs, SelectWithPlayNowStartsLooped) {
  // A looping song has no end of its own, so the clock is held at 100 ms while the test looks at
  // it.
  fake_clock::limit = fake_clock::now.load() + 100 * MS;
  ASSERT_EQ(song_select("TUNE2.MDS", 1), 1);
  SongInstance* song = current();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->playing, 1u);
  EXPECT_EQ(song->state, SONG_STATE_LOOP);
  EXPECT_EQ(music_running(), 1);
  EXPECT_EQ(song_play(song, 1), 7);  // already playing
}

// Paused is a flag beside the loop flag: pausing adds it, a second pause does not toggle it, and
// resuming removes it while the loop flag stays.
TEST_F(Songs, FocusLossPausesAndGainResumes) {
  const uint64_t base = fake_clock::now.load();
  fake_clock::limit = base + 100 * MS;
  ASSERT_EQ(song_select("TUNE3.MDS", 1), 1);
  SongInstance* song = current();
  ASSERT_TRUE(fake_clock::run_until(base, 200));
  song_pause();
  EXPECT_EQ(song->state, SONG_STATE_LOOP | SONG_STATE_PAUSED);
  song_pause();  // already paused: unchanged
  EXPECT_EQ(song->state, SONG_STATE_LOOP | SONG_STATE_PAUSED);
  ASSERT_TRUE(fake_clock::run_until(base, 400));
  song_resume();
  EXPECT_EQ(song->state, SONG_STATE_LOOP);
  EXPECT_EQ(song->playing, 1u);
  ASSERT_TRUE(fake_clock::run_until(base, 500));
  song_free();
  EXPECT_EQ(current_song_slot.get(), nullptr);
  EXPECT_EQ(music_running(), 0);
  // The pause silenced all channels in the middle of the song.
  const std::vector<std::string> lines = read_lines(log);
  // The size stands for "not found" and makes the ASSERT_LT below fail.
  size_t first_off = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].ends_with(" 007bb0")) {
      first_off = i;
      break;
    }
  // The log must go on after the 32 silencing lines of the pause.
  ASSERT_LT(first_off + 32, lines.size());
  const double at = std::stod(lines[first_off]);
  // The pause came at 200 ms; the thread may take a step or so to notice it.
  EXPECT_GE(at, 200.0);
  EXPECT_LE(at, 202.0);
}

// The song was loaded but never started, so there is no position to return to, and resuming starts
// it looped.
TEST_F(Songs, ResumeStartsASelectedSongFromTheBeginning) {
  fake_clock::limit = fake_clock::now.load() + 100 * MS;
  ASSERT_EQ(song_select("TUNE4.MDS", 0), 1);
  song_resume();
  EXPECT_EQ(current()->playing, 1u);
  EXPECT_EQ(current()->state, SONG_STATE_LOOP);
  EXPECT_EQ(music_running(), 1);
}

TEST_F(Songs, PauseAndResumeWithoutASongDoNothing) {
  song_pause();
  song_resume();
  EXPECT_EQ(current_song_slot.get(), nullptr);
  EXPECT_EQ(music_running(), 0);
}

TEST_F(Songs, SelectingAnotherSongStopsTheOldOne) {
  const uint64_t base = fake_clock::now.load();
  fake_clock::limit = base + 50 * MS;
  ASSERT_EQ(song_select("TUNE5.MDS", 1), 1);
  ASSERT_TRUE(fake_clock::run_until(base, 50));
  // The first song is stopped (its thread joined) before the second is read, and the
  // log starts afresh with the second song's own first messages.
  const Bytes second = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x93, 70, 80)}, {120, NOP_EVENT}}}});
  use_own_folder_with("OTHER.MDS", second);
  // The second song's times count from its own start, so its first note is logged at 0.000
  // although the clock has already moved on.
  const uint64_t second_base = fake_clock::now.load();
  fake_clock::limit = second_base + 20 * MS;
  ASSERT_EQ(song_select("OTHER.MDS", 1), 1);
  EXPECT_EQ(current()->image_size, second.size());
  ASSERT_TRUE(fake_clock::run_until(second_base, 20));
  song_free();
  const std::vector<std::string> lines = read_lines(log);
  ASSERT_FALSE(lines.empty());
  // Channel message 0x93 with note 70 (hex 46) and velocity 80 (hex 50). Had the log been
  // continued, the first song's messages would stand here.
  EXPECT_EQ(lines[0], "0.000 504693");
}

struct RefusedCase {
  const char* name;
  Bytes image;  // empty: no such file
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Each damaged image is derived from one good song, so that a single fault is the reason for its
// refusal.
std::vector<RefusedCase> refused_cases() {
  const Bytes good = make_mds(120, 1, {MdsBuffer{0, {{0, short_msg(0x90, 60, 100)}}}});
  Bytes short_fmt = good;
  // Removes the last 4 of the 12 fmt bytes, which lie at 20 to 31. The chunk size at 16 and the
  // RIFF size at 4 are then lowered to match, so only the short fmt chunk is wrong.
  short_fmt.erase(short_fmt.begin() + 28, short_fmt.begin() + 32);
  set32(short_fmt, 16, 8);
  set32(short_fmt, 4, static_cast<uint32_t>(short_fmt.size() - 8));
  Bytes data_past_file = good;
  // The data chunk claims as many bytes as the whole file has, but it begins after the headers and
  // so runs past the end.
  set32(data_past_file, DATA_SIZE_OFFSET, static_cast<uint32_t>(good.size()));
  // The truncated image stops at 30 bytes, 2 short of the end of the fmt chunk.
  return {
      {"missing", {}},
      {"fmt_shorter_than_12", short_fmt},
      {"data_past_file", data_past_file},
      {"no_buffers", make_mds(120, 1, {})},
      {"only_long_events", make_mds(120, 1, {MdsBuffer{0, {long_event(0, 8)}}})},
      {"truncated", Bytes(good.begin(), good.begin() + 30)},
  };
}

class RefusedSong : public Songs, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSong, LeavesNoSongAndNoMusic) {
  // With a song already in the slot, the null check below shows that a refusal empties it, not
  // merely that nothing was stored.
  ASSERT_EQ(song_select("TUNE1.MDS", 0), 1);  // a previous song is dropped first
  // For an empty image the game folder becomes the bare test directory, which holds no BAD.MDS.
  if (!GetParam().image.empty())
    use_own_folder_with("BAD.MDS", GetParam().image);
  else
    set_game_folder(dir.path.c_str());
  EXPECT_EQ(song_select("BAD.MDS", 1), 0);
  EXPECT_EQ(current_song_slot.get(), nullptr);
  EXPECT_EQ(music_running(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSong, ::testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The signature is checked before the playing flag: the closed instance has playing set, yet the
// answer is 6 and not the 7 of a song already playing. A refused instance is left as it was.
TEST_F(Songs, ClosedOrForeignInstancesAreRefused) {
  SongInstance closed{};
  closed.signature = SONG_CLOSED_SIGNATURE;
  closed.playing = 1;
  EXPECT_EQ(song_play(&closed, 1), 6);
  EXPECT_EQ(song_close(&closed), 6);
  EXPECT_EQ(song_play(nullptr, 1), 6);
  EXPECT_EQ(closed.playing, 1u);
}

// The second call meets the slot already emptied; SetUp and TearDown rely on this as well.
TEST_F(Songs, FreeWithoutASongIsHarmless) {
  song_free();
  song_free();
  EXPECT_EQ(current_song_slot.get(), nullptr);
}

}  // namespace
