// The recorded-session file: what a session's outcome depends on, so that it can be
// played again exactly. A header (fields of text or bytes), then the session's clock
// readings and input polls in the order the program took them, in zlib-packed chunks
// that each hold whole records, so a session killed mid-way leaves every chunk it had
// finished readable. No SDL here: the writer and the reader work on bytes alone.
//
// The records go in three streams, each packed on its own: the records themselves (the
// readings' steps and the records' tags), the pointer's positions, and the events' fields.
// The frames' readings repeat a pattern that zlib finds far back, and the pointer's steps
// another: one stream of both breaks each pattern into short pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"

namespace session_file {

inline constexpr char MAGIC[8] = {'K', 'R', 'V', 'O', 'T', 'R', 'M', '\n'};
inline constexpr uint32_t FORMAT_VERSION = 2;
// Version 1 (one stream of records) still plays.
inline constexpr uint32_t OLDEST_FORMAT_VERSION = 1;
// How often the recorder seals a chunk and flushes the file to the disk: a session
// killed loses less than 10 s. Each chunk packs on its own, so fewer cost less.
inline constexpr uint64_t CHUNK_EVERY_NS = uint64_t{9} * 1000000000u;
// The chunks after the header hold records; each unpacks with the ones before it.
// Bounds the reader holds every file to, far above what ten hours of play need.
inline constexpr size_t CHUNK_RAW_LIMIT = size_t{8} << 20;
inline constexpr size_t TOTAL_RAW_LIMIT = size_t{64} << 20;
inline constexpr size_t FIELD_LIMIT = 4096;

struct Header {
  std::vector<std::pair<std::string, std::string>> fields;
  // The first field named `key`, or nullptr.
  const std::string* find(const std::string& key) const;
  void set(const std::string& key, const std::string& value);
};

enum class Kind : uint8_t { READING, POLL, MOUSE, END };

struct Record {
  Kind kind = Kind::END;
  uint64_t ns = 0;     // READING: the clock reading
  int produced = 0;    // POLL: 1 when the poll gave `event`
  InputEvent event{};  // POLL
  float x = 0, y = 0;  // MOUSE: the pointer after the poll
};

// Builds the file's bytes; the caller appends take_output() to the file as it goes.
// The record chunks are the pieces of one zlib stream, each ending on a flush point, so
// that each chunk reads with what came before it and all of them pack as one.
class Writer {
 public:
  // unit_ns: the clock readings' precision (1 for virtual time, more on a noisy clock).
  Writer(const Header& header, uint64_t unit_ns);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  // Records a reading and gives the value the reader will give back for it: `ns`
  // cut to the unit, and never before the reading before it.
  uint64_t reading(uint64_t ns);
  void poll(int produced, const InputEvent& event);
  // Records the pointer when it differs from the last recorded position.
  void mouse(float x, float y);
  void end();
  // Packs the records since the last chunk into one (nothing when there are none).
  void seal_chunk();
  size_t pending_records_bytes() const { return records_.size() + pointer_.size() + events_.size(); }
  // The bytes made since the last call.
  std::string take_output();

 private:
  void put_chunk(const std::string& raw);
  void put_sizes(size_t raw, size_t packed);
  void put_piece(void* stream, std::string& raw);
  // The deflate streams (z_stream) of the records, the pointer and the events.
  void* streams_[3] = {nullptr, nullptr, nullptr};
  bool streams_ready_ = false;
  std::string out_;
  std::string records_, pointer_, events_;
  uint64_t unit_;
  uint64_t last_units_ = 0;
  bool have_mouse_ = false;
  float last_x_ = 0, last_y_ = 0;
  int32_t mouse_fx_ = 0, mouse_fy_ = 0;  // last position in 1/256 pixel, when exact
  bool mouse_exact_ = false;
};

struct Recording {
  Header header;
  uint64_t unit_ns = 1;
  uint32_t format_version = 0;
  std::string records;  // the raw records of every whole chunk, checked, in one stream
  bool ended = false;   // the session's end is recorded
  bool cut = false;     // the file stops inside a chunk
  // The packed bytes of the records', the pointer's and the events' streams (version 1:
  // all in the first), and of the chunks' sizes: where a file's bytes go.
  size_t stream_bytes[3] = {0, 0, 0};
  size_t size_bytes = 0;
};

// "" and `out` filled, or the reason the bytes are not a recording.
std::string read(const uint8_t* data, size_t size, Recording* out);

// Walks the records of a Recording that read() accepted.
class Cursor {
 public:
  explicit Cursor(const Recording& recording);
  // false at the end of the records.
  bool next(Record* record);
  // The kind of the next record without taking it (END at the end).
  Kind peek() const;
  bool at_end() const { return position_ >= records_->size(); }

 private:
  const std::string* records_;
  size_t position_ = 0;
  uint64_t unit_;
  uint32_t version_;
  uint64_t units_ = 0;
  float x_ = 0, y_ = 0;
  int32_t fx_ = 0, fy_ = 0;
  bool exact_ = false;
};

}  // namespace session_file
