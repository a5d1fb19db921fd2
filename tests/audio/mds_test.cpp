// The song checks and the event list: valid songs, truncated files and hostile sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/audio/music_support.h"

// Builds small song images in memory, damages chosen bytes and checks what two readers make of
// them. song_parse must return 0 for a usable song, 1 for the images with no buffers or a buffer
// size product that wraps to zero, and 3 for the other damage. song_events_build is more lenient:
// it keeps what can be read and gives -1 when nothing playable is left. Each table row carries its
// own image, so rows share no state and can run in any order.
std::ostream& operator<<(std::ostream& os, const SongEvent& e) {
  return os << "{" << e.tick << ", 0x" << std::hex << e.event << std::dec << "}";
}

namespace {

const uint32_t NOTE_ON = short_msg(0x90, 60, 100);
const uint32_t NOTE_OFF = short_msg(0x80, 60, 0);

// The two notes sit in separate buffers, so a reader has to walk past the first buffer header to
// find NOTE_OFF. With stream ids the buffers take 24 and 12 bytes, which makes the image 96 bytes
// long and the largest buffer 24.
std::vector<MdsBuffer> simple_buffers() {
  return {MdsBuffer{0, {{0, tempo_event(500000)}, {0, NOTE_ON}}}, MdsBuffer{0, {{120, NOTE_OFF}}}};
}
Bytes simple(uint32_t flags) { return make_mds(120, flags, simple_buffers()); }

// Takes the image by value, so a row can damage its own copy while the shared base stays whole for
// the next row.
Bytes with(Bytes b, const std::function<void(Bytes&)>& change) {
  change(b);
  return b;
}
// The RIFF length leaves out the tag and the length word itself, hence the 8. It is worked out
// from the current size, so call it after the last insert, erase or resize; otherwise the image is
// refused for its RIFF length and not for the damage under test.
void fix_riff(Bytes& b) { set32(b, 4, static_cast<uint32_t>(b.size() - 8)); }

// A song whose one buffer holds `events` as written (8-byte events, flag bit 0).
Bytes flag1_raw_buffer(const Bytes& events, uint32_t max_buffer) {
  // make_mds pads and completes what it writes, so it is given an empty buffer and the raw words
  // are appended afterwards. That allows half events and parameters that run out. Both length
  // words are patched after the insert because they depend on the new size.
  Bytes b = make_mds(120, 1, {MdsBuffer{0, {}}}, max_buffer);
  b.insert(b.end(), events.begin(), events.end());
  set32(b, FIRST_BUFFER_OFFSET + 4, static_cast<uint32_t>(events.size()));
  set32(b, DATA_SIZE_OFFSET, static_cast<uint32_t>(b.size() - BUFFER_COUNT_OFFSET));
  fix_riff(b);
  return b;
}
Bytes words(std::initializer_list<uint32_t> list) {
  Bytes b;
  for (uint32_t w : list) put32(b, w);
  return b;
}

// One damaged or valid image and the code song_parse must return for it.
struct ParseCase {
  const char* name;
  Bytes image;
  int result;
};
// GoogleTest finds this by argument lookup and prints the row's name; without it a failure would
// dump the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

std::vector<ParseCase> parse_cases() {
  const Bytes base = simple(0);
  return {
      {"valid_with_stream_ids", base, 0},
      {"valid_without_stream_ids", simple(1), 0},
      {"valid_with_long_event",
       make_mds(120, 1, {MdsBuffer{0, {long_event(0, 5), {10, NOTE_ON}, {10, NOTE_OFF}}}}), 0},
      {"buffer_bytes_not_checked_with_stream_ids",  // copied as they are
       with(base,
            [](Bytes& b) {
              // With the count cut to 1 and the length set to 5, the buffer is not even a whole
              // number of words, yet the song must pass: event contents are examined only when
              // flag bit 0 is set.
              set32(b, BUFFER_COUNT_OFFSET, 1);
              set32(b, FIRST_BUFFER_OFFSET + 4, 5);
            }),
       0},
      {"shorter_than_12", Bytes(base.begin(), base.begin() + 11), 3},
      {"no_riff", with(base, [](Bytes& b) { b[0] = 'X'; }), 3},
      {"no_mids", with(base, [](Bytes& b) { b[8] = 'X'; }), 3},
      {"riff_length_past_file",
       with(base, [](Bytes& b) { set32(b, 4, static_cast<uint32_t>(b.size() - 7)); }), 3},
      {"shorter_than_20", with(Bytes(base.begin(), base.begin() + 19), [](Bytes& b) { set32(b, 4, 11); }), 3},
      {"no_fmt", with(base, [](Bytes& b) { b[12] = 'X'; }), 3},
      {"fmt_shorter_than_12",
       with(base,
            [](Bytes& b) {
              // Everything behind the fmt chunk moves up by 4 and both lengths are corrected, so
              // the chunk's own size of 8 is the only thing wrong.
              b.erase(b.begin() + 28, b.begin() + 32);  // drop the flags word
              set32(b, 16, 8);
              fix_riff(b);
            }),
       3},
      {"fmt_past_file", with(base, [](Bytes& b) { set32(b, 16, static_cast<uint32_t>(b.size() - 11)); }), 3},
      {"file_ends_inside_fmt_words",  // fmt size fits the loose bound, words past the end
       with(Bytes(base.begin(), base.begin() + 24), [](Bytes& b) { set32(b, 4, 16); }), 3},
      {"file_ends_after_fmt", with(Bytes(base.begin(), base.begin() + 32), [](Bytes& b) { fix_riff(b); }), 3},
      {"no_data_tag", with(base, [](Bytes& b) { b[DATA_TAG_OFFSET] = 'X'; }), 3},
      {"data_past_file_by_4",
       with(base, [](Bytes& b) { set32(b, DATA_SIZE_OFFSET, static_cast<uint32_t>(b.size() - 40 + 4)); }), 3},
      {"data_past_file_by_8",
       with(base, [](Bytes& b) { set32(b, DATA_SIZE_OFFSET, static_cast<uint32_t>(b.size() - 40 + 8)); }), 3},
      {"data_shorter_than_4", with(base, [](Bytes& b) { set32(b, DATA_SIZE_OFFSET, 3); }), 3},
      {"no_buffers", make_mds(120, 0, {}), 1},
      {"buffer_product_wraps_to_zero", with(base, [](Bytes& b) { set32(b, 24, 0xFFFFFFC0u); }), 1},
      {"buffer_count_times_slot_wraps_to_zero",
       with(base,
            [](Bytes& b) {
              // 65536 * (65536 - 64 + 64) is 2^32, which is 0 in 32 bits. The row before reaches
              // zero another way: 0xFFFFFFC0 + 64 already wraps to 0. Both must give 1, before the
              // buffers are walked.
              set32(b, BUFFER_COUNT_OFFSET, 65536);
              set32(b, 24, 65536 - 64);
            }),
       1},
      {"huge_counts_with_one_buffer",
       with(base,
            [](Bytes& b) {
              // Here the 32-bit product wraps too, but not to zero: 0xFFFFFFFF + 64 wraps to 63,
              // and 63 * 0xFFFFFFFF leaves a nonzero remainder. The song therefore gets as far as
              // the buffer walk and fails with 3 when the data runs out.
              set32(b, BUFFER_COUNT_OFFSET, 0xFFFFFFFFu);
              set32(b, 24, 0xFFFFFFFFu);
            }),
       3},
      {"huge_slot_one_buffer", make_mds(120, 1, {MdsBuffer{0, {{0, NOTE_ON}}}}, 0xFFFFFFF0u), 0},
      {"missing_second_buffer", with(base, [](Bytes& b) { set32(b, BUFFER_COUNT_OFFSET, 3); }), 3},
      {"data_ends_inside_buffer_header",
       with(base,
            [](Bytes& b) {
              // Four extra bytes hold half of a third buffer header, which needs 8. The data and
              // RIFF lengths are raised to match, so only the header read can fail.
              b.resize(b.size() + 4);
              set32(b, BUFFER_COUNT_OFFSET, 3);
              set32(b, DATA_SIZE_OFFSET, static_cast<uint32_t>(b.size() - 40));
              fix_riff(b);
            }),
       3},
      {"buffer_larger_than_slot", make_mds(120, 0, simple_buffers(), 23), 3},
      {"buffer_past_data",
       with(base,
            [](Bytes& b) {
              // The slot size is raised first so that a 10000-byte buffer fits it; what remains to
              // refuse the song is the end of the data.
              set32(b, 24, 100000);
              set32(b, FIRST_BUFFER_OFFSET + 4, 10000);
            }),
       3},
      {"widened_fits_slot_exactly", flag1_raw_buffer(words({0, NOTE_ON, 5, NOTE_OFF}), 24), 0},
      {"widened_exceeds_slot", flag1_raw_buffer(words({0, NOTE_ON, 5, NOTE_OFF}), 23), 3},
      {"flag1_buffer_not_word_multiple",
       with(flag1_raw_buffer(words({0, NOTE_ON, 0}), 40),
            [](Bytes& b) {
              // Three words are 12 bytes; cutting 2 leaves 10, and the buffer, data and RIFF
              // lengths all agree on that. Only the division into words is broken.
              b.resize(b.size() - 2);
              set32(b, FIRST_BUFFER_OFFSET + 4, 10);
              set32(b, DATA_SIZE_OFFSET, static_cast<uint32_t>(b.size() - 40));
              fix_riff(b);
            }),
       3},
      {"delta_as_last_word", flag1_raw_buffer(words({0, NOTE_ON, 7}), 40), 3},
      {"long_params_fit", flag1_raw_buffer(words({0, 0x80000005u, 1, 2, 0, NOTE_ON}), 32), 0},
      {"long_params_fill_slot", flag1_raw_buffer(words({0, 0x80000005u, 1, 2}), 20), 0},
      {"long_params_past_slot", flag1_raw_buffer(words({0, 0x80000005u, 1, 2}), 19), 3},
      {"no_room_for_next_widened_event", flag1_raw_buffer(words({0, 0x80000005u, 1, 2, 0, NOTE_ON}), 31), 3},
      {"long_params_past_buffer", flag1_raw_buffer(words({0, 0x80000009u, 1, 2}), 64), 3},
  };
}

// The long-event rows of the table count 12 bytes for the widened event plus its parameters
// rounded up to a word: 5 bytes become 8, so a slot of 20 fits and 19 does not. A following short
// event needs 12 more, so 32 fits and 31 does not.
class SongParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SongParse, GivesTheGameResult) {
  const ParseCase& c = GetParam();
  SongInstance instance{};
  EXPECT_EQ(song_parse(&instance, c.image.data(), c.image.size()), c.result);
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// so row names must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, SongParse, ::testing::ValuesIn(parse_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The four values differ from one another, so a word stored in the wrong field shows up.
// Parameterized tests register as Table/SongParse, which lets this plain test share the name.
TEST(SongParse, StoresTheFmtWordsAndBufferCount) {
  const Bytes b = make_mds(96, 1, simple_buffers(), 300);
  SongInstance instance{};
  ASSERT_EQ(song_parse(&instance, b.data(), b.size()), 0);
  EXPECT_EQ(instance.time_format, 96u);
  EXPECT_EQ(instance.max_buffer_bytes, 300u);
  EXPECT_EQ(instance.format_flags, 1u);
  EXPECT_EQ(instance.buffer_count, 2u);
}

TEST(SongParse, AcceptsEveryStandInSong) {
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "TUNE" + std::to_string(n) + ".MDS";
    const std::string text = read_file(fs::path(KRV_STANDIN_DIR) / "game" / name);
    // Stops with the song's name on an empty read, before either reader is handed a buffer with no
    // bytes.
    ASSERT_FALSE(text.empty()) << name;
    const Bytes b(text.begin(), text.end());
    SongInstance instance{};
    EXPECT_EQ(song_parse(&instance, b.data(), b.size()), 0) << name;
    EXPECT_EQ(instance.time_format, 120u) << name;
    uint32_t division = 0;
    std::vector<SongEvent> events;
    EXPECT_EQ(song_events_build(b.data(), b.size(), &division, &events), 0) << name;
    EXPECT_EQ(division, 120u);
    EXPECT_GT(events.size(), 100u) << name;
  }
}

// The expected division matters for failures too: 77 means the call returned before storing one,
// any other value that the fmt chunk had already been read.
struct BuildCase {
  const char* name;
  Bytes image;
  int result;
  uint32_t division;  // after the call, starting from 77
  std::vector<SongEvent> events;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

Bytes no_fmt_song() {
  // Events without stream ids, as a file without a fmt chunk is read.
  Bytes b = make_mds(120, 1, {MdsBuffer{0, {{5, NOTE_ON}, {7, NOTE_OFF}}}});
  // Cuts the whole fmt chunk: 8 bytes of tag and size plus 12 of payload.
  b.erase(b.begin() + 12, b.begin() + 32);
  fix_riff(b);
  return b;
}

std::vector<BuildCase> build_cases() {
  const uint32_t tempo = tempo_event(400000);
  const std::vector<MdsBuffer> across = {
      MdsBuffer{5000, {{0, tempo}, {10, NOTE_ON}, long_event(20, 6), {30, NOP_EVENT}}},
      MdsBuffer{7, {{40, NOTE_OFF}}},
  };
  // Ticks are sums of deltas: 0, 10, then 10 + 20 = 30 for the long event, which is dropped
  // although its delta counts, then 60, and 60 + 40 = 100 in the second buffer. The start ticks
  // 5000 and 7 have no effect.
  const std::vector<SongEvent> across_events = {{0, tempo}, {10, NOTE_ON}, {60, NOP_EVENT}, {100, NOTE_OFF}};
  Bytes odd_chunk_first = make_mds(120, 0, across);
  {
    // The size word says 3 but 4 bytes follow. A reader that skips only 3 would look for the fmt
    // tag one byte early.
    Bytes extra;
    put_tag(extra, "JUNK");
    put32(extra, 3);
    extra.insert(extra.end(), {1, 2, 3, 0});  // odd size, padded to even
    odd_chunk_first.insert(odd_chunk_first.begin() + 12, extra.begin(), extra.end());
    fix_riff(odd_chunk_first);
  }
  return {
      {"ticks_run_across_buffers_with_stream_ids", make_mds(120, 0, across), 0, 120, across_events},
      {"ticks_run_across_buffers_without_stream_ids", make_mds(96, 1, across), 0, 96, across_events},
      {"odd_chunk_before_fmt", odd_chunk_first, 0, 120, across_events},
      {"no_fmt_keeps_division_and_reads_8_byte_events", no_fmt_song(), 0, 77, {{5, NOTE_ON}, {12, NOTE_OFF}}},
      {"data_chunk_cut_at_file_end",
       with(make_mds(120, 1, {MdsBuffer{0, {{1, NOTE_ON}, {2, NOTE_OFF}}}}),
            [](Bytes& b) {
              // The data size word is left too large on purpose. song_parse refuses such a chunk,
              // while this reader works with the bytes that are there.
              b.resize(b.size() - 4);  // half of the last event gone
              fix_riff(b);
            }),
       0,
       120,
       {{1, NOTE_ON}}},
      {"buffer_count_past_data_end",
       with(make_mds(120, 1, {MdsBuffer{0, {{1, NOTE_ON}, {2, NOTE_OFF}}}}),
            [](Bytes& b) { set32(b, FIRST_BUFFER_OFFSET + 4, 1000); }),
       0,
       120,
       {{1, NOTE_ON}, {3, NOTE_OFF}}},
      {"more_buffers_counted_than_present",
       with(make_mds(120, 1, {MdsBuffer{0, {{1, NOTE_ON}}}}),
            [](Bytes& b) { set32(b, BUFFER_COUNT_OFFSET, 0xFFFFFFFFu); }),
       0,
       120,
       {{1, NOTE_ON}}},
      {"long_params_past_buffer_end",
       make_mds(120, 1, {MdsBuffer{0, {{1, NOTE_ON}, {1, 0x80FFFFFFu}}}, MdsBuffer{0, {{4, NOTE_OFF}}}}),
       0,
       120,
       {{1, NOTE_ON}, {6, NOTE_OFF}}},
      {"only_long_events", make_mds(120, 1, {MdsBuffer{0, {long_event(3, 4)}}}), -1, 120, {}},
      {"no_data_chunk_but_fmt_read",
       with(make_mds(55, 1, simple_buffers()), [](Bytes& b) { b[DATA_TAG_OFFSET] = 'X'; }),
       -1,
       55,
       {}},
      {"division_zero", make_mds(0, 1, simple_buffers()), -1, 0, {}},
      {"data_shorter_than_4", with(simple(1), [](Bytes& b) { set32(b, DATA_SIZE_OFFSET, 3); }), -1, 120, {}},
      {"shorter_than_20", with(simple(1), [](Bytes& b) { b.resize(19); }), -1, 77, {}},
      {"no_mids", with(simple(1), [](Bytes& b) { b[8] = 'x'; }), -1, 77, {}},
  };
}

class SongEventsBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(SongEventsBuild, ListsTheTimedEvents) {
  const BuildCase& c = GetParam();
  uint32_t division = 77;
  // The leftover entry shows that a successful build replaces the list and does not append to it.
  // After a failure the list is not compared.
  std::vector<SongEvent> events = {{1, 2}};
  EXPECT_EQ(song_events_build(c.image.data(), c.image.size(), &division, &events), c.result);
  EXPECT_EQ(division, c.division);
  if (c.result == 0) {
    EXPECT_EQ(events, c.events);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SongEventsBuild, ::testing::ValuesIn(build_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
