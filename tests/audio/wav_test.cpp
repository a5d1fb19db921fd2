// The WAV decoder and the game loader's header check on good, odd and hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "tests/audio/wav_builder.h"

namespace {

// Runs in-memory WAV images through wave_decode and wave_check and compares what comes out with
// tables of expected results. The decoding tests go through decode(), which copies the samples
// out, frees the decoder's buffer and hands back a Decoded. The header tests call wave_check
// directly, and the last test passes the length it reports on to wave_decode, where the two
// disagree about the same file.
struct Decoded {
  int result = -1;
  std::vector<float> samples;  // without the spare value
  WaveData wave;
};

// A negative length means the whole image; any other value is passed on as is, so a case can make
// the decoder see less than the buffer holds. The samples are copied before the free, so callers
// read d.samples and only the plain numbers in d.wave, whose pointer is stale by then.
Decoded decode(const Bytes& image, int64_t length = -1) {
  Decoded d;
  d.result =
      wave_decode(image.data(),
                  length < 0 ? static_cast<uint32_t>(image.size()) : static_cast<uint32_t>(length), &d.wave);
  if (d.result == 0) {
    // Channels times frames is the number of values, and the buffer holds one more: 2 channels and
    // 2 frames give values 0 to 3 and a zero at index 4. Empty data still needs that one value.
    const size_t n = static_cast<size_t>(d.wave.channels) * d.wave.frame_count;
    d.samples.assign(d.wave.samples, d.wave.samples + n);
    EXPECT_EQ(d.wave.samples[n], 0.0f) << "the spare value";
    std::free(d.wave.samples);
  }
  return d;
}

struct DecodeCase {
  const char* name;
  Bytes image;
  uint32_t channels, rate, frame_bytes;
  std::vector<float> samples;
};

TEST(WaveDecode, AcceptedFormats) {
  const Bytes fmt_8m = chunk("fmt ", fmt_payload(1, 1, 11025, 8));
  // Expected values are (byte - 128) / 128 for 8 bits and value / 32768 for 16 bits: byte 64 gives
  // -0.5, 16384 gives 0.5. In the partial frame case 6 bytes at 4 per frame leave one frame, and
  // the last value is dropped.
  const DecodeCase cases[] = {
      {"8-bit mono", wav8(1, 11025, {0, 128, 255, 64}), 1, 11025, 1, {-1.0f, 0.0f, 127.0f / 128, -0.5f}},
      {"8-bit stereo", wav8(2, 22050, {0, 255, 192, 128}), 2, 22050, 2, {-1.0f, 127.0f / 128, 0.5f, 0.0f}},
      {"16-bit mono",
       wav16(1, 44100, {-32768, 32767, 0, 16384}),
       1,
       44100,
       2,
       {-1.0f, 32767.0f / 32768, 0.0f, 0.5f}},
      {"16-bit stereo",
       wav16(2, 8000, {-32768, 1, 256, -256}),
       2,
       8000,
       4,
       {-1.0f, 1.0f / 32768, 256.0f / 32768, -256.0f / 32768}},
      {"partial frame dropped",
       wav16(2, 8000, {1000, 2000, 3000}),
       2,
       8000,
       4,
       {1000.0f / 32768, 2000.0f / 32768}},
      {"data size cut to the file",
       riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8)), chunk("data", 1000, {10, 20, 30}, false)}),
       1,
       11025,
       1,
       {-118.0f / 128, -108.0f / 128, -98.0f / 128}},
      {"odd chunk then pad byte",
       riff({chunk("LIST", {1, 2, 3}), fmt_8m, chunk("data", {200})}),
       1,
       11025,
       1,
       {72.0f / 128}},
      {"data before fmt", riff({chunk("data", {0, 255}), fmt_8m}), 1, 11025, 1, {-1.0f, 127.0f / 128}},
      {"later fmt overrides",
       riff({chunk("fmt ", fmt_payload(1, 2, 8000, 16)), fmt_8m, chunk("data", {0, 128})}),
       1,
       11025,
       1,
       {-1.0f, 0.0f}},
      {"later data overrides",
       riff({fmt_8m, chunk("data", {0, 0, 0}), chunk("data", {255})}),
       1,
       11025,
       1,
       {127.0f / 128}},
      {"longer fmt chunk",
       riff({chunk("fmt ", fmt_payload(1, 1, 22050, 8, 18)), chunk("data", {128})}),
       1,
       22050,
       1,
       {0.0f}},
      {"empty data", riff({fmt_8m, chunk("data", {})}), 1, 11025, 1, {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decode(c.image);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.wave.channels, c.channels);
    EXPECT_EQ(d.wave.sample_rate, c.rate);
    EXPECT_EQ(d.wave.frame_bytes, c.frame_bytes);
    EXPECT_EQ(d.wave.frame_count, c.samples.size() / c.channels);
    // Exact comparison works because the divisors are powers of two, so these quotients fit a
    // float without rounding.
    EXPECT_EQ(d.samples, c.samples);
  }
}

struct RejectCase {
  const char* name;
  Bytes image;
  // Bytes the decoder is told about; -1 stands for the whole image.
  int64_t length;
};

TEST(WaveDecode, RejectedFiles) {
  const Bytes data = chunk("data", {1, 2, 3, 4});
  const Bytes good = wav8(1, 11025, {1, 2, 3, 4});
  Bytes not_riff = good;
  not_riff[0] = 'X';
  Bytes not_wave = good;
  not_wave[11] = 'X';
  // Each image breaks one thing. The 12-byte RIFF header and 24-byte fmt chunk put the data chunk
  // at 36, so a length of 36 hides it. The unpadded LIST ends at 23 but the walk goes on at the
  // even offset 24, one byte into "fmt ", and finds no known chunk from there.
  const RejectCase cases[] = {
      {"empty", {}, -1},
      {"shorter than 12", good, 11},
      {"not RIFF", not_riff, -1},
      {"not WAVE", not_wave, -1},
      {"no data chunk", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8))}), -1},
      {"no fmt chunk", riff({data}), -1},
      {"float format", riff({chunk("fmt ", fmt_payload(3, 1, 11025, 32)), data}), -1},
      {"3 channels", riff({chunk("fmt ", fmt_payload(1, 3, 11025, 8)), data}), -1},
      {"0 channels", riff({chunk("fmt ", fmt_payload(1, 0, 11025, 8)), data}), -1},
      {"24 bits", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 24)), data}), -1},
      {"14-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8, 14)), data}), -1},
      {"15-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8, 15)), data}), -1},
      {"fmt cut by the file end", riff({data, chunk("fmt ", 16, fmt_payload(1, 1, 11025, 8, 10), false)}),
       -1},
      {"odd chunk without pad byte",
       riff({chunk("LIST", 3, {1, 2, 3}, false), chunk("fmt ", fmt_payload(1, 1, 11025, 8)), data}), -1},
      {"huge chunk hides what follows",
       riff({chunk("JUNK", 0xFFFFFFFFu, {0, 0}), chunk("fmt ", fmt_payload(1, 1, 11025, 8)), data}), -1},
      {"length stops before data", good, 36},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.image, c.length).result, -1);
  }
}

// The JUNK chunk starts at 46: 46 + 8 + 0xFFFFFFF8 is 2^32 + 46, which in 32 bits is 46 again, so
// the walk would meet the same chunk forever.
TEST(WaveDecode, HugeChunkSizeAfterDataIsCutToTheFile) {
  // Uncut, a size of 0xFFFFFFF8 would bring a 32-bit offset back to the start.
  const Bytes image = riff(
      {chunk("fmt ", fmt_payload(1, 1, 11025, 8)), chunk("data", {255}), chunk("JUNK", 0xFFFFFFF8u, {})});
  const Decoded d = decode(image);
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d.samples, std::vector<float>{127.0f / 128});
}

struct CheckCase {
  const char* name;
  Bytes image;
  int result;
  uint32_t rate;
  // Rate and length are compared only when the expected result is 0, so rejected cases just fill
  // them with 0.
  int64_t length;  // -1: the image size
};

TEST(WaveCheck, HeaderWalk) {
  const Bytes fmt = chunk("fmt ", fmt_payload(1, 1, 22050, 8));
  const Bytes data = chunk("data", {1, 2, 3, 4});
  const Bytes good = riff({fmt, data});
  Bytes bigger_riff = riff({fmt, data}, 100000);
  // The reported length is the RIFF size plus 8, but no more than the image: size 48 gives 56 out
  // of 60 bytes, while 100000 gives the image size. With 0xFFFFFFFF that sum would wrap to 7 in 32
  // bits. Data ahead of fmt passes with rate 0, as the rate is not taken from a fmt chunk that
  // comes later.
  const CheckCase cases[] = {
      {"good", good, 0, 22050, -1},
      {"RIFF size beyond the file", bigger_riff, 0, 22050, -1},
      {"RIFF size 0xFFFFFFFF", riff({fmt, data}, 0xFFFFFFFFu), 0, 22050, -1},
      {"RIFF size shorter: length follows it", riff({fmt, data, chunk("JUNK", {0, 0, 0, 0})}, 48), 0, 22050,
       56},
      {"RIFF size ends before data", riff({fmt, data}, 4 + 24), -1, 0, 0},
      {"no fmt before data", riff({data, fmt}), 0, 0, -1},
      {"13-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 22050, 8, 13)), data}), -1, 0, 0},
      {"14-byte fmt passes", riff({chunk("fmt ", fmt_payload(1, 1, 22050, 8, 14)), data}), 0, 22050, -1},
      {"no data", riff({fmt}), -1, 0, 0},
      {"not WAVE", riff({fmt, data}), -1, 0, 0},
      {"short file", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, -1, 0, 0},
      {"header cut inside a chunk header", Bytes(good.begin(), good.begin() + 40), -1, 0, 0},
      {"odd chunk padded", riff({chunk("LIST", {9}), fmt, data}), 0, 22050, -1},
      {"odd chunk unpadded", riff({chunk("LIST", 1, {9}, false), fmt, data}), -1, 0, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = c.image;
    // The table holds a good image under this name and the damage is done here, so the name in the
    // table and this string must stay equal.
    if (std::string(c.name) == "not WAVE") image[8] = 'w';
    // Starting from a value no case expects shows that wave_check writes both outputs itself, even
    // the rate of 0.
    uint32_t rate = 12345, length = 12345;
    ASSERT_EQ(wave_check(image.data(), image.size(), &rate, &length), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(length, c.length < 0 ? image.size() : static_cast<size_t>(c.length));
  }
}

// Fourteen bytes hold the fmt fields up to the block size but not the bits per sample, which fill
// bytes 14 and 15. The check gets by without them; the decoder does not, so passing the check is
// no promise that a file decodes.
TEST(WaveCheck, FourteenByteFmtPassesTheCheckButNotTheDecoder) {
  const Bytes image = riff({chunk("fmt ", fmt_payload(1, 1, 22050, 8, 14)), chunk("data", {1, 2})});
  uint32_t rate = 0, length = 0;
  ASSERT_EQ(wave_check(image.data(), image.size(), &rate, &length), 0);
  WaveData wave;
  EXPECT_EQ(wave_decode(image.data(), length, &wave), -1);
}

}  // namespace
