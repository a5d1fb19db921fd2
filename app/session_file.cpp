/*
 * Packs a session into a compact file and unpacks it again. Writer turns clock readings, polls and
 * mouse positions into one-byte tags with payloads, sorted into three strings that seal_chunk
 * deflates through three long-lived streams; take_output hands over the bytes made so far. read
 * checks and unpacks the chunks, weaves the payloads back behind their tags and tries every record
 * once, and Cursor then walks the joined bytes with the same parse. Readings and mouse moves are
 * mostly steps from the one before, so both sides must carry the same running state and take
 * records strictly in order.
 */
#include "app/session_file.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace session_file {

namespace {

// Record tags. Readings are most of a session: a small step fits in the tag itself.
constexpr uint8_t TAG_POLL_NONE = 0x01;
// Five zigzag varints belong to it, in the order kind, key, button, active, repeat; poll,
// interleave and parse must agree on that order and count.
constexpr uint8_t TAG_POLL_EVENT = 0x02;
constexpr uint8_t TAG_MOUSE_STEP = 0x03;  // steps of 1/256 pixel from the last position
constexpr uint8_t TAG_MOUSE_BITS = 0x04;  // the two floats' bits
constexpr uint8_t TAG_END = 0x05;
constexpr uint8_t TAG_SMALL_READING = 0x80;  // 0x80 + step, step 0 ... 126
constexpr uint8_t TAG_READING = 0xFF;        // varint step follows
// One more, 0x80 + 127, would be 0xFF, which is TAG_READING.
constexpr uint64_t SMALL_STEP_MAX = 126;
// Since version 2, on a millisecond clock: a reading told from the next frame boundary
// after the reading before, 0x10 + 8 + d for d = -8 ... 16 ms. The game paces its frames
// on 1/60 s boundaries of the clock, 0, 17 and 34 ms into every 50: a reading after a
// frame's wait is the boundary and how late the wait ended, where its step from the
// reading before also holds how late the wait before it ended.
constexpr uint8_t TAG_FRAME_READING = 0x10;
constexpr int64_t FRAME_EARLIEST = -8, FRAME_LATEST = 16;
// 0x10 + 24 = 0x28, so the frame tags stay clear of 0x01 ... 0x05 below and of the small readings
// from 0x80 up.
constexpr uint8_t TAG_FRAME_READING_LAST = TAG_FRAME_READING + (FRAME_LATEST - FRAME_EARLIEST);
// In nanoseconds, one millisecond. The boundaries are counted in milliseconds, so with another
// unit the frame tags are neither written nor accepted.
constexpr uint64_t FRAME_CLOCK_UNIT = 1000000;
constexpr uint64_t FRAME_STEP_MIN = 2;  // shorter steps (the work of a frame) pack well as they are

bool is_frame_reading(uint8_t tag) { return tag >= TAG_FRAME_READING && tag <= TAG_FRAME_READING_LAST; }

// The first frame boundary after `ms`.
uint64_t next_frame_boundary(uint64_t ms) {
  // Strictly after: 16 gives 17, but 17 gives 34, and 34 ... 49 give 50, the start of the next
  // group of three frames.
  const uint64_t base = ms - ms % 50;
  for (uint64_t at : {base + 17, base + 34}) {
    if (at > ms) return at;
  }
  return base + 50;
}

// Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02. Zero
// still takes one byte.
void put_varint(std::string& s, uint64_t v) {
  while (v >= 0x80) {
    s.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  s.push_back(static_cast<char>(v));
}

// Folds the sign into the lowest bit, so small steps either way stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// On failure `pos` may already have moved and `out` may hold part of a value, so callers give up
// on the data. `pos` does not pass `size`, which the subtractions in get_text and interleave rely
// on.
bool get_varint(const uint8_t* data, size_t size, size_t& pos, uint64_t& out) {
  out = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= size) return false;
    const uint8_t b = data[pos++];
    if (shift == 63 && (b & 0x7E) != 0) return false;  // beyond 64 bits
    out |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  // Ten bytes, and the last still announced another.
  return false;
}

bool get_varint(const std::string& s, size_t& pos, uint64_t& out) {
  return get_varint(reinterpret_cast<const uint8_t*>(s.data()), s.size(), pos, out);
}

// Lowest byte first whatever the machine's own order, so files move between platforms.
void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool get_u32(const std::string& s, size_t& pos, uint32_t& out) {
  // With `pos` past the end the subtraction wraps to a huge number and passes the first test; the
  // second one catches it.
  if (s.size() - pos < 4 || pos > s.size()) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) out |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + i])) << (8 * i);
  pos += 4;
  return true;
}

uint32_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float bits_float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// The position in 1/256 pixel when that gives back exactly the same float.
bool fixed_point(float f, int32_t* out) {
  // Written as a negation so that NaN fails too. The limit keeps f * 256 within 256 million, which
  // an int32_t holds.
  if (!(std::fabs(f) < 1.0e6f)) return false;
  const float scaled = f * 256.0f;
  const int32_t i = static_cast<int32_t>(scaled);
  // 10.5 gives 2688 and passes; 0.1 gives 25.6, is cut to 25 and fails.
  if (static_cast<float>(i) != scaled || static_cast<float>(i) / 256.0f != f) return false;
  // Negative zero would come back as positive zero, with different bits.
  if (f == 0.0f && std::signbit(f)) return false;
  *out = i;
  return true;
}

// What decoding carries from record to record: the clock in units since zero and the last mouse
// position. Steps mean nothing without it, so it must run on across chunks.
struct Walk {
  uint64_t units = 0;
  float x = 0, y = 0;
  int32_t fx = 0, fy = 0;
  bool exact = false;  // fx, fy hold the last position
  bool have_mouse = false;
};

void note_mouse(Walk& w, float x, float y) {
  w.x = x;
  w.y = y;
  w.have_mouse = true;
  // When either coordinate fails, fx and fy may be stale or half updated; they count only while
  // `exact` is true.
  w.exact = fixed_point(x, &w.fx) && fixed_point(y, &w.fy);
}

// A varint can carry 64 bits where an event field has 32: a value out of range is clamped to the
// nearest limit instead of wrapping.
int32_t narrow_event_field(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// One record from `s` at `pos`; false on bytes that are no record.
bool parse(const std::string& s, size_t& pos, uint64_t unit, uint32_t version, Walk& w, Record* r) {
  if (pos >= s.size()) return false;
  const uint8_t tag = static_cast<uint8_t>(s[pos++]);
  if (is_frame_reading(tag)) {
    if (version < 2 || unit != FRAME_CLOCK_UNIT) return false;
    // After a reading at 20 the boundary is 34; tag 0x1A means d = 0x0A - 8 = 2, so this reading
    // is at 36.
    const uint64_t boundary = next_frame_boundary(w.units);
    const int64_t d = static_cast<int64_t>(tag - TAG_FRAME_READING) + FRAME_EARLIEST;
    // Never before the reading before it, nor past the clock's range.
    if (d < 0 && static_cast<uint64_t>(-d) > boundary - w.units) return false;
    // A negative d becomes a huge unsigned number, and the wrapping sum comes out as the
    // subtraction meant: 34 with d = -3 gives 31.
    const uint64_t units = boundary + static_cast<uint64_t>(d);
    // Keeps units * unit within 64 bits for `ns`.
    if (units > UINT64_MAX / unit) return false;
    w.units = units;
    r->kind = Kind::READING;
    r->ns = w.units * unit;
    return true;
  }
  if (tag >= TAG_SMALL_READING) {
    uint64_t step = tag - TAG_SMALL_READING;
    // For 0xFF the subtraction above gave 127, which is no step; the varint that follows replaces
    // it.
    if (tag == TAG_READING && !get_varint(s, pos, step)) return false;
    // Both kinds of reading keep w.units within UINT64_MAX / unit, so this subtraction cannot
    // wrap, and testing before adding avoids an overflowing sum.
    if (step > (UINT64_MAX / unit - w.units)) return false;  // past the clock's range
    w.units += step;
    r->kind = Kind::READING;
    r->ns = w.units * unit;
    return true;
  }
  switch (tag) {
    case TAG_POLL_NONE:
      r->kind = Kind::POLL;
      r->produced = 0;
      r->event = InputEvent{};
      return true;
    case TAG_POLL_EVENT: {
      uint64_t v[5];
      for (uint64_t& field : v)
        if (!get_varint(s, pos, field)) return false;
      r->kind = Kind::POLL;
      r->produced = 1;
      r->event.kind = narrow_event_field(unzigzag(v[0]));
      r->event.key = narrow_event_field(unzigzag(v[1]));
      r->event.button = narrow_event_field(unzigzag(v[2]));
      r->event.active = narrow_event_field(unzigzag(v[3]));
      r->event.repeat = narrow_event_field(unzigzag(v[4]));
      return true;
    }
    case TAG_MOUSE_STEP: {
      uint64_t dx = 0, dy = 0;
      // A step needs a last position known in 1/256 pixel; after none, or after one that did not
      // fit, Writer stores the bits instead.
      if (!w.exact || !get_varint(s, pos, dx) || !get_varint(s, pos, dy)) return false;
      const int64_t fx = w.fx + unzigzag(dx), fy = w.fy + unzigzag(dy);
      if (fx < -(int64_t{1} << 28) || fx > (int64_t{1} << 28) || fy < -(int64_t{1} << 28) ||
          fy > (int64_t{1} << 28))
        return false;
      note_mouse(w, static_cast<float>(fx) / 256.0f, static_cast<float>(fy) / 256.0f);
      r->kind = Kind::MOUSE;
      r->x = w.x;
      r->y = w.y;
      return true;
    }
    case TAG_MOUSE_BITS: {
      uint32_t bx = 0, by = 0;
      if (!get_u32(s, pos, bx) || !get_u32(s, pos, by)) return false;
      // Refreshes `exact` too, so steps may follow at once if these floats fit the 1/256 grid.
      note_mouse(w, bits_float(bx), bits_float(by));
      r->kind = Kind::MOUSE;
      r->x = w.x;
      r->y = w.y;
      return true;
    }
    case TAG_END:
      r->kind = Kind::END;
      return true;
    default:
      return false;
  }
}

// For the header, which is a complete zlib stream of its own: it must end exactly where both the
// stated input and the stated output end.
bool inflate_exact(const uint8_t* packed, size_t packed_size, size_t raw_size, std::string& out) {
  out.assign(raw_size, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed);
  z.avail_in = static_cast<uInt>(packed_size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(raw_size);
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

// The next piece of the records' stream: exactly raw_size bytes, all input taken.
bool inflate_piece(z_stream& z, const uint8_t* packed, size_t packed_size, size_t raw_size,
                   std::string& out) {
  out.assign(raw_size, '\0');
  z.next_in = const_cast<Bytef*>(packed);
  z.avail_in = static_cast<uInt>(packed_size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(raw_size);
  // The inflater keeps its history from piece to piece, so a stream's pieces must be given in file
  // order, with none skipped. Writer does not finish these streams, which is why Z_STREAM_END is
  // refused below.
  const int status = inflate(&z, Z_SYNC_FLUSH);
  // Z_BUF_ERROR just means no more progress was possible; the sizes on the next line decide
  // whether the piece was whole.
  if (status != Z_OK && status != Z_BUF_ERROR) return false;
  if (z.avail_out != 0 || z.avail_in != 0) return false;
  // A piece ends on a flush point: nothing may be left inside the inflater.
  uint8_t probe = 0;
  z.next_out = &probe;
  z.avail_out = 1;
  const int after = inflate(&z, Z_SYNC_FLUSH);
  // The probe byte still unwritten shows that the piece held no more than its stated raw size.
  return (after == Z_BUF_ERROR || after == Z_OK) && z.avail_out == 1;
}

// Owns one zlib state and ends it on every way out of read. A copy would end the same state twice.
struct Inflater {
  z_stream z{};
  bool ready = false;
  Inflater() { ready = inflateInit(&z) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
};

// The records of one chunk in the order the program took them, their payloads taken from
// the pointer's and the events' streams; false when a stream falls short or has bytes
// left over.
bool interleave(const std::string& records, const std::string& pointer, const std::string& events,
                std::string& out) {
  out.clear();
  out.reserve(records.size() + pointer.size() + events.size());
  size_t p = 0, pp = 0, pe = 0;
  uint64_t v = 0;
  while (p < records.size()) {
    const uint8_t tag = static_cast<uint8_t>(records[p++]);
    out.push_back(static_cast<char>(tag));
    // A reading's step stays in the records' stream, right behind its tag; the pointer's and
    // events' streams hold just mouse and event payloads.
    if (tag == TAG_READING) {
      if (!get_varint(records, p, v)) return false;
      put_varint(out, v);
      continue;
    }
    if (tag >= TAG_SMALL_READING || is_frame_reading(tag)) continue;
    switch (tag) {
      case TAG_POLL_NONE:
      case TAG_END:
        break;
      case TAG_POLL_EVENT:
        for (int i = 0; i < 5; ++i) {
          if (!get_varint(events, pe, v)) return false;
          put_varint(out, v);
        }
        break;
      case TAG_MOUSE_STEP:
        for (int i = 0; i < 2; ++i) {
          if (!get_varint(pointer, pp, v)) return false;
          put_varint(out, v);
        }
        break;
      case TAG_MOUSE_BITS:
        if (pointer.size() - pp < 8) return false;
        out.append(pointer, pp, 8);
        pp += 8;
        break;
      default:
        return false;
    }
  }
  // Bytes left over mean that tags and payloads do not belong together, and the next chunk would
  // not make up for it.
  return pp == pointer.size() && pe == events.size();
}

bool get_text(const std::string& s, size_t& pos, std::string& out, size_t limit) {
  uint64_t length = 0;
  // The length is compared with what is left instead of being added to `pos`, so a huge one cannot
  // overflow the sum.
  if (!get_varint(s, pos, length) || length > limit || length > s.size() - pos) return false;
  out.assign(s, pos, static_cast<size_t>(length));
  pos += static_cast<size_t>(length);
  return true;
}

}  // namespace

// The pointer leads into `fields`, so a later set may change the value or, by adding a field,
// leave the pointer dangling.
const std::string* Header::find(const std::string& key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

// Replaces the first field of that name or appends; the order of the fields is the order they are
// written in.
void Header::set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : fields)
    if (k == key) {
      v = value;
      return;
    }
  fields.emplace_back(key, value);
}

Writer::~Writer() {
  for (void* stream : streams_)
    if (auto* z = static_cast<z_stream*>(stream)) {
      deflateEnd(z);
      delete z;
    }
}

// A unit of 0 becomes 1, since reading divides by it and read refuses a header with 0. The header
// is packed here, so the first take_output already starts a valid file.
Writer::Writer(const Header& header, uint64_t unit_ns) : unit_(unit_ns == 0 ? 1 : unit_ns) {
  streams_ready_ = true;
  for (void*& stream : streams_) {
    auto* z = new z_stream{};
    if (deflateInit(z, Z_BEST_COMPRESSION) == Z_OK) {
      stream = z;
    } else {
      delete z;
      // One failed stream is enough to hold back all records, as a chunk needs its three pieces;
      // the header still goes out.
      streams_ready_ = false;
    }
  }
  // Magic and version stay outside the compression, so read can turn down a foreign or newer file
  // before unpacking anything.
  out_.append(MAGIC, sizeof MAGIC);
  put_varint(out_, FORMAT_VERSION);
  std::string raw;
  put_varint(raw, unit_);
  put_varint(raw, header.fields.size());
  for (const auto& [k, v] : header.fields) {
    put_varint(raw, k.size());
    raw += k;
    put_varint(raw, v.size());
    raw += v;
  }
  put_chunk(raw);
}

// Returns the time as playback will give it, rounded down to the unit: with milliseconds, 20700000
// gives 20000000. The program must go by this value and not by `ns`, or the playback would see
// other times than the session did.
uint64_t Writer::reading(uint64_t ns) {
  const uint64_t units = ns / unit_;
  // A clock that steps back counts as standing still, since steps have no sign.
  const uint64_t step = units > last_units_ ? units - last_units_ : 0;
  // From 20 to 36 the boundary is 34 and the result 2, tag 0x1A. From 20 to 60 it is 26, too late
  // for a frame tag, so the plain step 40 is written as 0xA8. FRAME_LATEST + 1 stands for "no
  // frame reading".
  const int64_t from_boundary =
      unit_ == FRAME_CLOCK_UNIT && step >= FRAME_STEP_MIN
          ? static_cast<int64_t>(last_units_ + step) - static_cast<int64_t>(next_frame_boundary(last_units_))
          : FRAME_LATEST + 1;
  if (from_boundary >= FRAME_EARLIEST && from_boundary <= FRAME_LATEST) {
    records_.push_back(static_cast<char>(TAG_FRAME_READING + (from_boundary - FRAME_EARLIEST)));
  } else if (step <= SMALL_STEP_MAX) {
    records_.push_back(static_cast<char>(TAG_SMALL_READING + step));
  } else {
    records_.push_back(static_cast<char>(TAG_READING));
    put_varint(records_, step);
  }
  // Adds the step and not `units`, so after a step back the count stays where the reader's count
  // is.
  last_units_ += step;
  return last_units_ * unit_;
}

void Writer::poll(int produced, const InputEvent& e) {
  if (!produced) {
    records_.push_back(static_cast<char>(TAG_POLL_NONE));
    return;
  }
  // The tag goes to the records and the fields to the events' stream, so each stream holds bytes
  // of one kind; interleave joins them again.
  records_.push_back(static_cast<char>(TAG_POLL_EVENT));
  for (int32_t v : {e.kind, e.key, e.button, e.active, e.repeat}) put_varint(events_, zigzag(v));
}

void Writer::mouse(float x, float y) {
  // An unmoved mouse leaves no record. Comparing bits lets a NaN equal itself and tells 0 from -0,
  // which == would not.
  if (have_mouse_ && float_bits(x) == float_bits(last_x_) && float_bits(y) == float_bits(last_y_)) return;
  int32_t fx = 0, fy = 0;
  const bool exact = fixed_point(x, &fx) && fixed_point(y, &fy);
  // Both ends must be exact, matching what parse demands. From 10.5 to 11 is 2688 to 2816, a step
  // of 128, zigzagged to 256: two bytes in place of four.
  if (have_mouse_ && mouse_exact_ && exact) {
    records_.push_back(static_cast<char>(TAG_MOUSE_STEP));
    put_varint(pointer_, zigzag(static_cast<int64_t>(fx) - mouse_fx_));
    put_varint(pointer_, zigzag(static_cast<int64_t>(fy) - mouse_fy_));
  } else {
    records_.push_back(static_cast<char>(TAG_MOUSE_BITS));
    put_u32(pointer_, float_bits(x));
    put_u32(pointer_, float_bits(y));
  }
  have_mouse_ = true;
  last_x_ = x;
  last_y_ = y;
  mouse_exact_ = exact;
  mouse_fx_ = fx;
  mouse_fy_ = fy;
}

// The last record to be written: read refuses anything that follows it. The bytes still have to be
// fetched with take_output.
void Writer::end() {
  records_.push_back(static_cast<char>(TAG_END));
  seal_chunk();
}

// Recording calls do not seal by themselves; the caller must do it before a piece outgrows
// CHUNK_RAW_LIMIT, which read refuses. What is not sealed is missing from the file if the program
// dies.
void Writer::seal_chunk() {
  if (records_.empty() && pointer_.empty() && events_.empty()) return;
  if (!streams_ready_) return;  // no memory for the streams: the records wait
  // Records, pointer, events: read tells the pieces apart by this order alone.
  put_piece(streams_[0], records_);
  put_piece(streams_[1], pointer_);
  put_piece(streams_[2], events_);
}

// The stream's next piece, ending on a flush point; sizes 0, 0 when it has nothing new.
void Writer::put_piece(void* stream, std::string& raw) {
  if (raw.empty()) {
    // The empty piece still needs its sizes, or read would take the next piece for this one.
    put_sizes(0, 0);
    return;
  }
  auto* z = static_cast<z_stream*>(stream);
  std::vector<char> packed(deflateBound(z, static_cast<uLong>(raw.size())) + 64);
  z->next_in = reinterpret_cast<Bytef*>(raw.data());
  z->avail_in = static_cast<uInt>(raw.size());
  size_t made = 0;
  // Goes on until the input is taken and room is left in the buffer; a full buffer may mean that
  // zlib still holds output, which would then miss from this piece.
  do {
    if (made == packed.size()) packed.resize(packed.size() * 2);
    z->next_out = reinterpret_cast<Bytef*>(packed.data() + made);
    z->avail_out = static_cast<uInt>(packed.size() - made);
    deflate(z, Z_SYNC_FLUSH);
    made = packed.size() - z->avail_out;
  } while (z->avail_in > 0 || z->avail_out == 0);
  put_sizes(raw.size(), made);
  out_.append(packed.data(), made);
  // The text is dropped but the stream keeps its history, so later small pieces pack well against
  // earlier ones.
  raw.clear();
}

// Both sizes stand before the data, so read can check limits and see a cut before it unpacks.
void Writer::put_sizes(size_t raw, size_t packed) {
  put_varint(out_, raw);
  put_varint(out_, packed);
}

void Writer::put_chunk(const std::string& raw) {
  // packed_size goes into compress2 as the room available and comes out as the bytes used.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  packed.resize(packed_size);
  put_sizes(raw.size(), packed.size());
  out_ += packed;
}

// Hands over the bytes made since the last call and starts anew; the caller must append them in
// order, with none dropped.
std::string Writer::take_output() {
  std::string out;
  out.swap(out_);
  return out;
}

std::string read(const uint8_t* data, size_t size, Recording* out) {
  *out = Recording{};
  if (size < sizeof MAGIC || std::memcmp(data, MAGIC, sizeof MAGIC) != 0) return "not a session recording";
  size_t pos = sizeof MAGIC;
  uint64_t version = 0;
  if (!get_varint(data, size, pos, version)) return "the recording is cut short in its header";
  if (version < OLDEST_FORMAT_VERSION || version > FORMAT_VERSION)
    return "the recording's format is version " + std::to_string(version) + ", this program reads versions " +
           std::to_string(OLDEST_FORMAT_VERSION) + " to " + std::to_string(FORMAT_VERSION);
  out->format_version = static_cast<uint32_t>(version);
  // Version 1 has one stream of records, version 2 the records, the pointer, the events.
  const int streams = version >= 2 ? 3 : 1;
  bool header_read = false;
  // Outside the loop, like the inflaters: steps and compression history both run on over the chunk
  // borders.
  Walk walk;
  Inflater inflaters[3];
  for (const Inflater& i : inflaters)
    if (!i.ready) return "no memory to read the recording";
  while (pos < size) {
    const size_t chunk_start = pos;
    const int pieces = header_read ? streams : 1;
    std::string raw[3];
    size_t chunk_raw = 0, chunk_packed[3] = {0, 0, 0}, sizes_start = 0, chunk_sizes = 0;
    bool whole = true;
    for (int i = 0; i < pieces; ++i) {
      uint64_t raw_size = 0, packed_size = 0;
      sizes_start = pos;
      const bool sizes = get_varint(data, size, pos, raw_size) && get_varint(data, size, pos, packed_size);
      chunk_sizes += pos - sizes_start;
      chunk_packed[i] = static_cast<size_t>(packed_size);
      // Only the pointer's and the events' pieces may be empty (and then pack to nothing).
      const bool empty_ok = header_read && i > 0 && packed_size == 0;
      // Checked before any buffer is sized from these numbers, so a damaged size cannot ask for
      // huge memory. `sizes` comes first because a varint cut short leaves no usable value.
      if (sizes && (raw_size > CHUNK_RAW_LIMIT || (raw_size == 0 && !empty_ok) ||
                    packed_size > compressBound(CHUNK_RAW_LIMIT)))
        return "the recording is damaged (a chunk of impossible size at byte " + std::to_string(chunk_start) +
               ")";
      // The file ends inside this chunk, as when the program died while writing. Pieces already
      // unpacked from it are dropped too, since records and payloads are of use just together.
      if (!sizes || packed_size > size - pos) {
        whole = false;
        break;
      }
      chunk_raw += static_cast<size_t>(raw_size);
      if (out->records.size() + chunk_raw > TOTAL_RAW_LIMIT)
        return "the recording is longer than any session";
      const bool unpacked =
          raw_size == 0 ||
          (header_read ? inflate_piece(inflaters[i].z, data + pos, static_cast<size_t>(packed_size),
                                       static_cast<size_t>(raw_size), raw[i])
                       : inflate_exact(data + pos, static_cast<size_t>(packed_size),
                                       static_cast<size_t>(raw_size), raw[i]));
      if (!unpacked)
        return "the recording is damaged (a chunk does not unpack at byte " + std::to_string(chunk_start) +
               ")";
      pos += static_cast<size_t>(packed_size);
    }
    if (!whole) {
      if (!header_read) return "the recording is cut short in its header";
      // No error: the whole chunks before it can be played, and `cut` tells the caller.
      out->cut = true;
      break;
    }
    if (!header_read) {
      size_t p = 0;
      uint64_t unit = 0, count = 0;
      // The unit is a divisor in parse, so 0 is refused; the upper limit is one second.
      if (!get_varint(raw[0], p, unit) || unit == 0 || unit > 1000000000u || !get_varint(raw[0], p, count) ||
          count > FIELD_LIMIT)
        return "the recording's header is damaged";
      out->unit_ns = unit;
      for (uint64_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!get_text(raw[0], p, key, 256) || !get_text(raw[0], p, value, CHUNK_RAW_LIMIT))
          return "the recording's header is damaged";
        out->header.fields.emplace_back(std::move(key), std::move(value));
      }
      if (p != raw[0].size()) return "the recording's header is damaged";
      header_read = true;
      // The header's bytes are not counted in stream_bytes or size_bytes.
      continue;
    }
    if (out->ended) return "the recording is damaged (records after its end)";
    std::string joined;
    if (streams == 1)
      joined.swap(raw[0]);
    else if (!interleave(raw[0], raw[1], raw[2], joined))
      return "the recording is damaged (a record that cannot be read at byte " + std::to_string(chunk_start) +
             ")";
    // A trial run of each record, with the results thrown away but for END. Damage is thus
    // reported here, before playback, and Cursor meets records that have parsed once already.
    for (size_t p = 0; p < joined.size();) {
      Record r;
      if (!parse(joined, p, out->unit_ns, out->format_version, walk, &r))
        return "the recording is damaged (a record that cannot be read at byte " +
               std::to_string(chunk_start) + ")";
      if (r.kind == Kind::END) {
        if (p != joined.size()) return "the recording is damaged (records after its end)";
        out->ended = true;
      }
    }
    // Added after the whole chunk has parsed. The bytes are the joined form, the same for both
    // versions, so Cursor knows nothing of the three streams.
    out->records += joined;
    for (int i = 0; i < 3; ++i) out->stream_bytes[i] += chunk_packed[i];
    out->size_bytes += chunk_sizes;
  }
  if (!header_read) return "the recording is cut short in its header";
  // Also the answer for a recording without an end record; `ended` and `cut` tell these apart.
  return "";
}

// Keeps a pointer to the recording's bytes, so the recording must outlive the cursor and stay
// unchanged.
Cursor::Cursor(const Recording& recording)
    : records_(&recording.records), unit_(recording.unit_ns), version_(recording.format_version) {}

// Works on a copy of the state and takes it back on success. The END record itself still returns
// true; the call after it returns false.
bool Cursor::next(Record* record) {
  Walk w;
  w.units = units_;
  w.x = x_;
  w.y = y_;
  w.fx = fx_;
  w.fy = fy_;
  w.exact = exact_;
  if (!parse(*records_, position_, unit_, version_, w, record)) {
    // Jumping to the end makes a failure final: later calls fail as well and peek says END.
    position_ = records_->size();
    return false;
  }
  units_ = w.units;
  x_ = w.x;
  y_ = w.y;
  fx_ = w.fx;
  fy_ = w.fy;
  exact_ = w.exact;
  return true;
}

// Judges by the tag alone and moves nothing. END stands for the end record, for the end of the
// bytes and for an unknown tag alike.
Kind Cursor::peek() const {
  if (position_ >= records_->size()) return Kind::END;
  const uint8_t tag = static_cast<uint8_t>((*records_)[position_]);
  if (tag >= TAG_SMALL_READING || is_frame_reading(tag)) return Kind::READING;
  if (tag == TAG_POLL_NONE || tag == TAG_POLL_EVENT) return Kind::POLL;
  if (tag == TAG_MOUSE_STEP || tag == TAG_MOUSE_BITS) return Kind::MOUSE;
  return Kind::END;
}

}  // namespace session_file
