// WAV (RIFF WAVE) reading: the game-side header check and the decoder that turns
// PCM data into float samples for the mixer.
#pragma once

#include <cstddef>
#include <cstdint>

// Decoded PCM sound: samples interleaved by channel, channels x frame_count values
// plus one spare zero, in a block the caller releases with std::free.
struct WaveData {
  float* samples = nullptr;
  uint32_t frame_count = 0;
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t frame_bytes = 0;
};

// Decodes 8-bit unsigned or 16-bit signed PCM, mono or stereo. 0 with out filled, or
// -1 (not RIFF WAVE, no usable fmt chunk, no data chunk, unsupported format).
// Exits the process with status 1 when the samples cannot be allocated.
int wave_decode(const uint8_t* image, uint32_t length, WaveData* out);

// The check the game's loader runs before decoding: RIFF / WAVE, a fmt chunk of at
// least 14 bytes if any, and a data chunk, walking no further than the RIFF size
// says. 0 on success with the remembered fmt chunk's rate (0 when none came before
// data) and the length to decode (RIFF size + 8, never more than `size`); -1 on
// failure.
int wave_check(const uint8_t* image, size_t size, uint32_t* out_rate, uint32_t* out_length);
