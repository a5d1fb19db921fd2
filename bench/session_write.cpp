// The recorder's cost: a recorded session's records written again through the writer,
// chunk by chunk as the recorder seals them, timed; printed as a share of one core over
// the session's own length. Run by bench/session_recording.py.
//   krv_bench_session_write RECORDING [REPEATS]
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/session_file.h"

// Returns 2 when no recording is named, 1 when it cannot be parsed and 0 after printing. The
// recording is decoded once into a vector, so the timed passes hold the writer's work and not the
// reader's.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: krv_bench_session_write RECORDING [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  session_file::Recording r;
  const std::string why =
      session_file::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &r);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 1;
  }
  std::vector<session_file::Record> records;
  session_file::Cursor cursor(r);
  // Zero in first means no reading has been met yet. The session's length is the span between the
  // first and last READING: readings at 2,000,000,000 and 5,000,000,000 ns give 3.0 s.
  uint64_t first = 0, last = 0;
  for (session_file::Record rec; cursor.next(&rec);) {
    if (rec.kind == session_file::Kind::READING) {
      if (first == 0) first = rec.ns;
      last = rec.ns;
    }
    records.push_back(rec);
  }
  const double session_s = static_cast<double>(last - first) / 1e9;
  // The header is paid once a session; the records grow with its length.
  const size_t header_bytes = session_file::Writer(r.header, r.unit_ns).take_output().size();
  // For example, 61,000 bytes with a 1,000-byte header over 60 s give 1,000 bytes a second, so ten
  // minutes come to 601,000 bytes, printed as 586.9 KB.
  const double records_per_s =
      session_s > 0 ? static_cast<double>(bytes.size() - header_bytes) / session_s : 0.0;
  size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    session_file::Writer w(r.header, r.unit_ns);
    uint64_t sealed = first;
    uint64_t seen = 0, now = first;
    for (const session_file::Record& rec : records) {
      switch (rec.kind) {
        case session_file::Kind::READING:
          // The recorder asks which thread reads, every time.
          seen += SDL_GetCurrentThreadID() != 0 ? w.reading(rec.ns) : 0;
          now = rec.ns;
          break;
        case session_file::Kind::POLL:
          w.poll(rec.produced, rec.event);
          // Sealing follows the recorded times and not the wall clock, so a replay at full speed
          // still cuts chunks by session time. It is considered only after a POLL.
          if (now - sealed >= session_file::CHUNK_EVERY_NS) {
            w.seal_chunk();
            sealed = now;
          }
          break;
        case session_file::Kind::MOUSE:
          w.mouse(rec.x, rec.y);
          break;
        case session_file::Kind::END:
          w.end();
          break;
      }
    }
    // Records added since the last timed seal still sit in an open chunk, so it is sealed before
    // the output is taken.
    w.seal_chunk();
    written = w.take_output().size() + (seen == 1 ? 1 : 0);
  }
  const double spent_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
  std::printf(
      "records %zu, session %.1f s, file %zu bytes (header %zu), %.1f KB for 10 min of the same play\n",
      records.size(), session_s, bytes.size(), header_bytes,
      (static_cast<double>(header_bytes) + records_per_s * 600.0) / 1024.0);
  // The header's size here is what remains of the file once the three streams and the chunk sizes
  // are subtracted.
  std::printf("format %u: records %zu bytes, pointer %zu, events %zu, chunk sizes %zu, header %zu\n",
              r.format_version, r.stream_bytes[0], r.stream_bytes[1], r.stream_bytes[2], r.size_bytes,
              bytes.size() - r.stream_bytes[0] - r.stream_bytes[1] - r.stream_bytes[2] - r.size_bytes);
  // A mean pass of 3 ms over a 60 s session prints as 0.0050 %.
  std::printf("writing: %.3f ms for the session (rewritten: %zu bytes), %.4f %% of one core\n", spent_s * 1e3,
              written, session_s > 0 ? 100.0 * spent_s / session_s : 0.0);
  return 0;
}
