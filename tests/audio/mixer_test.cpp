// Mixing arithmetic with no device open: voices, gains, pitch, looping, limits,
// effects volume, clipping and the TV filter, measured on mix_frames' output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "audio/mixer.h"
#include "tests/audio/wav_builder.h"

namespace {

// Plays sounds built in memory through the mixer and compares the floats mix_frames returns with
// values worked out by hand. The usual path is load, which gives a voice number, then the voice_
// setters and voice_play, then mix, which moves each playing voice forward. Voices, effects volume
// and TV filter are shared by the whole process, so the fixture resets them before and after each
// test. Output runs at 44100 frames per second, and a file at that rate advances one source frame
// per output frame.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    // Closing gives up all voices, so the next load gets number 0 again; several tests rely on
    // that.
    audio_close();
    set_effects_volume(10);
    tv_filter_enable(0);
  }
  // Gives the number of the voice that now holds the sound, or -1 when none is free.
  static int32_t load(const Bytes& image) {
    return wave_create(image.data(), static_cast<uint32_t>(image.size()));
  }
  // frames stereo frames of the mix, as left/right pairs.
  static std::vector<float> mix(int frames) {
    // Copies the block because the next mix_frames call writes into the same buffer. A null block
    // fails the test and gives an empty vector.
    const float* m = mix_frames(frames);
    EXPECT_NE(m, nullptr);
    return m ? std::vector<float>(m, m + 2 * frames) : std::vector<float>();
  }
  static std::vector<float> left(const std::vector<float>& m) {
    std::vector<float> out;
    for (size_t i = 0; i < m.size(); i += 2) out.push_back(m[i]);
    return out;
  }
  static std::vector<float> right(const std::vector<float>& m) {
    std::vector<float> out;
    for (size_t i = 1; i < m.size(); i += 2) out.push_back(m[i]);
    return out;
  }
};

// Eight-bit samples are unsigned with silence at 128: 0 becomes -1.0, 192 becomes 0.5 and 255
// becomes 0.9921875.
float u8(int u) { return static_cast<float>(u - 128) / 128.0f; }

struct GainCase {
  int32_t volume, pan;
  float left, right;
};

// Levels are hundredths of a decibel, so a gain is 10^(level / 2000): -2000 gives 0.1. Pan lowers
// only the side it moves away from and adds to the volume: -1000 with pan 1000 gives 10^(-2000 /
// 2000) = 0.1 on the left and 10^-0.5 on the right. At -10000 and below the gain is exactly 0,
// while -9999 still lets a trace through.
TEST_F(Mixer, GainsFromVolumeAndPan) {
  const GainCase cases[] = {
      {0, 0, 1.0f, 1.0f},
      {-2000, 0, 0.1f, 0.1f},
      {-600, 0, std::pow(10.0f, -0.3f), std::pow(10.0f, -0.3f)},
      {-9999, 0, std::pow(10.0f, -4.9995f), std::pow(10.0f, -4.9995f)},
      {-10000, 0, 0.0f, 0.0f},
      {-20000, 0, 0.0f, 0.0f},
      {0, -10000, 1.0f, 0.0f},
      {0, -9999, 1.0f, std::pow(10.0f, -4.9995f)},
      {0, 10000, 0.0f, 1.0f},
      {0, 9999, std::pow(10.0f, -4.9995f), 1.0f},
      {0, -2000, 1.0f, 0.1f},
      {0, 2000, 0.1f, 1.0f},
      {-1000, 1000, 0.1f, std::pow(10.0f, -0.5f)},
      {-1000, -4000, std::pow(10.0f, -0.5f), 0.001f * std::pow(10.0f, 0.5f)},
  };
  for (const GainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    // No gain can be negative, so a side that voice_gains leaves unwritten fails.
    float l = -1, r = -1;
    voice_gains(c.volume, c.pan, &l, &r);
    EXPECT_NEAR(l, c.left, 1e-6f * (1 + c.left));
    EXPECT_NEAR(r, c.right, 1e-6f * (1 + c.right));
  }
}

// The output runs four times as fast as the file, so four samples fill exactly 16 frames, and j /
// 4 is the sample heard at frame j.
TEST_F(Mixer, MonoAtItsOwnRateRepeatsEachSampleOnBothSides) {
  const int32_t v = load(wav8(1, 11025, {0, 64, 192, 255}));
  ASSERT_EQ(v, 0);
  voice_play(v, 0);
  const std::vector<float> m = mix(16);
  for (int j = 0; j < 16; ++j) {
    const float expected = u8(std::vector<int>{0, 64, 192, 255}[static_cast<size_t>(j / 4)]);
    EXPECT_EQ(m[2 * j], expected) << j;
    EXPECT_EQ(m[2 * j + 1], expected) << j;
  }
}

TEST_F(Mixer, StereoKeepsItsSidesAndPanSilencesOne) {
  // The samples are powers of two over 32768, so the sums are exact and can be compared with
  // EXPECT_EQ.
  const int32_t v = load(wav16(2, 44100, {8192, -16384, 4096, 2048}));
  ASSERT_GE(v, 0);
  // The sound is looped and two frames long, so each mix(2) starts at frame 0 again and the same
  // four samples are expected under every setting.
  voice_play(v, 1);
  std::vector<float> m = mix(2);
  EXPECT_EQ(m, (std::vector<float>{0.25f, -0.5f, 0.125f, 0.0625f}));
  voice_set_pan(v, -10000);
  m = mix(2);
  EXPECT_EQ(m, (std::vector<float>{0.25f, 0.0f, 0.125f, 0.0f}));
  voice_set_pan(v, 10000);
  m = mix(2);
  EXPECT_EQ(m, (std::vector<float>{0.0f, -0.5f, 0.0f, 0.0625f}));
  voice_set_pan(v, 0);
  voice_set_volume(v, -10000);
  m = mix(2);
  EXPECT_EQ(m, (std::vector<float>(4, 0.0f)));
  // 0.25 and -0.5 at a gain of 0.1. The gain is not exact in binary, hence the tolerance.
  voice_set_volume(v, -2000);
  m = mix(1);
  EXPECT_NEAR(m[0], 0.025f, 1e-7f);
  EXPECT_NEAR(m[1], -0.05f, 1e-7f);
}

// A frequency of 0 means the file's own rate; any other value replaces it, so the step is
// frequency / 44100 whatever the file says.
struct PitchCase {
  uint32_t file_rate;
  int32_t frequency;
  std::vector<int> indices;  // source frame per output frame
};

TEST_F(Mixer, PitchStepsWithoutInterpolation) {
  Bytes data;
  // Each frame has its own value, so a sample tells which frame was read. The largest, 128 + 3 *
  // 39 = 245, still fits a byte.
  for (int i = 0; i < 40; ++i) data.push_back(static_cast<uint8_t>(128 + 3 * i));
  const PitchCase cases[] = {
      {22050, 0, {0, 0, 1, 1, 2, 2, 3, 3}},        {22050, 44100, {0, 1, 2, 3, 4, 5, 6, 7}},
      {22050, 88200, {0, 2, 4, 6, 8, 10, 12, 14}}, {8000, 33075, {0, 0, 1, 2, 3, 3, 4, 5}},  // step 0.75
      {44100, 11025, {0, 0, 0, 0, 1, 1, 1, 1}},
  };
  // At a step of 0.75 the positions are 0, 0.75, 1.5, 2.25, 3, 3.75, 4.5 and 5.25. Cutting off the
  // fraction gives 0, 0, 1, 2, 3, 3, 4, 5; rounding or blending neighbours would fail the exact
  // comparison.
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_rate << " Hz file at " << c.frequency);
    // Frees the voice of the case before, so every case starts on voice 0 with nothing else
    // sounding.
    audio_close();
    const int32_t v = load(wav8(1, c.file_rate, data));
    ASSERT_EQ(v, 0);
    voice_set_frequency(v, c.frequency);
    voice_play(v, 0);
    const std::vector<float> l = left(mix(static_cast<int>(c.indices.size())));
    for (size_t j = 0; j < c.indices.size(); ++j) EXPECT_EQ(l[j], u8(128 + 3 * c.indices[j])) << j;
  }
}

TEST_F(Mixer, OneShotEndsRewoundAndPlaysAgainFromTheStart) {
  const int32_t v = load(wav8(1, 44100, {138, 148, 158, 168}));
  ASSERT_GE(v, 0);
  voice_play(v, 0);
  EXPECT_EQ(voice_status(v), 1);
  // Seven frames are asked of a four-frame sound, so the end falls inside the block and the rest
  // must be silence.
  std::vector<float> l = left(mix(7));
  EXPECT_EQ(l, (std::vector<float>{u8(138), u8(148), u8(158), u8(168), 0, 0, 0}));
  EXPECT_EQ(voice_status(v), 0);
  // The rewind happens when the sound ends, not at the next voice_play, which keeps the position
  // it finds.
  EXPECT_EQ(voice_at(v)->position, 0.0);
  voice_play(v, 0);
  l = left(mix(2));
  EXPECT_EQ(l, (std::vector<float>{u8(138), u8(148)}));
}

TEST_F(Mixer, LoopWrapsWithoutAGapAcrossBlocks) {
  const int32_t v = load(wav8(1, 44100, {138, 148, 158}));
  ASSERT_GE(v, 0);
  voice_play(v, 1);
  // Status is 1 for a one-shot that is playing and 5 for a loop.
  EXPECT_EQ(voice_status(v), 5);
  // Five is not a multiple of three, so the loop wraps inside each block and the second block must
  // go on at frame 2. A restart at each block would show at once.
  std::vector<float> l = left(mix(5));
  const std::vector<float> more = left(mix(5));
  l.insert(l.end(), more.begin(), more.end());
  for (size_t j = 0; j < l.size(); ++j) EXPECT_EQ(l[j], u8(std::vector<int>{138, 148, 158}[j % 3])) << j;
  EXPECT_EQ(voice_status(v), 5);
}

// A step can pass the end more than once. With 5 frames per output frame over a 2-frame sound,
// taking the length off a single time would leave 3, still outside; the position has to come back
// as the remainder, so the frames alternate 0, 1, 0, 1.
TEST_F(Mixer, LoopWithAStepLongerThanTheSoundStaysInside) {
  const int32_t one = load(wav8(1, 8000, {200}));
  const int32_t two = load(wav16(2, 8000, {1000, -1000, 2000, -2000}));
  ASSERT_GE(one, 0);
  ASSERT_GE(two, 0);
  voice_set_frequency(one, 44100 * 7);
  voice_set_frequency(two, 44100 * 5);  // 5 frames per output frame over 2 frames
  voice_play(one, 1);
  voice_play(two, 1);
  const std::vector<float> m = mix(6);
  for (int j = 0; j < 6; ++j) {
    const bool first = (5 * j) % 2 == 0;
    // Both voices sound at once, so each side is the mono sample plus the matching stereo one.
    EXPECT_EQ(m[2 * j], u8(200) + (first ? 1000.0f : 2000.0f) / 32768) << j;
    EXPECT_EQ(m[2 * j + 1], u8(200) + (first ? -1000.0f : -2000.0f) / 32768) << j;
  }
  EXPECT_EQ(voice_status(one), 5);
}

// With no frames there is nothing to read and no length to wrap by, so the looped sound is the
// harder case: it must neither hang nor read past its data.
TEST_F(Mixer, EmptySoundIsSilentAndStops) {
  const int32_t once = load(riff({chunk("fmt ", fmt_payload(1, 2, 8000, 16)), chunk("data", {})}));
  const int32_t looped = load(riff({chunk("fmt ", fmt_payload(1, 2, 8000, 16)), chunk("data", {})}));
  ASSERT_GE(once, 0);
  ASSERT_GE(looped, 0);
  voice_play(once, 0);
  voice_play(looped, 1);
  EXPECT_EQ(mix(4), std::vector<float>(8, 0.0f));
  EXPECT_EQ(voice_status(once), 0);
}

TEST_F(Mixer, PlayAndStopKeepThePositionAndSetPositionTakesBytes) {
  std::vector<int16_t> values;
  // The left sample of frame n is 200 * n, so a left value tells which frame was heard: 600 is
  // frame 3 and 1200 is frame 6.
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<int16_t>(100 * i));
  const int32_t v = load(wav16(2, 44100, values));
  ASSERT_GE(v, 0);
  voice_play(v, 0);
  mix(3);
  voice_stop(v);
  EXPECT_EQ(voice_at(v)->position, 3.0);
  EXPECT_EQ(mix(2), std::vector<float>(4, 0.0f));
  voice_play(v, 0);  // already at 3: goes on from there
  EXPECT_EQ(left(mix(1))[0], 600.0f / 32768);
  // 27 / 4 is 6.75, and the part frame is dropped. Keeping it would put the left and right samples
  // out of step.
  voice_set_position(v, 27);  // 4-byte frames: frame 6
  EXPECT_EQ(voice_at(v)->position, 6.0);
  EXPECT_EQ(left(mix(1))[0], 1200.0f / 32768);
}

// Numbers are handed out in order until all are taken. Released ones are used again lowest first,
// so 17 comes before 200.
TEST_F(Mixer, VoiceLimitAndLowestFreeNumber) {
  const Bytes image = wav8(1, 11025, {128});
  for (int32_t n = 0; n < VOICE_COUNT; ++n) ASSERT_EQ(load(image), n);
  EXPECT_EQ(load(image), -1);
  voice_release(17);
  voice_release(200);
  EXPECT_EQ(voice_at(17)->buffer, nullptr);
  EXPECT_EQ(load(image), 17);
  EXPECT_EQ(load(image), 200);
  EXPECT_EQ(load(image), -1);
}

TEST_F(Mixer, BadVoiceNumbersAndFreeVoicesAreIgnored) {
  const int32_t v = load(wav8(1, 44100, {255}));
  ASSERT_EQ(v, 0);
  // Voice 1 could exist but holds no sound, while -1 and INT32_MIN are below the range. Both kinds
  // must be ignored in the same way.
  for (int32_t bad : {-1, 1, 255, 256, 1000, INT32_MIN}) {
    SCOPED_TRACE(bad);
    voice_play(bad, 1);
    voice_set_frequency(bad, 100);
    voice_set_volume(bad, -10000);
    voice_set_pan(bad, 10000);
    voice_set_position(bad, 8);
    voice_stop(bad);
    voice_release(bad);
    EXPECT_EQ(voice_status(bad), 0);
  }
  // Voice 0 must still be at full level and centred, which shows that none of the calls above
  // landed on it.
  voice_play(v, 0);
  EXPECT_EQ(left(mix(1))[0], u8(255));
  EXPECT_EQ(voice_at(1)->buffer, nullptr);
}

TEST_F(Mixer, NewVoiceStartsCentredAtFullLevel) {
  const int32_t v = load(wav8(1, 44100, {255}));
  // Every setting is moved off its default before the release, so a field carried over to the next
  // sound on the same number would be noticed.
  voice_set_volume(v, -3000);
  voice_set_pan(v, 500);
  voice_set_frequency(v, 1234);
  voice_play(v, 1);
  voice_release(v);
  ASSERT_EQ(load(wav8(1, 22050, {255})), v);
  const Voice* voice = voice_at(v);
  EXPECT_EQ(voice->volume, 0);
  EXPECT_EQ(voice->pan, 0);
  EXPECT_EQ(voice->frequency, 0u);
  EXPECT_EQ(voice->playing, 0);
  EXPECT_EQ(voice->looping, 0);
  EXPECT_EQ(voice->position, 0.0);
  EXPECT_EQ(voice->gain_left, 1.0f);
  EXPECT_EQ(voice->gain_right, 1.0f);
  EXPECT_EQ(voice->buffer->refcount, 1);
}

struct EffectsCase {
  int level;
  float gain;
};

// The level is held to 0 to 10 and the gain is (level / 10) squared: 3 gives 0.09, and 11 and 99
// both give 1. The sound is one looped frame of 0.5, so every output sample equals half the gain.
TEST_F(Mixer, EffectsVolumeIsTheSquareOfTheClampedLevel) {
  const EffectsCase cases[] = {{10, 1.0f}, {5, 0.25f}, {3, 0.09f}, {0, 0.0f},
                               {-4, 0.0f}, {11, 1.0f}, {99, 1.0f}};
  const int32_t v = load(wav16(1, 44100, {16384}));
  voice_play(v, 1);
  for (const EffectsCase& c : cases) {
    SCOPED_TRACE(c.level);
    set_effects_volume(c.level);
    EXPECT_NEAR(effects_gain(), c.gain, 1e-7f);
    // An odd frame count leaves a remainder after the four-at-a-time pass.
    const std::vector<float> m = mix(3);
    for (float x : m) EXPECT_NEAR(x, 0.5f * c.gain, 1e-7f);
  }
}

// Each frame sums past the limit, about 1.99994 in the first and 1.22 in the second, and both must
// come out as exactly 1 or -1.
TEST_F(Mixer, SumIsClippedToPlusMinusOne) {
  const int32_t a = load(wav16(2, 44100, {32767, -32768, 20000, -20000}));
  const int32_t b = load(wav16(2, 44100, {32767, -32768, 20000, -20000}));
  voice_play(a, 0);
  voice_play(b, 0);
  const std::vector<float> m = mix(2);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[1], -1.0f);
  EXPECT_EQ(m[2], 1.0f);
  EXPECT_EQ(m[3], -1.0f);
}

TEST_F(Mixer, NoBlockForLessThanOneFrameAndTheBufferIsReused) {
  EXPECT_EQ(mix_frames(0), nullptr);
  EXPECT_EQ(mix_frames(-5), nullptr);
  // The largest block is asked for first, so the later, smaller request fits the same memory and
  // must give the same pointer. Callers that need a block beyond the next call have to copy it.
  const float* big = mix_frames(4096);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(mix_frames(100), big);
  EXPECT_EQ(mix_frames(4096), big);
}

// The filter's designed response at f Hz (all five sections).
double chain_response(const BiquadSection* s, double f) {
  const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * f / 44100.0);  // z^-1
  std::complex<double> h = 1.0;
  // Sections run one after another, so their responses multiply. The leading 1.0 in the
  // denominator stands because the coefficients are stored divided by a0.
  for (int k = 0; k < TV_SECTION_COUNT; ++k)
    h *= (static_cast<double>(s[k].b0) + static_cast<double>(s[k].b1) * z +
          static_cast<double>(s[k].b2) * z * z) /
         (1.0 + static_cast<double>(s[k].a1) * z + static_cast<double>(s[k].a2) * z * z);
  return std::abs(h);
}

struct DesignCase {
  BiquadType type;
  double f, q, gain_db;
};

TEST_F(Mixer, BiquadDesignMatchesTheCookbookFormulas) {
  const DesignCase cases[] = {{BIQUAD_HIGH_PASS, 160, 0.707, 0},
                              {BIQUAD_PEAKING, 1100, 1.2, 5},
                              {BIQUAD_LOW_PASS, 5000, 0.707, 0},
                              {BIQUAD_PEAKING, 300, 2.0, -6}};
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(c.f);
    // The expected values are computed in double from the published formulas. Alpha sets the width
    // from q, and dividing the gain by 40 and not 20 makes A the square root of the peak's
    // amplitude gain, since A is used in both numerator and denominator.
    const double w = 2 * M_PI * c.f / 44100, cw = std::cos(w), alpha = std::sin(w) / (2 * c.q);
    const double A = std::pow(10.0, c.gain_db / 40);
    double b0, b1, b2, a0, a1, a2;
    if (c.type == BIQUAD_PEAKING) {
      b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw,
      a2 = 1 - alpha / A;
    } else if (c.type == BIQUAD_LOW_PASS) {
      b0 = b2 = (1 - cw) / 2, b1 = 1 - cw, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    } else {
      // b0 + b1 + b2 is 0 here, so a steady level is blocked completely. The low pass above has
      // the same denominator but passes a steady level unchanged.
      b0 = b2 = (1 + cw) / 2, b1 = -(1 + cw), a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    }
    // The section comes back normalized, so each expected coefficient is divided by a0 before
    // comparing, and its state starts at zero.
    const BiquadSection s = biquad_design(c.type, static_cast<float>(c.f), static_cast<float>(c.q),
                                          static_cast<float>(c.gain_db));
    EXPECT_NEAR(s.b0, b0 / a0, 1e-5);
    EXPECT_NEAR(s.b1, b1 / a0, 1e-5);
    EXPECT_NEAR(s.b2, b2 / a0, 1e-5);
    EXPECT_NEAR(s.a1, a1 / a0, 1e-5);
    EXPECT_NEAR(s.a2, a2 / a0, 1e-5);
    EXPECT_EQ(s.z1, 0.0f);
    EXPECT_EQ(s.z2, 0.0f);
  }
}

TEST_F(Mixer, TvFilterShapesTheBandAsDesigned) {
  tv_filter_enable(1);
  ASSERT_TRUE(tv_filter_is_on());
  const BiquadSection* s = tv_filter_sections();
  // Band pass with a +5 dB bump: nothing at DC, the peak near 1.1 kHz.
  EXPECT_NEAR(chain_response(s, 0.0), 0.0, 1e-6);
  EXPECT_NEAR(chain_response(s, 1100.0), std::pow(10.0, 5.0 / 20), 0.08);
  EXPECT_LT(chain_response(s, 40.0), 0.1);
  EXPECT_LT(chain_response(s, 15000.0), 0.1);

  // A quiet sine (so the shaper is nearly linear, out = 1.6 y) comes out at the
  // designed level, the same on both channels; the left-only input is averaged.
  for (double f : {110.0, 1100.0, 3000.0, 9000.0}) {
    SCOPED_TRACE(f);
    // The last sine is dropped and the filter switched off and on, which clears its state, so one
    // frequency cannot ring into the next.
    audio_close();
    tv_filter_enable(0);
    tv_filter_enable(1);
    std::vector<int16_t> values;
    const int period_frames = 44100;  // one second, a whole number of cycles
    for (int i = 0; i < period_frames; ++i) {
      values.push_back(static_cast<int16_t>(std::lround(200.0 * std::sin(2 * M_PI * f * i / 44100.0))));
      values.push_back(0);
    }
    const int32_t v = load(wav16(2, 44100, values));
    voice_play(v, 1);
    // The first half second carries the start-up transient and is thrown away. The half second
    // measured next holds a whole number of cycles at all four frequencies, 55 at 110 Hz for
    // instance, so the level does not depend on phase.
    mix(22050);  // let the filter settle
    const std::vector<float> m = mix(22050);
    double sum = 0;
    for (size_t i = 0; i < m.size(); i += 2) {
      ASSERT_EQ(m[i], m[i + 1]);
      sum += static_cast<double>(m[i]) * m[i];
    }
    const double rms_out = std::sqrt(sum / (m.size() / 2));
    // The left sine of height 200 is averaged with a silent right side, which halves it; dividing
    // by the root of 2 turns the height into an RMS level.
    const double rms_in = 0.5 * 200.0 / 32768 / std::sqrt(2.0);
    // Two percent covers the slight bend of the shaper. The small fixed part keeps the check
    // usable where the response is close to zero.
    EXPECT_NEAR(rms_out / rms_in, 1.6 * chain_response(s, f), 0.02 * 1.6 * chain_response(s, f) + 1e-3);
  }
}

TEST_F(Mixer, TvFilterSoftClipsLoudInput) {
  tv_filter_enable(1);
  std::vector<int16_t> values;
  // Twenty frames up and twenty down make a square wave of 1102.5 Hz, right at the filter's peak,
  // so the shaper is driven as hard as a full-scale sound can.
  for (int i = 0; i < 4410; ++i) values.push_back(i % 40 < 20 ? 32767 : -32768);
  const int32_t v = load(wav16(1, 44100, values));
  voice_play(v, 1);
  const std::vector<float> m = mix(4410);
  float peak = 0;
  for (float x : m) peak = std::max(peak, std::fabs(x));
  // s / (0.6 |s| + 1) never exceeds 1 / 0.6, and the clip holds it to 1; a full-scale
  // square gives a loud but bounded result.
  EXPECT_GT(peak, 0.8f);
  EXPECT_LE(peak, 1.0f);
}

TEST_F(Mixer, TvFilterStateKeptWhileOnAndResetWhenSwitchedOnAgain) {
  const int32_t v = load(wav16(1, 44100, {10000, -3000, 7000, 100}));
  voice_play(v, 1);
  tv_filter_enable(1);
  mix(10);
  const BiquadSection* s = tv_filter_sections();
  // Looks at state in two different sections, so a reset of the first one alone would be noticed.
  const float z1 = s[0].z1, z2 = s[2].z2;
  // If the state were still zero, the comparisons below would hold whether or not it was kept.
  ASSERT_NE(z1, 0.0f);
  tv_filter_enable(1);  // already on: coefficients and state stay
  EXPECT_EQ(s[0].z1, z1);
  EXPECT_EQ(s[2].z2, z2);
  tv_filter_enable(0);  // off: kept for later
  EXPECT_FALSE(tv_filter_is_on());
  EXPECT_EQ(s[0].z1, z1);
  // Ten frames of a four-frame loop leave the voice at 10 % 4 = 2, so 7000 and 100 come next. The
  // voice moves on while the filter stands still.
  const std::vector<float> plain = mix(2);  // frames 10 and 11 of the loop, unfiltered
  EXPECT_EQ(plain, (std::vector<float>{7000.0f / 32768, 7000.0f / 32768, 100.0f / 32768, 100.0f / 32768}));
  EXPECT_EQ(s[0].z1, z1) << "the filter is not run while off";
  // Any nonzero value switches the filter on, and only the change from off to on clears the state.
  tv_filter_enable(7);  // off -> on: designed again, state cleared
  EXPECT_TRUE(tv_filter_is_on());
  EXPECT_EQ(s[0].z1, 0.0f);
  EXPECT_EQ(s[2].z2, 0.0f);
}

// The filter works on the average of both sides and writes one result to each, so the sides must
// match exactly, not just closely.
TEST_F(Mixer, TvFilterOnMakesBothChannelsEqual) {
  const int32_t v = load(wav16(2, 44100, {10000, -3000, 7000, 100, -9000, 4000}));
  voice_play(v, 1);
  tv_filter_enable(1);
  const std::vector<float> m = mix(300);
  bool any = false;
  for (size_t i = 0; i < m.size(); i += 2) {
    EXPECT_EQ(m[i], m[i + 1]) << i;
    any = any || m[i] != 0.0f;
  }
  // Silence would also pass the comparison above, so at least one sample must be nonzero.
  EXPECT_TRUE(any);
}

}  // namespace
