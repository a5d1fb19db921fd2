// The six songs: well-formed MIDI streams the player accepts, General MIDI
// instruments, drums on channel 10, one to two minutes, ending cleanly so the
// loop restarts without hanging notes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/tools/standin_sound/format_readers.h"

namespace {

const char* const SONGS[] = {"TUNE1.MDS", "TUNE2.MDS", "TUNE3.MDS", "TUNE4.MDS", "TUNE5.MDS", "TUNE6.MDS"};

// An event word holds its type in the top byte and a MIDI message below it, status in the lowest
// byte. In 0x00643C90 the type is 0, the status 0x90 (note-on, channel 0), data1 0x3C (key 60) and
// data2 0x64 (velocity 100). The 0x3F mask ignores the top two bits.
std::uint32_t type_of(std::uint32_t word) { return (word >> 24) & 0x3F; }
int status_of(std::uint32_t word) { return static_cast<int>(word & 0xFF); }
int data1(std::uint32_t word) { return static_cast<int>((word >> 8) & 0xFF); }
int data2(std::uint32_t word) { return static_cast<int>((word >> 16) & 0xFF); }

class EachSong : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so the tests below can use the song
    // without looking at its error again.
    song = read_mids(read_file(game_path(GetParam())));
    ASSERT_EQ(song.error, "") << GetParam();
  }
  MidsInfo song;
};

TEST_P(EachSong, HasSeveralBuffersTheWholeWayThrough) {
  EXPECT_GT(song.division, 0u);
  EXPECT_GE(song.buffer_count, 2u);
  EXPECT_EQ(song.buffer_bytes.size(), song.buffer_count);
  // With flag bit 0 set, the game widens 8-byte events to 12 in a slot of the largest
  // buffer's size; the file must leave room for that.
  const std::uint32_t widened = (song.flags & 1) ? 3 : 2;
  // With the flag set, a buffer of 800 bytes needs 800 * 3 / 2 = 1200; without it the factor is 2
  // / 2 and the buffer only has to fit as it is.
  for (std::uint32_t n : song.buffer_bytes) EXPECT_LE(n * widened / 2, song.max_buffer);
}

TEST_P(EachSong, EventsAreWellFormedShortMessagesTemposOrNoOps) {
  ASSERT_FALSE(song.events.empty());
  for (const MidsEvent& e : song.events) {
    const std::uint32_t type = type_of(e.word);
    ASSERT_TRUE(type == 0 || type == 1 || type == 2) << std::hex << e.word;
    if (type == 0) {
      const int status = status_of(e.word);
      // Only channel messages pass; 0xF0 and up are system messages. A data byte of 0x80 or more
      // would read as a status byte.
      ASSERT_TRUE(status >= 0x80 && status < 0xF0) << std::hex << e.word;
      ASSERT_LT(data1(e.word), 0x80) << std::hex << e.word;
      ASSERT_LT(data2(e.word), 0x80) << std::hex << e.word;
    }
    if (type == 1) {
      // The low 24 bits give microseconds per quarter note, so 500000 is 120 beats a minute. A
      // zero tempo divides to infinity and fails the upper limit.
      const double bpm = 60e6 / (e.word & 0xFFFFFF);
      ASSERT_TRUE(bpm >= 60 && bpm <= 200) << bpm;
    }
  }
}

TEST_P(EachSong, SetsItsTempoAndInstrumentsBeforeTheFirstNote) {
  std::size_t tempos = 0;
  std::set<int> programmed;
  bool first_note_seen = false;
  EXPECT_EQ(type_of(song.events.front().word), 1u) << "the first event sets the tempo";
  EXPECT_EQ(song.events.front().tick, 0u);
  for (const MidsEvent& e : song.events) {
    if (type_of(e.word) == 1) ++tempos;
    if (type_of(e.word) != 0) continue;
    const int status = status_of(e.word);
    const int channel = status & 0x0F;
    // Program changes stop counting once a note has sounded on whichever channel, so an instrument
    // chosen later in the song doesn't excuse its channel.
    if ((status & 0xF0) == 0xC0 && !first_note_seen) programmed.insert(channel);
    if ((status & 0xF0) == 0x90 && data2(e.word) > 0) {
      first_note_seen = true;
      // Channels are numbered from 0 here, so 9 is MIDI channel 10, the drums, which need no
      // program change.
      if (channel != 9) {
        EXPECT_EQ(programmed.count(channel), 1u) << "channel " << channel << " plays unprogrammed";
      }
    }
  }
  EXPECT_GE(tempos, 2u);
  EXPECT_GE(programmed.size(), 4u);
}

TEST_P(EachSong, PlaysDrumsOnChannelTenAndTunesElsewhere) {
  std::map<int, int> notes_per_channel;
  std::set<int> drum_keys;
  for (const MidsEvent& e : song.events) {
    const int status = status_of(e.word);
    // A note-on with velocity 0 is a note-off in MIDI and must not be counted as a note.
    if (type_of(e.word) == 0 && (status & 0xF0) == 0x90 && data2(e.word) > 0) {
      ++notes_per_channel[status & 0x0F];
      if ((status & 0x0F) == 9) drum_keys.insert(data1(e.word));
    }
  }
  EXPECT_GT(notes_per_channel[9], 100);
  ASSERT_FALSE(drum_keys.empty());
  // General MIDI percussion keys 35-81, with a kick or a snare among them.
  EXPECT_GE(*drum_keys.begin(), 35);
  // The set is sorted, so its first and last elements are the lowest and highest keys; the
  // assertion above keeps both from being read out of an empty set.
  EXPECT_LE(*drum_keys.rbegin(), 81);
  EXPECT_TRUE(drum_keys.count(36) || drum_keys.count(38));
  int tuned_channels = 0;
  for (const auto& [channel, count] : notes_per_channel)
    if (channel != 9 && count > 20) ++tuned_channels;
  EXPECT_GE(tuned_channels, 3) << "melody, chords and bass";
}

TEST_P(EachSong, LastsOneToTwoMinutes) {
  const double seconds = mids_seconds(song);
  EXPECT_GE(seconds, 60.0);
  EXPECT_LE(seconds, 120.0);
}

TEST_P(EachSong, EndsCleanlyOnABarLineForLooping) {
  // Counts rather than flags, so a key struck twice before its release needs two note-offs to
  // return to zero.
  std::map<std::pair<int, int>, int> sounding;  // (channel, key) -> open notes
  for (const MidsEvent& e : song.events) {
    if (type_of(e.word) != 0) continue;
    const int status = status_of(e.word);
    const std::pair<int, int> key{status & 0x0F, data1(e.word)};
    if ((status & 0xF0) == 0x90 && data2(e.word) > 0) ++sounding[key];
    if ((status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2(e.word) == 0)) {
      // Checked before the decrement, so a stray note-off can't push a count below zero and hide a
      // note left open later.
      ASSERT_GT(sounding[key], 0) << "note-off without a note";
      --sounding[key];
    }
  }
  for (const auto& [key, open] : sounding)
    EXPECT_EQ(open, 0) << "channel " << key.first << " key " << key.second;
  const std::uint64_t end = song.events.back().tick;
  // Four quarter notes make a bar: with a division of 96, a bar is 384 ticks and an end at tick
  // 768 passes.
  EXPECT_EQ(end % (4 * song.division), 0u) << "the loop restarts mid-bar";
  for (const MidsEvent& e : song.events)
    if (type_of(e.word) == 0 && (status_of(e.word) & 0xF0) == 0x90 && data2(e.word) > 0) {
      EXPECT_LT(e.tick, end);
    }
}

// gtest allows only letters, digits and underscores in these names, so the extension is cut off:
// TUNE1.MDS becomes TUNE1.
INSTANTIATE_TEST_SUITE_P(Files, EachSong, ::testing::ValuesIn(SONGS),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

TEST(SongSet, EverySongIsItsOwnTune) {
  std::set<Bytes> seen;
  for (const char* name : SONGS) EXPECT_TRUE(seen.insert(read_file(game_path(name))).second) << name;
}

TEST(SongReader, RefusesAStreamWhoseBufferExceedsTheLargestSize) {
  Bytes b = read_file(game_path("TUNE1.MDS"));
  // The format block's length is at byte 16 and its data at 20, so a 12-byte block puts the first
  // buffer's byte count at 20 + 12 + 16 = 48.
  ASSERT_GT(b.size(), 48u);
  // The first buffer's byte count sits after the data tag, size, count and start tick.
  const std::size_t at = 20 + u32_at(b, 16) + 16;
  // Byte 24 holds the largest buffer size; 12 more keeps the count a multiple of four, so
  // alignment isn't what gets it refused.
  const std::uint32_t too_big = u32_at(b, 24) + 12;
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(too_big >> (8 * i));
  EXPECT_NE(read_mids(b).error, "");
}

}  // namespace
