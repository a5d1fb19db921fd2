// Raw DEFLATE decoding with the exact-length rule, and the CRC-32.
#include <gtest/gtest.h>

#include <random>

#include "prepare/archive.h"
#include "prepare_support.h"

namespace {

// Packs DEFLATE fields: plain values LSB first, Huffman codes MSB first.
struct BitWriter {
  Bytes bytes;
  // Counts the bits taken in the last byte. Starting at 8 makes the first bit append a byte, so an
  // empty writer holds none.
  int used = 8;
  void bit(int b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (b) bytes.back() = static_cast<uint8_t>(bytes.back() | (1 << used));
    ++used;
  }
  void value(uint32_t v, int count) {
    for (int i = 0; i < count; ++i) bit((v >> i) & 1);
  }
  // Writes the highest bit first: code(1, 7) gives six zeros and then a one, where value(1, 7)
  // would give the one first.
  void code(uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i) bit((v >> i) & 1);
  }
};

// Each run of 97 bytes starts with 40 cycling letters, which repeat well, followed by 57 random
// bytes, which hardly do. The fixed seed gives the same data on each run.
Bytes sample_data(size_t size) {
  Bytes data(size);
  std::mt19937 random(7);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 97 < 40 ? 'a' + i % 5 : random());
  return data;
}

// The buffer is exactly the expected length. It is handed to out even when decoding fails, so
// callers check the result first.
int inflate_into(const Bytes& stream, size_t expected, Bytes* out = nullptr) {
  Bytes buffer(expected);
  int result = inflate_raw(stream.data(), stream.size(), buffer.data(), expected);
  if (out) *out = buffer;
  return result;
}

struct LevelCase {
  const char* label;
  int level;  // 0 gives stored blocks, 1 mostly fixed codes, 9 dynamic codes
  size_t size;
};

// GoogleTest finds this by overload and prints the label instead of the raw bytes of the struct.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.label; }

class InflateLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(InflateLevels, DecodesExactlyAndRejectsOtherLengths) {
  Bytes data = sample_data(GetParam().size);
  Bytes stream = raw_deflate(data, GetParam().level);
  Bytes out;
  ASSERT_EQ(inflate_into(stream, data.size(), &out), 0);
  EXPECT_EQ(out, data);
  EXPECT_EQ(inflate_into(stream, data.size() + 1), -1) << "stream shorter than expected";
  // With no data, size() - 1 would wrap round to a huge length.
  if (!data.empty()) {
    EXPECT_EQ(inflate_into(stream, data.size() - 1), -1) << "stream one byte longer than expected";
    EXPECT_EQ(inflate_into(stream, data.size() / 2), -1) << "stream far longer than expected";
  }
  // The last byte still carries bits the decoder needs, whether stored data or the end-of-block
  // code, so losing it must be noticed even when the output is already full.
  Bytes cut(stream.begin(), stream.end() - 1);
  EXPECT_EQ(inflate_into(cut, data.size()), -1) << "input runs out";
}

// A stored block holds at most 65535 bytes, so the 70000 of the first case need more than one
// block.
INSTANTIATE_TEST_SUITE_P(Blocks, InflateLevels,
                         ::testing::Values(LevelCase{"stored", 0, 70000}, LevelCase{"fast", 1, 5000},
                                           LevelCase{"dynamic", 9, 200000}, LevelCase{"empty", 6, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Inflate, StopsAtTheFinalBlockAndIgnoresWhatFollows) {
  // The installer hands each stream everything up to its own end.
  Bytes data = sample_data(3000);
  Bytes stream = raw_deflate(data, 9);
  Bytes padded = stream;
  // The exact-length rule is for the output; input left over after the final block is no error.
  padded.insert(padded.end(), 500, 0xEE);
  Bytes out;
  ASSERT_EQ(inflate_into(padded, data.size(), &out), 0);
  EXPECT_EQ(out, data);
}

// Hand-made streams, each broken in one way.
struct BadStream {
  const char* label;
  Bytes stream;
  size_t expected;
};

// The byte 0x01 marks a final block of stored type, followed by both lengths, low byte first. A
// valid complement has each bit of the length inverted: 0xFFFB for 4. The data always follows
// length, so a wrong complement is the only fault.
Bytes stored_block(uint16_t length, uint16_t complement) {
  Bytes s{0x01, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(complement), static_cast<uint8_t>(complement >> 8)};
  s.insert(s.end(), length, 'x');
  return s;
}

// The header bits are 1, 1, 0 in stream order. Taking a plain function pointer means the bodies
// must be lambdas without captures.
Bytes fixed_block(void (*body)(BitWriter&)) {
  BitWriter w;
  w.value(1, 1);  // final
  w.value(1, 2);  // fixed codes
  body(w);
  return w.bytes;
}

// A dynamic block header whose code-length code has the given lengths (order
// 16, 17, 18, 0, ...), followed by nothing useful.
Bytes dynamic_header(const std::vector<int>& code_length_lengths) {
  BitWriter w;
  w.value(1, 1);
  w.value(2, 2);
  w.value(0, 5);  // 257 literal/length codes
  w.value(0, 5);  // 1 distance code
  // The format stores this count less four, so the list needs at least 4 entries and at most 19.
  w.value(static_cast<uint32_t>(code_length_lengths.size() - 4), 4);
  for (int length : code_length_lengths) w.value(static_cast<uint32_t>(length), 3);
  // Zeros enough to read on, so that a rejection comes from the code lengths and not from running
  // out of input.
  for (int i = 0; i < 64; ++i) w.value(0, 8);
  return w.bytes;
}

// The expected lengths mostly match what a lenient decoder would produce, so the length check
// cannot hide a missed fault. 0xC6 is the fixed code of symbol 286 and 30 a distance symbol, both
// reserved. Four one-bit codes are two too many, while a single two-bit code leaves three quarters
// of the code space unused. The last stream is an empty block not marked final, where zero bytes
// of output would be right.
std::vector<BadStream> bad_streams() {
  return {
      {"stored length not matching its complement", stored_block(4, 0x1234), 4},
      {"stored block cut short", Bytes{0x01, 0x04, 0x00, 0xFB, 0xFF, 'x', 'x'}, 4},
      {"reserved block type", Bytes{0x07, 0x00}, 1},
      {"distance before the start of the output", fixed_block([](BitWriter& w) {
         w.code(0x30 + 'a', 8);  // literal 'a'
         w.code(1, 7);           // length 3
         w.code(1, 5);           // distance 2, one byte too far back
         w.code(0, 7);           // end of block
       }),
       4},
      {"invalid literal/length code", fixed_block([](BitWriter& w) { w.code(0xC6, 8); }), 4},
      {"invalid distance code", fixed_block([](BitWriter& w) {
         w.code(0x30 + 'a', 8);
         w.code(1, 7);
         w.code(30, 5);
         w.code(0, 7);
       }),
       4},
      {"over-subscribed code-length code", dynamic_header({1, 1, 1, 1}), 4},
      {"incomplete code-length code", dynamic_header({0, 0, 0, 2}), 4},
      {"no final block before the input ends", Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF}, 0},
  };
}

TEST(Inflate, RejectsDamagedStreams) {
  for (const BadStream& bad : bad_streams()) {
    EXPECT_EQ(inflate_into(bad.stream, bad.expected), -1) << bad.label;
  }
}

TEST(Inflate, AcceptsTheHandMadeStreamsOnceRepaired) {
  // The same builders produce valid streams, so the failures above are the faults.
  Bytes out;
  ASSERT_EQ(inflate_into(stored_block(4, 0xFFFB), 4, &out), 0);
  EXPECT_EQ(out, text_bytes("xxxx"));
  Bytes good = fixed_block([](BitWriter& w) {
    w.code(0x30 + 'a', 8);
    w.code(1, 7);  // length 3
    // The source overlaps the output: one 'a' is copied three times, each copy reading the byte
    // just written, which makes "aaaa".
    w.code(0, 5);  // distance 1
    w.code(0, 7);
  });
  ASSERT_EQ(inflate_into(good, 4, &out), 0);
  EXPECT_EQ(out, text_bytes("aaaa"));
}

TEST(Crc32, MatchesTheZipCheckValues) {
  const std::string check = "123456789";
  // The published check value of the CRC-32 that zip uses, for these nine digits.
  EXPECT_EQ(crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  // With a length of zero the null pointer must not be read.
  EXPECT_EQ(crc32(nullptr, 0), 0u);
  Bytes data = sample_data(100000);
  EXPECT_EQ(crc32(data.data(), data.size()), reference_crc(data));
}

}  // namespace
