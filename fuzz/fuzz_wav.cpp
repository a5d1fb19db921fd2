// WAV sounds: the game loader's header check, the PCM decoder, and the mixer playing
// the decoded sound (looped, resampled, panned) into finite, clipped output.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/mixer.h"
#include "audio/wav.h"
#include "fuzz/support.h"

namespace {

bool is_tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Pulls one block from the mixer and checks it as two floats per frame, so 300 frames give 600
// values.
void check_mix(int frames) {
  const float* mix = mix_frames(frames);
  FUZZ_CHECK(mix != nullptr);
  for (int i = 0; i < 2 * frames; ++i) FUZZ_CHECK(std::isfinite(mix[i]) && mix[i] >= -1.0f && mix[i] <= 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t rate = 7, length = 7;
  if (wave_check(data, size, &rate, &length) == 0) {
    // The size test has to come first: the second tag occupies bytes 8 to 11.
    FUZZ_CHECK(size >= 12 && is_tag(data, "RIFF") && is_tag(data + 8, "WAVE"));
    FUZZ_CHECK(length <= size);
  }

  // Clamps instead of letting the cast wrap, which would turn a size of 2^32 + 5 into 5.
  const uint32_t image_length = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  WaveData wave;
  if (wave_decode(data, image_length, &wave) == 0) {
    FUZZ_CHECK(wave.channels == 1 || wave.channels == 2);
    // One or two bytes per sample: a stereo frame takes 2 or 4 bytes.
    FUZZ_CHECK(wave.frame_bytes == wave.channels || wave.frame_bytes == 2 * wave.channels);
    // Widened to 64 bits so that a huge frame count cannot wrap the product and pass.
    FUZZ_CHECK(uint64_t{wave.frame_count} * wave.frame_bytes <= size);
    FUZZ_CHECK(wave.samples != nullptr);
    const size_t values = size_t{wave.channels} * wave.frame_count;
    for (size_t i = 0; i < values; ++i) FUZZ_CHECK(wave.samples[i] >= -1.0f && wave.samples[i] < 1.0f);
    // The decoder stores one zero value after the last frame, so this index is valid even with no
    // frames.
    FUZZ_CHECK(wave.samples[values] == 0.0f);
    std::free(wave.samples);
  }

  const int32_t voice = wave_create(data, image_length);
  if (voice < 0) return 0;
  FUZZ_CHECK(voice < VOICE_COUNT && voice_status(voice) == 0);
  // The way the game plays its effects: looped, at another rate, panned and quieter.
  voice_play(voice, 1);
  FUZZ_CHECK(voice_status(voice) == 5);
  check_mix(300);
  voice_set_frequency(voice, 96000);
  voice_set_pan(voice, -10000);
  voice_set_volume(voice, -600);
  check_mix(257);
  // A position near the top of the 32-bit range, followed by a very low rate.
  voice_set_position(voice, 0xFFFFFFF0u);
  voice_set_frequency(voice, 100);
  voice_set_pan(voice, 7000);
  check_mix(64);
  voice_stop(voice);
  voice_play(voice, 0);
  check_mix(1000);
  voice_release(voice);
  // The slot can still be looked up after release, but it must no longer hold a buffer.
  FUZZ_CHECK(voice_at(voice)->buffer == nullptr);
  return 0;
}
