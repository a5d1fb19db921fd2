/*
 * Turns RIFF WAVE images held in memory into float samples, or checks them without decoding. Both
 * entry points test the RIFF header, then walk the chunk list from byte 12. wave_decode gathers
 * the format and data chunks first and converts only after the walk, so their order does not
 * matter; wave_check stops at the first data chunk. Neither keeps state between calls.
 */
#include "audio/wav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t u32_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool is_riff_wave(const uint8_t* image, size_t length) {
  return length >= 12 && std::memcmp(image, "RIFF", 4) == 0 && std::memcmp(image + 8, "WAVE", 4) == 0;
}

}  // namespace

// Writes to out only on success; the sample array then belongs to the caller and comes from
// calloc.
int wave_decode(const uint8_t* image, uint32_t length, WaveData* out) {
  if (!image || !is_riff_wave(image, length)) return -1;
  uint16_t format_tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  bool have_data = false;
  uint32_t data_start = 0, data_size = 0;
  // 64-bit offsets: a chunk size near 4 GiB must not wrap the walk back.
  uint64_t offset = 12;
  while (offset + 8 <= length) {
    const uint8_t* chunk = image + offset;
    uint32_t size = u32_at(chunk + 4);
    const uint64_t remaining = length - offset - 8;
    // A chunk cut short by the end of the image is trimmed to what is there, so payload reads stay
    // inside it.
    if (size > remaining) size = static_cast<uint32_t>(remaining);
    const uint8_t* payload = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      format_tag = u16_at(payload);
      channels = u16_at(payload + 2);
      rate = u32_at(payload + 4);
      bits = u16_at(payload + 14);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      have_data = true;
      data_start = static_cast<uint32_t>(offset + 8);
      data_size = size;
    }
    // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
    offset += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  if (format_tag != 1 || !have_data || (channels != 1 && channels != 2) || (bits != 8 && bits != 16))
    return -1;

  // 16-bit stereo gives 2 * 16 / 8 = 4; 10 data bytes then make 2 frames and the last 2 bytes are
  // dropped. The format check above keeps this divisor from being zero.
  const uint32_t frame_bytes = channels * bits / 8u;
  const uint32_t frame_count = data_size / frame_bytes;
  const size_t values = static_cast<size_t>(channels) * frame_count;
  auto* samples = static_cast<float*>(std::calloc(values + 1, sizeof(float)));
  if (!samples) {
    std::fprintf(stderr, "Korvan: out of memory\n");
    std::exit(1);
  }
  const uint8_t* data = image + data_start;
  if (bits == 16) {
    for (size_t i = 0; i < values; ++i)
      samples[i] = static_cast<float>(static_cast<int16_t>(u16_at(data + 2 * i))) / 32768.0f;
  } else {
    // 8-bit samples are unsigned around 128: 0 becomes -1.0 and 255 becomes 127/128.
    for (size_t i = 0; i < values; ++i)
      samples[i] = static_cast<float>(static_cast<int>(data[i]) - 128) / 128.0f;
  }
  out->samples = samples;
  out->frame_count = frame_count;
  out->channels = channels;
  out->sample_rate = rate;
  out->frame_bytes = frame_bytes;
  return 0;
}

int wave_check(const uint8_t* image, size_t size, uint32_t* out_rate, uint32_t* out_length) {
  if (!image || !is_riff_wave(image, size)) return -1;
  // The RIFF size field leaves out its own 8-byte header: a field of 36 ends at byte 44.
  const uint64_t riff_end = 8 + static_cast<uint64_t>(u32_at(image + 4));
  const uint64_t limit = riff_end < size ? riff_end : size;
  uint64_t fmt_payload = 0;
  bool have_fmt = false;
  uint64_t offset = 12;
  // A chunk header is read only where the bytes read hold it.
  while (offset < limit && offset + 8 <= size) {
    const uint8_t* chunk = image + offset;
    const uint32_t chunk_size = u32_at(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < 14) return -1;
      have_fmt = true;
      fmt_payload = offset + 8;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      uint32_t rate = 0;
      // The rate is read only where the file holds it.
      if (have_fmt && fmt_payload + 8 <= size) rate = u32_at(image + fmt_payload + 4);
      if (out_rate) *out_rate = rate;
      // The reported length covers the whole RIFF image, not just the data chunk.
      const uint64_t length = limit < UINT32_MAX ? limit : UINT32_MAX;
      if (out_length) *out_length = static_cast<uint32_t>(length);
      return 0;
    }
    offset += 8 + static_cast<uint64_t>(chunk_size) + (chunk_size & 1);
  }
  return -1;
}
