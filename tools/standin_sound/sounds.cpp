/*
 * Synthesises twenty-six mono sound effects from formulas and returns them as 8-bit PCM WAV files.
 * A recipe function allocates a Wave of silence and mixes tones, bells and noise into it through
 * add_at; the last-brick hum writes its samples directly. make_sounds collects the waves in table
 * order, has finish bring each one to a common level, then has wav_from_samples turn it into
 * bytes. Until that last step samples are doubles, so layers may add up past 1.0 without clipping.
 * Rows of SOUND_ROLES are matched by position alone, so the order of the recipes in make_sounds
 * decides the file names.
 */
#include "tools/standin_sound/sounds.h"

#include <algorithm>
#include <cmath>

#include "tools/standin_sound/sound_roles.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int FULL_RATE = 22050;  // short, bright sounds
constexpr int LOW_RATE = 11025;   // long or dark sounds: half the bytes

// shape_value builds TRIANGLE, SOFT_SQUARE and SAW from harmonics; SINE is the bare fundamental.
enum class Shape { SINE, TRIANGLE, SOFT_SQUARE, SAW };

// Mix buffer for one sound. Its length is fixed by make_wave, and layers are added on top of what
// is already there, so their order does not matter beyond floating-point rounding.
struct Wave {
  int rate;
  std::vector<double> s;
  bool circular;  // loops: whatever runs past the end wraps to the start, so the seam is seamless
};

// Rounds to the nearest whole sample: 0.14 s at 22050 Hz gives 3087 zeros.
Wave make_wave(int rate, double seconds, bool circular = false) {
  return Wave{rate, std::vector<double>(static_cast<std::size_t>(std::lround(seconds * rate)), 0.0),
              circular};
}

// Single point where tones and noise enter a wave. In a plain wave a sample outside the buffer is
// dropped, so a layer that runs too long is cut off abruptly, without its release fade.
void add_at(Wave& w, long i, double v) {
  const long n = static_cast<long>(w.s.size());
  if (w.circular) {
    // C++ remainders keep the sign of i, hence the second step: with n = 100, i = -1 gives -1,
    // then 99. A circular wave must not be empty, or this divides by zero.
    w.s[static_cast<std::size_t>(((i % n) + n) % n)] += v;
  } else if (i >= 0 && i < n) {
    w.s[static_cast<std::size_t>(i)] += v;
  }
}

// Quantises a frequency so a whole number of cycles fits the loop.
double loop_frequency(const Wave& w, double f) {
  // In a one-second loop 110.4 Hz becomes 110 Hz, since 110.4 cycles round to 110. The floor of
  // one cycle keeps a very low frequency from rounding to 0 Hz.
  const double cycles = std::max(1.0, std::round(f * static_cast<double>(w.s.size()) / w.rate));
  return cycles * w.rate / static_cast<double>(w.s.size());
}

// One sample at the given phase in radians. The phase alone sets the position in the cycle; f and
// rate only decide how many harmonics fit.
double shape_value(Shape shape, double phase, double f, int rate) {
  switch (shape) {
    case Shape::SINE:
      return std::sin(phase);
    case Shape::TRIANGLE:
    case Shape::SOFT_SQUARE:
    case Shape::SAW: {
      // Band-limited sums, so high notes do not alias into harsh whistles.
      double v = 0.0;
      // A saw has every harmonic, while triangle and square have only the odd ones.
      const int step = shape == Shape::SAW ? 1 : 2;
      // The limit stays a little under half the sample rate. At 22050 Hz it is 9922.5 Hz, so a
      // 1900 Hz square gets harmonics 1, 3 and 5 (9500 Hz) but not 7. A fundamental at or above
      // the limit yields silence.
      for (int k = 1; k * f < 0.45 * rate && k < 40; k += step) {
        double a = 1.0 / k;
        // Signs alternate over the odd harmonics: k = 1 is +1, k = 3 is -1/9, k = 5 is +1/25.
        if (shape == Shape::TRIANGLE) a = (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) / (k * k);
        v += a * std::sin(k * phase);
      }
      // The triangle sum peaks near 1.23, so 0.81 brings it to about 1. The other two use 0.6,
      // which leaves the flat top of the square near 0.47, so equal amp values do not mean equal
      // peaks across shapes.
      return shape == Shape::TRIANGLE ? v * 0.81 : v * 0.6;
    }
  }
  return 0.0;
}

// Recipe for one add_tone call. The designated initialisers used below must name fields in
// declaration order, so reordering these members breaks the recipes. f0 must be above zero because
// the glide divides by it.
struct Tone {
  double start = 0.0;   // seconds
  double length = 0.1;  // seconds
  double f0 = 440.0;    // start frequency
  double f1 = 0.0;      // end frequency (exponential glide); 0 keeps f0
  double amp = 0.5;
  double decay = 0.0;      // exponential decay per second
  double attack = 0.004;   // seconds
  double release = 0.012;  // seconds of fade at the end
  Shape shape = Shape::SINE;
  double vibrato_hz = 0.0;
  double vibrato_depth = 0.0;  // fraction of the frequency
};

// Adds up the phase sample by sample instead of computing it from time and frequency, so glides
// and vibrato bend the pitch without jumps in the waveform.
void add_tone(Wave& w, const Tone& t) {
  const long first = std::lround(t.start * w.rate);
  const long count = std::lround(t.length * w.rate);
  const double f_end = t.f1 > 0.0 ? t.f1 : t.f0;
  double phase = 0.0;
  for (long j = 0; j < count; ++j) {
    const double x = static_cast<double>(j) / w.rate;
    const double frac = count > 1 ? static_cast<double>(j) / (count - 1) : 0.0;
    // The glide covers equal musical intervals in equal times: from 880 to 180 Hz the midpoint is
    // about 398 Hz, the geometric mean, not 530.
    double f = t.f0 * std::pow(f_end / t.f0, frac);
    if (t.vibrato_hz > 0.0) f *= 1.0 + t.vibrato_depth * std::sin(2.0 * PI * t.vibrato_hz * x);
    double env = t.amp * std::exp(-t.decay * x);
    if (x < t.attack) env *= x / t.attack;
    const double left = t.length - x;
    // Multiplies with the decay and attack rather than replacing them, and brings the last sample
    // close to zero so the tone ends without a click.
    if (left < t.release) env *= std::max(0.0, left / t.release);
    add_at(w, first + j, env * shape_value(t.shape, phase, f, w.rate));
    phase += 2.0 * PI * f / w.rate;
    // Takes off 64 whole cycles, which leaves the sine of every integer multiple of the phase
    // unchanged, so the harmonics in shape_value do not jump while the number stays small.
    if (phase > 2.0 * PI * 64.0) phase -= 2.0 * PI * 64.0;
  }
}

// Recipe for one add_noise call. Field order matters as in Tone, and low_pass0 must be above zero
// because the cutoff sweep divides by it.
struct Noise {
  double start = 0.0;
  double length = 0.1;
  double amp = 0.5;
  double decay = 0.0;
  double attack = 0.002;
  double release = 0.02;
  double low_pass0 = 4000.0;  // cutoff at the start (Hz)
  double low_pass1 = 0.0;     // cutoff at the end; 0 keeps low_pass0
  double high_pass = 0.0;     // 0: none
  std::uint32_t seed = 1;
  bool crackle = false;  // sparse impulses instead of dense noise
};

// Random input runs through two low-pass stages, an optional high-pass and then the envelope.
// Every call starts its own generator from the seed, so layers need different seeds to get
// different noise.
void add_noise(Wave& w, const Noise& n) {
  Rng rng{n.seed};
  const long first = std::lround(n.start * w.rate);
  const long count = std::lround(n.length * w.rate);
  const double lp_end = n.low_pass1 > 0.0 ? n.low_pass1 : n.low_pass0;
  double lp1 = 0.0, lp2 = 0.0, hp_prev_in = 0.0, hp_out = 0.0;
  const double hp_coef = n.high_pass > 0.0 ? std::exp(-2.0 * PI * n.high_pass / w.rate) : 0.0;
  for (long j = 0; j < count; ++j) {
    const double x = static_cast<double>(j) / w.rate;
    const double frac = count > 1 ? static_cast<double>(j) / (count - 1) : 0.0;
    const double cutoff = n.low_pass0 * std::pow(lp_end / n.low_pass0, frac);
    // Smoothing factor of a one-pole filter, recomputed for each sample because the cutoff may
    // glide. A 4000 Hz cutoff at 22050 Hz gives about 0.68; a lower cutoff gives a smaller factor
    // and duller, quieter noise.
    const double a = 1.0 - std::exp(-2.0 * PI * cutoff / w.rate);
    double in = rng_signed(rng);
    // The dense draw above is made even when crackle discards it, so skipping it would shift the
    // random sequence and change the crackle sounds. The factor 6 makes up for how few impulses
    // there are.
    if (n.crackle) in = rng_unit(rng) < 0.02 ? rng_signed(rng) * 6.0 : 0.0;
    lp1 += a * (in - lp1);
    // Feeding the first stage into a second doubles the slope above the cutoff, to about 12 dB per
    // octave.
    lp2 += a * (lp1 - lp2);
    double v = lp2;
    if (n.high_pass > 0.0) {
      // Passes on changes in the input and lets a steady level die away. It needs the previous
      // input, so hp_prev_in may be updated only afterwards.
      hp_out = hp_coef * (hp_out + v - hp_prev_in);
      hp_prev_in = v;
      v = hp_out;
    }
    double env = n.amp * std::exp(-n.decay * x);
    if (x < n.attack) env *= x / n.attack;
    const double left = n.length - x;
    if (left < n.release) env *= std::max(0.0, left / n.release);
    add_at(w, first + j, env * v);
  }
}

// Inharmonic partials for bells, clangs and chimes.
void add_bell(Wave& w, double start, double f, double amp, double decay, const std::vector<double>& ratios,
              double length) {
  // Higher partials start softer and die sooner, as in struck metal. For amp 0.6 and decay 22,
  // three partials get amplitudes 0.6, 0.35 and 0.25 and decays 22, 33 and 44.
  for (std::size_t k = 0; k < ratios.size(); ++k) {
    Tone t;
    t.start = start;
    t.length = length;
    t.f0 = f * ratios[k];
    t.amp = amp / (1.0 + 0.7 * k);
    t.decay = decay * (1.0 + 0.5 * k);
    t.attack = 0.002;
    add_tone(w, t);
  }
}

// Mastering. The game's mixer adds the voices and clips the sum, and in play a lost
// ball, a lost life, a breaking brick and a caught capsule often sound together, so
// every effect keeps headroom: it is set to one loudness (the level of its loudest
// 50 ms) with its peak held between PEAK_MIN and PEAK_MAX.
constexpr double LOUDNESS = 0.14;
constexpr double PEAK_MIN = 0.35, PEAK_MAX = 0.5;

// Measures 50 ms windows that overlap by about half, so a short burst is not missed by falling
// across a boundary. At 22050 Hz a window is 1102 samples and the step 551.
double loudest_window_rms(const Wave& w) {
  const std::size_t n = w.s.size(), window = std::max<std::size_t>(1, static_cast<std::size_t>(w.rate / 20));
  double most = 0.0;
  for (std::size_t from = 0; from < n; from += window / 2) {
    const std::size_t to = std::min(n, from + window);
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += w.s[i] * w.s[i];
    // Divides by the full window even when the end of the sound cuts it short, so a brief loud
    // tail is not overrated.
    most = std::max(most, std::sqrt(sum / static_cast<double>(window)));
  }
  return most;
}

// Scales the wave in place and also returns a copy of its samples. A silent wave passes through
// unchanged, which avoids dividing by zero.
std::vector<double> finish(Wave& w) {
  double max_abs = 0.0;
  for (double v : w.s) max_abs = std::max(max_abs, std::fabs(v));
  const double level = loudest_window_rms(w);
  if (max_abs > 0.0 && level > 0.0) {
    // The peak limits win over the loudness target. With peak 0.8 and level 0.2 the target asks
    // for 0.7, but the range is 0.4375 to 0.625, so the gain is 0.625 and the peak lands on 0.5.
    const double gain = std::clamp(LOUDNESS / level, PEAK_MIN / max_abs, PEAK_MAX / max_abs);
    for (double& v : w.s) v *= gain;
  }
  return w.s;
}

// ---- the sounds, in file order ----

Wave paddle_hit() {
  Wave w = make_wave(FULL_RATE, 0.14);
  add_tone(w, {.length = 0.14, .f0 = 520, .f1 = 420, .amp = 0.7, .decay = 28, .shape = Shape::TRIANGLE});
  add_tone(w, {.length = 0.10, .f0 = 1040, .f1 = 840, .amp = 0.2, .decay = 40});
  add_noise(w, {.length = 0.012, .amp = 0.25, .release = 0.008, .low_pass0 = 3000, .seed = 11});
  return w;
}

Wave multi_hit() {
  Wave w = make_wave(FULL_RATE, 0.18);
  add_bell(w, 0.0, 1180, 0.6, 22, {1.0, 1.58, 2.31}, 0.18);
  add_noise(w, {.length = 0.01, .amp = 0.2, .release = 0.006, .low_pass0 = 6000, .seed = 12});
  return w;
}

Wave item_release() {
  Wave w = make_wave(FULL_RATE, 0.30);
  const double notes[] = {880.0, 1108.7, 1318.5, 1760.0};
  // Notes start 50 ms apart and last 140 ms, so up to three ring together. The last ends at 0.29
  // s, inside the 0.30 s buffer.
  for (int i = 0; i < 4; ++i)
    add_tone(w, {.start = 0.05 * i, .length = 0.14, .f0 = notes[i], .amp = 0.35, .decay = 18});
  return w;
}

Wave indestructible_hit() {
  Wave w = make_wave(FULL_RATE, 0.32);
  add_bell(w, 0.0, 523, 0.6, 12, {1.0, 2.76, 4.34, 6.02}, 0.32);
  add_noise(w, {.length = 0.015, .amp = 0.3, .release = 0.01, .low_pass0 = 5000, .seed = 13});
  return w;
}

Wave wall_hit() {
  Wave w = make_wave(FULL_RATE, 0.07);
  add_tone(w, {.length = 0.07, .f0 = 300, .f1 = 220, .amp = 0.7, .decay = 50, .attack = 0.002});
  add_noise(w, {.length = 0.02, .amp = 0.3, .release = 0.012, .low_pass0 = 1800, .seed = 14});
  return w;
}

Wave ball_lost() {
  Wave w = make_wave(FULL_RATE, 0.55);
  add_tone(w, {.length = 0.55,
               .f0 = 880,
               .f1 = 180,
               .amp = 0.5,
               .decay = 2.5,
               .release = 0.08,
               .shape = Shape::SOFT_SQUARE,
               .vibrato_hz = 9,
               .vibrato_depth = 0.015});
  return w;
}

Wave brick_destroyed() {
  Wave w = make_wave(FULL_RATE, 0.14);
  add_tone(w, {.length = 0.14, .f0 = 780, .f1 = 980, .amp = 0.5, .decay = 30, .shape = Shape::TRIANGLE});
  add_tone(w, {.length = 0.10, .f0 = 1560, .f1 = 1960, .amp = 0.15, .decay = 40});
  add_noise(w,
            {.length = 0.03, .amp = 0.35, .release = 0.02, .low_pass0 = 5000, .high_pass = 800, .seed = 15});
  return w;
}

Wave item_caught() {
  Wave w = make_wave(FULL_RATE, 0.40);
  const double notes[] = {1046.5, 1318.5, 1568.0};
  // Each later note is shortened by its own delay, so all three end together at 0.40 s.
  for (int i = 0; i < 3; ++i) add_bell(w, 0.06 * i, notes[i], 0.3, 9, {1.0, 2.0, 3.01}, 0.40 - 0.06 * i);
  return w;
}

Wave penalty_item() {
  Wave w = make_wave(FULL_RATE, 0.58);
  const double notes[] = {587.3, 554.4, 415.3};
  for (int i = 0; i < 3; ++i)
    add_tone(w, {.start = 0.1 * i,
                 .length = 0.16 + (i == 2 ? 0.2 : 0.0),
                 .f0 = notes[i],
                 .amp = 0.4,
                 .decay = 6,
                 .release = 0.04,
                 .shape = Shape::SOFT_SQUARE,
                 .vibrato_hz = 12,
                 .vibrato_depth = 0.02});
  return w;
}

// Serves both the growing and the shrinking paddle, with the end pitches swapped or nearly so. A
// plain sine a fifth above (1.5 times) follows the same glide and fades sooner. Both pitches must
// be above zero.
Wave sweep(double from, double to, double seconds, Shape shape) {
  Wave w = make_wave(FULL_RATE, seconds);
  add_tone(w, {.length = seconds,
               .f0 = from,
               .f1 = to,
               .amp = 0.5,
               .decay = 1.5,
               .attack = 0.01,
               .release = 0.06,
               .shape = shape,
               .vibrato_hz = 14,
               .vibrato_depth = 0.03});
  add_tone(w, {.length = seconds,
               .f0 = from * 1.5,
               .f1 = to * 1.5,
               .amp = 0.15,
               .decay = 3,
               .attack = 0.01,
               .release = 0.06});
  return w;
}

// Two voices start in unison at 660 Hz and part by the same ratio, one up to 990 Hz and the other
// down to 440 Hz.
Wave split_balls() {
  Wave w = make_wave(FULL_RATE, 0.36);
  add_tone(w, {.length = 0.36,
               .f0 = 660,
               .f1 = 990,
               .amp = 0.4,
               .decay = 4,
               .release = 0.05,
               .shape = Shape::TRIANGLE});
  add_tone(w, {.length = 0.36,
               .f0 = 660,
               .f1 = 440,
               .amp = 0.4,
               .decay = 4,
               .release = 0.05,
               .shape = Shape::TRIANGLE});
  return w;
}

Wave extra_life() {
  Wave w = make_wave(FULL_RATE, 0.85);
  const double notes[] = {523.3, 659.3, 784.0, 1046.5};
  for (int i = 0; i < 4; ++i) {
    // Only the last note is held, with slower decay and vibrato. It starts at 0.27 s and ends at
    // 0.82 s, so a longer note also needs a longer buffer.
    const double len = i == 3 ? 0.55 : 0.12;
    add_tone(w, {.start = 0.09 * i,
                 .length = len,
                 .f0 = notes[i],
                 .amp = 0.35,
                 .decay = i == 3 ? 3.5 : 8.0,
                 .release = 0.05,
                 .shape = Shape::SOFT_SQUARE,
                 .vibrato_hz = i == 3 ? 6.0 : 0.0,
                 .vibrato_depth = 0.008});
    add_tone(w, {.start = 0.09 * i, .length = len, .f0 = notes[i] * 2.0, .amp = 0.12, .decay = 10});
  }
  return w;
}

Wave life_lost() {
  Wave w = make_wave(LOW_RATE, 1.1);
  const double notes[] = {392.0, 370.0, 349.2, 293.7};
  for (int i = 0; i < 4; ++i)
    add_tone(w, {.start = 0.2 * i,
                 .length = i == 3 ? 0.5 : 0.22,
                 .f0 = notes[i],
                 .f1 = i == 3 ? 260.0 : 0.0,
                 .amp = 0.4,
                 .decay = 3,
                 .release = 0.06,
                 .shape = Shape::SOFT_SQUARE,
                 .vibrato_hz = 5,
                 .vibrato_depth = 0.01});
  // Low rumble starting together with the last note at 0.6 s; both end exactly at the 1.1 s buffer
  // end.
  add_noise(w, {.start = 0.6,
                .length = 0.5,
                .amp = 0.5,
                .decay = 5,
                .attack = 0.01,
                .release = 0.2,
                .low_pass0 = 300,
                .low_pass1 = 120,
                .seed = 16});
  return w;
}

Wave fast_hit() {
  Wave w = make_wave(FULL_RATE, 0.2);
  add_tone(w, {.length = 0.2, .f0 = 2200, .f1 = 700, .amp = 0.35, .decay = 12, .shape = Shape::SAW});
  add_noise(w, {.length = 0.12,
                .amp = 0.25,
                .decay = 20,
                .low_pass0 = 8000,
                .high_pass = 2000,
                .seed = 17,
                .crackle = true});
  // Same pitches, decay and shape as the body of paddle_hit, so the fast hit still sounds like the
  // paddle beneath the sparks.
  add_tone(w, {.length = 0.12, .f0 = 520, .f1 = 420, .amp = 0.4, .decay = 28, .shape = Shape::TRIANGLE});
  return w;
}

Wave edge_hit() {
  Wave w = make_wave(FULL_RATE, 0.13);
  add_tone(w, {.length = 0.13, .f0 = 700, .f1 = 520, .amp = 0.55, .decay = 30, .shape = Shape::TRIANGLE});
  add_tone(w, {.length = 0.08, .f0 = 1750, .amp = 0.15, .decay = 45});
  add_noise(w, {.length = 0.012, .amp = 0.25, .release = 0.008, .low_pass0 = 4000, .seed = 18});
  return w;
}

Wave laser() {
  Wave w = make_wave(FULL_RATE, 0.22);
  add_tone(w, {.length = 0.22,
               .f0 = 1900,
               .f1 = 280,
               .amp = 0.45,
               .decay = 8,
               .attack = 0.002,
               .release = 0.03,
               .shape = Shape::SOFT_SQUARE});
  // Runs slightly sharp of the main voice, 10 Hz at the start and 5 Hz at the end, so the two
  // drift in and out of phase and thicken the shot.
  add_tone(w,
           {.length = 0.22, .f0 = 1910, .f1 = 285, .amp = 0.2, .decay = 8, .attack = 0.002, .release = 0.03});
  return w;
}

Wave glue_catch() {
  Wave w = make_wave(FULL_RATE, 0.15);
  add_tone(w, {.length = 0.15, .f0 = 240, .f1 = 150, .amp = 0.6, .decay = 22});
  add_noise(w, {.length = 0.08, .amp = 0.4, .decay = 25, .low_pass0 = 900, .low_pass1 = 300, .seed = 19});
  return w;
}

Wave glass() {
  Wave w = make_wave(FULL_RATE, 0.5);
  Rng rng{0x61A55u};
  for (int i = 0; i < 14; ++i) {
    const double start = 0.004 * rng_below(rng, 25);
    // Initialisers in braces are evaluated left to right, so pitch, amplitude and decay take their
    // random draws in a fixed order. Adding, dropping or moving a draw changes every later
    // fragment.
    add_tone(w, {.start = start,
                 .length = 0.5 - start,
                 .f0 = 2200 + 5000 * rng_unit(rng),
                 .amp = 0.12 + 0.1 * rng_unit(rng),
                 .decay = 9 + 18 * rng_unit(rng),
                 .attack = 0.001});
  }
  add_noise(w, {.length = 0.35,
                .amp = 0.8,
                .decay = 9,
                .low_pass0 = 9000,
                .high_pass = 2500,
                .seed = 20,
                .crackle = true});
  add_noise(w,
            {.length = 0.03, .amp = 0.3, .release = 0.02, .low_pass0 = 7000, .high_pass = 1500, .seed = 21});
  return w;
}

Wave bricks_lower() {
  Wave w = make_wave(LOW_RATE, 0.6);
  add_noise(w, {.length = 0.6,
                .amp = 0.7,
                .decay = 2,
                .attack = 0.02,
                .release = 0.15,
                .low_pass0 = 900,
                .low_pass1 = 200,
                .seed = 22});
  add_tone(w, {.length = 0.6,
               .f0 = 160,
               .f1 = 80,
               .amp = 0.35,
               .decay = 2,
               .attack = 0.02,
               .release = 0.15,
               .shape = Shape::SAW,
               .vibrato_hz = 18,
               .vibrato_depth = 0.05});
  return w;
}

// One second of electric hum; every partial and the tremolo complete whole cycles in the loop.
Wave last_brick_hum() {
  // The loop below writes within the buffer and never wraps, so the seam relies on frequencies
  // alone. At one second, 110, 112 and 4 Hz all complete whole cycles. At 0.75 s the second voice
  // would end half a cycle out and click.
  Wave w = make_wave(LOW_RATE, 1.0, true);
  const double base = loop_frequency(w, 110.0);
  const double partials[][2] = {{1.0, 0.5}, {2.0, 0.3}, {3.0, 0.18}, {4.0, 0.08}, {6.0, 0.05}};
  const std::size_t n = w.s.size();
  for (std::size_t j = 0; j < n; ++j) {
    const double x = static_cast<double>(j) / w.rate;
    const double tremolo = 0.8 + 0.2 * std::sin(2.0 * PI * 4.0 * x);
    double v = 0.0;
    for (const auto& p : partials) v += p[1] * std::sin(2.0 * PI * base * p[0] * x);
    // A slightly detuned second voice beats twice a second: the tension of the wait.
    v += 0.2 * std::sin(2.0 * PI * (base + 2.0) * x);
    w.s[j] = v * tremolo;
  }
  return w;
}

Wave lightning() {
  Wave w = make_wave(LOW_RATE, 1.6);
  add_noise(w, {.length = 0.06, .amp = 1.0, .release = 0.04, .low_pass0 = 5000, .seed = 23});
  add_noise(w, {.length = 0.25,
                .amp = 0.8,
                .decay = 10,
                .low_pass0 = 5000,
                .high_pass = 1000,
                .seed = 24,
                .crackle = true});
  // The long roll begins under the crack and ends with the buffer (0.04 + 1.56 = 1.6 s). Its
  // cutoff sinks from 600 to 90 Hz, as if the thunder moved away; amp above 1 is fine because
  // finish rescales the mix.
  add_noise(w, {.start = 0.04,
                .length = 1.56,
                .amp = 1.2,
                .decay = 2.2,
                .attack = 0.05,
                .release = 0.3,
                .low_pass0 = 600,
                .low_pass1 = 90,
                .seed = 25});
  add_noise(w, {.start = 0.35,
                .length = 1.0,
                .amp = 0.7,
                .decay = 3.0,
                .attack = 0.1,
                .release = 0.3,
                .low_pass0 = 250,
                .low_pass1 = 80,
                .seed = 26});
  return w;
}

// Variants differ in seed, thump pitch and length. The thump falls to 0.4 of its pitch, so 90 Hz
// ends at 36 Hz, and it lasts 0.4 s, so length should not be shorter than that.
Wave explosion(std::uint32_t seed, double thump, double length) {
  Wave w = make_wave(LOW_RATE, length);
  add_noise(w, {.length = length,
                .amp = 1.0,
                .decay = 4.5,
                .attack = 0.003,
                .release = 0.15,
                .low_pass0 = 3500,
                .low_pass1 = 150,
                .seed = seed});
  add_tone(w, {.length = 0.4, .f0 = thump, .f1 = thump * 0.4, .amp = 0.6, .decay = 8, .attack = 0.003});
  add_noise(w, {.start = 0.03,
                .length = 0.3,
                .amp = 0.3,
                .decay = 12,
                .low_pass0 = 5000,
                .high_pass = 1500,
                .seed = seed + 1,
                .crackle = true});
  return w;
}

// A gentle arpeggio over four chords, rendered circularly so the tails of the
// last notes ring into the first ones when the loop wraps.
Wave credits_loop() {
  const double step = 0.125;  // seconds per note
  const int notes_per_chord = 8;
  const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}, {52, 55, 59, 64}};
  // 0.125 s times 8 notes times 4 chords makes a 4 s loop of 44100 samples. The last note starts
  // at 3.875 s and rings for 0.6 s, so its final 0.475 s lands on the opening.
  Wave w = make_wave(LOW_RATE, step * notes_per_chord * 4, true);
  const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
  for (int c = 0; c < 4; ++c) {
    // Chord entries are MIDI note numbers, where 69 is 440 Hz. The bass takes the lowest note two
    // octaves down: 57 becomes 33, or 55 Hz.
    const double bass = 440.0 * std::pow(2.0, (chords[c][0] - 24 - 69) / 12.0);
    add_tone(w, {.start = c * step * notes_per_chord,
                 .length = step * notes_per_chord,
                 .f0 = bass,
                 .amp = 0.35,
                 .decay = 0.8,
                 .attack = 0.02,
                 .release = 0.08,
                 .shape = Shape::TRIANGLE});
    for (int k = 0; k < notes_per_chord; ++k) {
      // The melody sits an octave above the written chord, so 57 becomes 69, or 440 Hz.
      const int note = chords[c][order[k]] + 12;
      const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
      const double start = (c * notes_per_chord + k) * step;
      add_tone(w, {.start = start,
                   .length = 0.6,
                   .f0 = f,
                   .amp = 0.3,
                   .decay = 6,
                   .attack = 0.003,
                   .release = 0.1,
                   .shape = Shape::TRIANGLE});
      add_tone(w, {.start = start, .length = 0.3, .f0 = f * 2.0, .amp = 0.08, .decay = 10, .attack = 0.003});
    }
  }
  return w;
}

}  // namespace

// Writes a 44-byte header and one unsigned byte per sample, with 128 as silence. Samples outside
// -1 to 1 are clipped.
Bytes wav_from_samples(const std::vector<double>& samples, int rate) {
  Bytes out;
  const std::uint32_t data_size = static_cast<std::uint32_t>(samples.size());
  const std::uint32_t pad = data_size & 1u;
  put_tag(out, "RIFF");
  // Counts everything after this field, pad byte included, whereas the data chunk size leaves the
  // pad out. Three samples give 4 + 24 + 12 = 40, in a file of 48 bytes.
  put_u32(out, 4 + (8 + 16) + (8 + data_size + pad));
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, static_cast<std::uint32_t>(rate));
  put_u32(out, static_cast<std::uint32_t>(rate));  // bytes per second
  put_u16(out, 1);                                 // block align
  put_u16(out, 8);                                 // bits per sample
  put_tag(out, "data");
  put_u32(out, data_size);
  for (double v : samples) {
    // A peak held at PEAK_MAX lands on a rounding tie (0.5 * 127 = 63.5) give or take the
    // last bit, which the maths library decides: ties and near-ties round away from zero,
    // so every library gives the same byte.
    const double x = std::clamp(v, -1.0, 1.0) * 127.0;
    // A peak of 0.5 becomes 64 + 128 = 192 and -0.5 becomes 64, symmetric around 128. Full scale
    // reaches 255 and 1.
    const long q = std::lround(x + std::copysign(1e-9, x)) + 128;
    out.push_back(static_cast<std::uint8_t>(std::clamp(q, 0L, 255L)));
  }
  // RIFF chunks are aligned to even offsets, so an odd sample count needs one filler byte, here
  // the value for silence.
  if (pad != 0) out.push_back(0x80);
  return out;
}

// The pushes must follow the rows of SOUND_ROLES one for one, 26 of each. A swap gives a file the
// wrong sound, and an extra wave would read past the end of the table.
std::vector<SoundFile> make_sounds() {
  std::vector<Wave> waves;
  waves.push_back(paddle_hit());
  waves.push_back(multi_hit());
  waves.push_back(item_release());
  waves.push_back(indestructible_hit());
  waves.push_back(wall_hit());
  waves.push_back(ball_lost());
  waves.push_back(brick_destroyed());
  waves.push_back(item_caught());
  waves.push_back(penalty_item());
  waves.push_back(sweep(330, 880, 0.42, Shape::TRIANGLE));
  waves.push_back(sweep(880, 300, 0.42, Shape::TRIANGLE));
  waves.push_back(split_balls());
  waves.push_back(extra_life());
  waves.push_back(life_lost());
  waves.push_back(fast_hit());
  waves.push_back(edge_hit());
  waves.push_back(laser());
  waves.push_back(glue_catch());
  waves.push_back(glass());
  waves.push_back(bricks_lower());
  waves.push_back(last_brick_hum());
  waves.push_back(lightning());
  waves.push_back(explosion(0xE1u, 90, 0.85));
  waves.push_back(explosion(0xE2u, 70, 0.95));
  waves.push_back(explosion(0xE3u, 110, 0.8));
  waves.push_back(credits_loop());
  std::vector<SoundFile> files;
  for (std::size_t i = 0; i < waves.size(); ++i) {
    // The index is the table row, not the slot: waves[6] goes to SND07.WAV, which the game loads
    // into slot 7. finish leaves the rate alone, so reading it in the same call is fine.
    files.push_back({std::string(SOUND_ROLES[i].file), wav_from_samples(finish(waves[i]), waves[i].rate)});
  }
  return files;
}
