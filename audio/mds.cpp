#include "audio/mds.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t word_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool tag_at(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr uint32_t LONG_EVENT = 0x80000000u;

uint32_t padded_length(uint32_t event) { return ((event & 0xFFFFFFu) + 3u) & ~3u; }

// Without stream ids each 8-byte event becomes a 12-byte record in a slot of
// `slot_bytes`; the song is refused when the widened buffer would not fit.
int check_widened_buffer(const uint8_t* buffer, uint32_t n, uint32_t slot_bytes) {
  if (n % 4 != 0) return 3;
  uint32_t in = 0;
  uint64_t out = 0;
  while (in < n) {
    if (slot_bytes - out < 12) return 3;
    if (n - in < 8) return 3;  // a delta as the buffer's last word
    const uint32_t event = word_at(buffer + in + 4);
    in += 8;
    out += 12;
    if (event & LONG_EVENT) {
      const uint32_t padded = padded_length(event);
      if (padded > n - in || padded > slot_bytes - out) return 3;
      in += padded;
      out += padded;
    }
  }
  return 0;
}

}  // namespace

int song_parse(SongInstance* instance, const uint8_t* image, size_t size) {
  if (size < 12 || !tag_at(image, "RIFF") || !tag_at(image + 8, "MIDS")) return 3;
  if (word_at(image + 4) > size - 8) return 3;
  if (size < 20) return 3;

  if (!tag_at(image + 12, "fmt ")) return 3;
  const uint32_t fmt_size = word_at(image + 16);
  if (fmt_size > size - 12 || fmt_size < 12) return 3;
  // The data chunk's header must follow the fmt chunk inside the file; checked before
  // the fmt words are read so a short file is never read past its end.
  const size_t data_header = 20 + static_cast<size_t>(fmt_size);
  if (data_header > size || size - data_header < 8) return 3;
  instance->time_format = word_at(image + 20);
  instance->max_buffer_bytes = word_at(image + 24);
  instance->format_flags = word_at(image + 28);

  if (!tag_at(image + data_header, "data")) return 3;
  const uint32_t data_size = word_at(image + data_header + 4);
  // Measured against the bytes after the data header, so the chunk lies in the file.
  if (data_size > size - data_header - 8 || data_size < 4) return 3;

  const uint8_t* data = image + data_header + 8;
  const uint32_t count = word_at(data);
  instance->buffer_count = count;
  const uint32_t slot_bytes = instance->max_buffer_bytes;
  if (static_cast<uint32_t>(count * (slot_bytes + 64u)) == 0) return 1;

  size_t pos = 4;
  size_t remaining = data_size - 4;
  for (uint32_t k = 0; k < count; ++k) {
    if (remaining < 8) return 3;
    const uint32_t n = word_at(data + pos + 4);
    pos += 8;
    remaining -= 8;
    if (n > slot_bytes || n > remaining) return 3;
    if ((instance->format_flags & 1u) && check_widened_buffer(data + pos, n, slot_bytes) != 0) return 3;
    pos += n;
    remaining -= n;
  }
  return 0;
}

int song_events_build(const uint8_t* image, size_t size, uint32_t* time_division,
                      std::vector<SongEvent>* events) {
  if (size < 12 || !tag_at(image, "RIFF") || !tag_at(image + 8, "MIDS") || size < 20) return -1;

  uint32_t flags = 1;  // without a fmt chunk, events carry no stream id
  bool have_data = false;
  size_t data_start = 0;
  size_t data_size = 0;
  for (size_t offset = 12; offset + 8 <= size;) {
    size_t chunk = word_at(image + offset + 4);
    if (chunk > size - offset - 8) chunk = size - offset - 8;
    if (tag_at(image + offset, "fmt ") && chunk >= 12) {
      *time_division = word_at(image + offset + 8);
      flags = word_at(image + offset + 16);
    } else if (tag_at(image + offset, "data")) {
      have_data = true;
      data_start = offset + 8;
      data_size = chunk;
    }
    offset += 8 + chunk + (chunk & 1);
  }
  if (!have_data || data_size < 4 || *time_division == 0) return -1;

  const size_t stride = (flags & 1u) ? 8 : 12;
  events->clear();
  events->reserve(data_size / 8 + 1);
  const uint8_t* data = image + data_start;
  const uint32_t count = word_at(data);
  uint32_t tick = 0;
  size_t header = 4;
  for (uint32_t k = 0; k < count; ++k) {
    if (header + 8 > data_size) break;
    const size_t end =
        std::min<size_t>(header + 8 + static_cast<size_t>(word_at(data + header + 4)), data_size);
    for (size_t e = header + 8; e + stride <= end;) {
      tick += word_at(data + e);
      const uint32_t event = word_at(data + e + stride - 4);
      e += stride;
      if (event & LONG_EVENT)
        e += padded_length(event);
      else
        events->push_back(SongEvent{tick, event});
    }
    header = end;
  }
  return events->empty() ? -1 : 0;
}
