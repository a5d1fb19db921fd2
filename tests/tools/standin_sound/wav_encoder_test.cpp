// The effects' 8-bit encoder: a sample on a rounding tie, give or take its last bit, gives
// one byte, whatever maths library computed it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/standin_sound/sounds.h"

namespace {

TEST(WavEncoder, TiesAndNearTiesRoundAwayFromZeroAndOtherSamplesToTheNearest) {
  const double below_half = std::nextafter(0.5, 0.0), above_half = std::nextafter(0.5, 1.0);
  struct Case {
    double sample;
    int byte;
  };
  const Case cases[] = {
      {0.5, 192},         {below_half, 192},   {above_half, 192},            // the loudness clamp's peak
      {-0.5, 64},         {-below_half, 64},   {-above_half, 64},            // the same, negative
      {1.5 / 127.0, 130}, {-1.5 / 127.0, 126},                               // small ties
      {0.0, 128},         {0.499, 191},        {0.25, 160},                  // nearest, not pulled to a tie
      {1.0, 255},         {-1.0, 1},           {3.0, 255},        {-3.0, 1}  // full scale and clipped
  };
  std::vector<double> samples;
  for (const Case& c : cases) samples.push_back(c.sample);
  const Bytes wav = wav_from_samples(samples, 22050);
  ASSERT_EQ(wav.size(), 44 + samples.size() + samples.size() % 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    EXPECT_EQ(int{wav[44 + i]}, cases[i].byte) << "sample " << cases[i].sample;
}

}  // namespace
