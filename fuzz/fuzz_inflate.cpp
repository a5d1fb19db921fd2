// Raw DEFLATE: the program's inflate agrees with zlib's own reading of the stream,
// and refuses any output length but the one the stream really has.
#include <zlib.h>

#include <cstring>
#include <optional>

#include "fuzz/support.h"
#include "prepare/archive.h"

namespace {

using fuzz::Bytes;

constexpr size_t OUTPUT_LIMIT = 2u << 20;

struct Reading {
  bool complete = false;  // the final block ended
  Bytes out;              // what zlib wrote before it stopped
};

// zlib's inflate with output room to spare, or nothing past OUTPUT_LIMIT.
std::optional<Reading> zlib_reading(const uint8_t* data, size_t size) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) fuzz::fail("inflateInit2", __FILE__, __LINE__);
  Reading reading;
  reading.out.resize(OUTPUT_LIMIT + 1);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reading.out.data();
  stream.avail_out = static_cast<uInt>(reading.out.size());
  const int status = inflate(&stream, Z_FINISH);
  reading.complete = status == Z_STREAM_END;
  reading.out.resize(stream.total_out);
  inflateEnd(&stream);
  if (reading.out.size() > OUTPUT_LIMIT) return std::nullopt;
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<Reading> reading = zlib_reading(data, size);
  if (!reading) return 0;
  const size_t n = reading->out.size();
  Bytes out(n + 1, 0xEE);
  if (reading->complete) {
    FUZZ_CHECK(inflate_raw(data, size, out.data(), n) == 0);
    FUZZ_CHECK(std::memcmp(out.data(), reading->out.data(), n) == 0);
    FUZZ_CHECK(out[n] == 0xEE);
    FUZZ_CHECK(inflate_raw(data, size, out.data(), n + 1) == -1);
    if (n > 0) FUZZ_CHECK(inflate_raw(data, size, out.data(), n - 1) == -1);
  } else {
    // A damaged or cut stream fails at every length.
    FUZZ_CHECK(inflate_raw(data, size, out.data(), n) == -1);
    FUZZ_CHECK(inflate_raw(data, size, out.data(), n + 1) == -1);
    FUZZ_CHECK(inflate_raw(data, size, nullptr, 0) == -1);
  }
  // A stream cut short anywhere inside the data zlib needed fails too.
  if (reading->complete && size > 1) {
    const std::optional<Reading> half = zlib_reading(data, size / 2);
    const bool same = half && half->complete && half->out == reading->out;
    FUZZ_CHECK(inflate_raw(data, size / 2, out.data(), n) == (same ? 0 : -1));
  }
  return 0;
}
