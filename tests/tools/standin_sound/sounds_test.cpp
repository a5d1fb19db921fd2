// The synthesized effects: playable by the game's WAV reader, audible, short,
// free of clicks, and the two loops seamless.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tests/tools/standin_sound/format_readers.h"
#include "tools/standin_sound/sound_roles.h"

namespace {

// The length allowed for one file, in seconds, and whether it loops, which decides how its two
// ends are judged.
struct SoundSpan {
  const char* file;
  double min_seconds, max_seconds;
  bool loop;
};

// Lengths that suit each role: hits are short, the lightning and the loops longer.
const SoundSpan SPANS[] = {
    {"SND01.WAV", 0.05, 0.3, false}, {"SND02.WAV", 0.05, 0.3, false}, {"SND03.WAV", 0.1, 0.6, false},
    {"SND04.WAV", 0.1, 0.6, false},  {"SND05.WAV", 0.03, 0.2, false}, {"SND06.WAV", 0.2, 1.2, false},
    {"SND07.WAV", 0.05, 0.3, false}, {"SND08.WAV", 0.15, 0.8, false}, {"SND09.WAV", 0.15, 0.8, false},
    {"SND10.WAV", 0.15, 0.8, false}, {"SND11.WAV", 0.15, 0.8, false}, {"SND12.WAV", 0.15, 0.8, false},
    {"SND13.WAV", 0.3, 1.5, false},  {"SND14.WAV", 0.4, 2.0, false},  {"SND15.WAV", 0.05, 0.5, false},
    {"SND16.WAV", 0.05, 0.3, false}, {"SND17.WAV", 0.1, 0.5, false},  {"SND18.WAV", 0.05, 0.3, false},
    {"SND19.WAV", 0.2, 1.0, false},  {"SND20.WAV", 0.2, 1.2, false},  {"SND21.WAV", 0.5, 3.0, true},
    {"SND22.WAV", 0.8, 3.0, false},  {"SND23.WAV", 0.4, 1.5, false},  {"SND24.WAV", 0.4, 1.5, false},
    {"SND25.WAV", 0.4, 1.5, false},  {"SND26.WAV", 2.0, 8.0, true},
};

// gtest finds this overload by the argument's type and prints the file name in place of the
// struct's raw bytes.
void PrintTo(const SoundSpan& s, std::ostream* os) { *os << s.file; }

double rms(const std::vector<double>& s) {
  double sum = 0.0;
  for (double v : s) sum += v * v;
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

class EachSound : public ::testing::TestWithParam<SoundSpan> {};

TEST_P(EachSound, IsPlayableAudibleAndSensiblyLong) {
  const SoundSpan span = GetParam();
  const WavInfo w = read_wav(read_file(game_path(span.file)));
  ASSERT_EQ(w.error, "") << span.file;
  EXPECT_TRUE(w.rate == 11025 || w.rate == 22050) << span.file << " rate " << w.rate;
  const double seconds = static_cast<double>(w.samples.size()) / w.rate;
  EXPECT_GE(seconds, span.min_seconds) << span.file;
  EXPECT_LE(seconds, span.max_seconds) << span.file;
  // The comparison is by magnitude, so a deep negative swing counts as the peak as much as a
  // positive one.
  const double peak = std::fabs(*std::max_element(
      w.samples.begin(), w.samples.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
  // Mastered with headroom: the mixer adds overlapping effects and clips the sum.
  EXPECT_GT(peak, 0.33) << span.file << " is too quiet";
  EXPECT_LT(peak, 0.51) << span.file << " leaves the mix too little headroom";
  EXPECT_GT(rms(w.samples), 0.02) << span.file << " is nearly silent";
}

TEST_P(EachSound, StartsAndEndsWithoutClicks) {
  const SoundSpan span = GetParam();
  const WavInfo w = read_wav(read_file(game_path(span.file)));
  ASSERT_EQ(w.error, "");
  ASSERT_GT(w.samples.size(), 2u);
  if (span.loop) {
    // Played back to back, the joint must not step more than the wave does
    // just around it.
    const std::vector<double>& x = w.samples;
    const std::size_t n = x.size();
    double local = 0.0;
    // The largest step between neighbours in the first 32 and the last 32 samples sets the scale
    // for the joint. With a local step of 0.02 the joint may jump 0.02 * 1.5 + 1/128, about 0.038;
    // the added 8-bit step keeps a nearly flat joint from failing on rounding.
    for (std::size_t i = 1; i < 32; ++i)
      local = std::max({local, std::fabs(x[i] - x[i - 1]), std::fabs(x[n - i] - x[n - i - 1])});
    EXPECT_LE(std::fabs(x.front() - x.back()), local * 1.5 + 1.0 / 128) << span.file;
  } else {
    // A one-shot effect starts from and returns to silence, so each end may be at most two 8-bit
    // steps, about 0.016, away from zero.
    EXPECT_LE(std::fabs(w.samples.front()), 2.0 / 128) << span.file;
    EXPECT_LE(std::fabs(w.samples.back()), 2.0 / 128) << span.file;
  }
}

// The level of the loudest 50 ms, which is what the ear compares between effects.
double loudest_window_rms(const WavInfo& w) {
  const std::size_t window = static_cast<std::size_t>(w.rate / 20);
  double most = 0.0;
  // Windows overlap by half, so a burst split by one window's edge falls inside the next. At 22050
  // Hz a window is 1102 samples and the step 551.
  for (std::size_t from = 0; from < w.samples.size(); from += window / 2) {
    double sum = 0.0;
    for (std::size_t i = from; i < std::min(w.samples.size(), from + window); ++i)
      sum += w.samples[i] * w.samples[i];
    // The sum is divided by the full window even where the sound runs out, so a short tail doesn't
    // count as loud: 25 ms at an RMS of 0.4 rates about 0.28.
    most = std::max(most, std::sqrt(sum / static_cast<double>(window)));
  }
  return most;
}

INSTANTIATE_TEST_SUITE_P(Files, EachSound, ::testing::ValuesIn(SPANS),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 5); });

TEST(SoundSet, RolesNameEveryFileOnce) {
  std::set<std::string_view> files;
  for (const SoundRole& r : SOUND_ROLES) files.insert(r.file);
  // A file named by two roles would leave the set smaller than the table.
  EXPECT_EQ(files.size(), SOUND_ROLES.size());
  for (const SoundSpan& s : SPANS) EXPECT_EQ(files.count(s.file), 1u) << s.file;
}

TEST(SoundSet, ShareOneLoudness) {
  std::vector<double> levels;
  for (const SoundSpan& s : SPANS)
    levels.push_back(loudest_window_rms(read_wav(read_file(game_path(s.file)))));
  // Sorting a copy leaves the levels in the order of the table, so that an index still finds the
  // right file name below.
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  // With 26 sounds this takes the fourteenth level, the upper of the two in the middle.
  const double median = sorted[sorted.size() / 2];
  EXPECT_GT(median, 0.1);
  EXPECT_LT(median, 0.2);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // The band is a factor of two each way: a median of 0.15 admits levels between 0.075 and 0.3.
    EXPECT_GT(levels[i], median / 2) << SPANS[i].file << " is much quieter than the others";
    EXPECT_LT(levels[i], median * 2) << SPANS[i].file << " is much louder than the others";
  }
}

TEST(SoundSet, SoundsDifferFromEachOther) {
  std::set<Bytes> seen;
  for (const SoundSpan& s : SPANS) EXPECT_TRUE(seen.insert(read_file(game_path(s.file))).second) << s.file;
}

std::size_t deflated_size(const Bytes& b) {
  // zlib reads this as the room in the output buffer and overwrites it with the compressed length.
  // Starting from compressBound means that even data that doesn't shrink fits.
  uLongf size = compressBound(static_cast<uLong>(b.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, b.data(), static_cast<uLong>(b.size()), 9), Z_OK);
  return size;
}

TEST(SoundSet, FitsTheInstallerBudget) {
  std::size_t total = 0;
  // Each file is compressed on its own, so likeness between files saves nothing in this total.
  for (const SoundSpan& s : SPANS) total += deflated_size(read_file(game_path(s.file)));
  EXPECT_LT(total, 250u * 1024u);
}

}  // namespace
