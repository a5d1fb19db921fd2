// Builds RIFF WAVE images chunk by chunk for the audio tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put_u16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk with an explicit size field (which may lie) and payload, padded to even
// length when `pad` is set.
inline Bytes chunk(const std::string& id, uint32_t size_field, const Bytes& payload, bool pad = true) {
  Bytes b(id.begin(), id.end());
  put_u32(b, size_field);
  b.insert(b.end(), payload.begin(), payload.end());
  if (pad && (payload.size() & 1)) b.push_back(0);
  return b;
}
inline Bytes chunk(const std::string& id, const Bytes& payload) {
  return chunk(id, static_cast<uint32_t>(payload.size()), payload);
}

inline Bytes fmt_payload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 16) {
  Bytes b;
  put_u16(b, tag);
  put_u16(b, channels);
  put_u32(b, rate);
  put_u32(b, rate * channels * bits / 8);
  put_u16(b, static_cast<uint16_t>(channels * bits / 8));
  put_u16(b, bits);
  b.resize(size, 0);
  return b;
}

// RIFF header (size field = everything after it unless given) + chunks.
inline Bytes riff(const std::vector<Bytes>& chunks, int64_t riff_size = -1) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b{'R', 'I', 'F', 'F'};
  put_u32(b, riff_size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(riff_size));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes pcm16(const std::vector<int16_t>& values) {
  Bytes b;
  for (int16_t v : values) put_u16(b, static_cast<uint16_t>(v));
  return b;
}

inline Bytes wav8(uint16_t channels, uint32_t rate, const Bytes& data) {
  return riff({chunk("fmt ", fmt_payload(1, channels, rate, 8)), chunk("data", data)});
}
inline Bytes wav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& values) {
  return riff({chunk("fmt ", fmt_payload(1, channels, rate, 16)), chunk("data", pcm16(values))});
}
