// The recorded-session file: what the writer puts in comes back from the reader in
// order and exactly; a file cut anywhere or damaged gives a clear answer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/session_file.h"
#include "tests/app/test_support.h"

namespace {

using session_file::Kind;
using session_file::Record;

InputEvent event(int32_t kind, int32_t key = 0, int32_t button = 0, int32_t active = 0, int32_t repeat = 0) {
  InputEvent e{};
  e.kind = kind;
  e.key = key;
  e.button = button;
  e.active = active;
  e.repeat = repeat;
  return e;
}

session_file::Header small_header() {
  session_file::Header h;
  h.set("program", "korvan-re 9.9");
  h.set("user:tally.dat", std::string("\0\x01\xff bytes", 9));
  return h;
}

// Everything one writer call can record, in an order a session could take.
struct Step {
  Kind kind;
  uint64_t ns = 0;
  int produced = 0;
  InputEvent event{};
  float x = 0, y = 0;
};

std::vector<Step> session_steps() {
  const float odd = 320.0f + 1.0f / 3.0f;  // no whole 1/256 of a pixel
  return {
      {Kind::READING, 5},
      {Kind::READING, 5},  // no step
      {Kind::POLL, 0, 0},
      {Kind::MOUSE, 0, 0, {}, 320.0f, 240.0f},
      {Kind::READING, 16666667},  // a frame: a long step
      {Kind::POLL, 0, 1, event(EVENT_KEY_DOWN, VK_SPACE, 0, 0, 1)},
      {Kind::MOUSE, 0, 0, {}, 319.5f, 240.25f},  // steps of 1/256 pixel
      {Kind::MOUSE, 0, 0, {}, odd, 5.0f},        // only the bits say it exactly
      {Kind::MOUSE, 0, 0, {}, 12.0f, 7.0f},      // back from bits to steps
      {Kind::MOUSE, 0, 0, {}, 6.0f, -0.0f},      // the sign of a zero: bits again
      {Kind::READING, 16666667 + 126},           // the longest step in the tag
      {Kind::READING, 16666667 + 253},
      {Kind::POLL, 0, 1, event(EVENT_FOCUS, -7, INT32_MIN, 1, INT32_MAX)},
      {Kind::READING, uint64_t{1} << 62},
  };
}

void write_steps(session_file::Writer& w, const std::vector<Step>& steps, size_t seal_every) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.kind == Kind::READING) w.reading(s.ns);
    if (s.kind == Kind::POLL) w.poll(s.produced, s.event);
    if (s.kind == Kind::MOUSE) w.mouse(s.x, s.y);
    if (seal_every && (i + 1) % seal_every == 0) w.seal_chunk();
  }
}

std::string whole_file(size_t seal_every) {
  session_file::Writer w(small_header(), 1);
  write_steps(w, session_steps(), seal_every);
  w.end();
  return w.take_output();
}

std::string read_bytes(const std::string& bytes, session_file::Recording* out) {
  return session_file::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

std::vector<Record> all_records(const session_file::Recording& r) {
  std::vector<Record> records;
  session_file::Cursor c(r);
  for (Record rec; c.next(&rec);) records.push_back(rec);
  return records;
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

void put_varint(std::string& s, uint64_t v) {
  for (; v >= 0x80; v >>= 7) s.push_back(static_cast<char>((v & 0x7F) | 0x80));
  s.push_back(static_cast<char>(v));
}

// A file put together by hand: `version`, a header of `unit_ns` and no fields, then
// each chunk's raw pieces (one a chunk in version 1; the records, the pointer and the
// events in version 2), each stream packed on its own across the chunks as the writer
// packs them. `sizes` (when given) replaces the first chunk's sizes of one piece.
struct HandPiece {
  std::string raw;
  bool fake_sizes = false;
  uint64_t raw_size = 0, packed_size = 0;
};

std::string hand_file(uint64_t version, const std::vector<std::vector<HandPiece>>& chunks,
                      uint64_t unit_ns = 1000000) {
  std::string out(session_file::MAGIC, sizeof session_file::MAGIC);
  put_varint(out, version);
  std::string header;
  put_varint(header, unit_ns);
  put_varint(header, 0);
  uLongf header_packed = compressBound(static_cast<uLong>(header.size()));
  std::string packed(header_packed, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &header_packed,
            reinterpret_cast<const Bytef*>(header.data()), static_cast<uLong>(header.size()), 9);
  put_varint(out, header.size());
  put_varint(out, header_packed);
  out.append(packed.data(), header_packed);
  z_stream streams[3]{};
  for (z_stream& z : streams) deflateInit(&z, 9);
  for (const auto& chunk : chunks)
    for (size_t i = 0; i < chunk.size(); ++i) {
      const HandPiece& piece = chunk[i];
      std::string bytes;
      if (!piece.raw.empty()) {
        bytes.assign(piece.raw.size() + 64, '\0');
        z_stream& z = streams[i];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.raw.data()));
        z.avail_in = static_cast<uInt>(piece.raw.size());
        z.next_out = reinterpret_cast<Bytef*>(bytes.data());
        z.avail_out = static_cast<uInt>(bytes.size());
        deflate(&z, Z_SYNC_FLUSH);
        bytes.resize(bytes.size() - z.avail_out);
      }
      put_varint(out, piece.fake_sizes ? piece.raw_size : piece.raw.size());
      put_varint(out, piece.fake_sizes ? piece.packed_size : bytes.size());
      out += bytes;
    }
  for (z_stream& z : streams) deflateEnd(&z);
  return out;
}

TEST(SessionFile, WhatIsWrittenIsReadBackInOrderWhateverTheChunks) {
  for (size_t seal_every : {size_t{0}, size_t{1}, size_t{4}}) {
    SCOPED_TRACE("sealed every " + std::to_string(seal_every));
    session_file::Recording r;
    ASSERT_EQ(read_bytes(whole_file(seal_every), &r), "");
    EXPECT_TRUE(r.ended);
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(r.header.fields, small_header().fields);
    const std::vector<Step> steps = session_steps();
    const std::vector<Record> records = all_records(r);
    ASSERT_EQ(records.size(), steps.size() + 1);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = steps[i];
      const Record& got = records[i];
      ASSERT_EQ(got.kind, s.kind);
      if (s.kind == Kind::READING) {
        EXPECT_EQ(got.ns, s.ns);
      }
      if (s.kind == Kind::POLL) {
        EXPECT_EQ(got.produced, s.produced);
        EXPECT_EQ(std::memcmp(&got.event, &s.event, sizeof s.event), 0);
      }
      if (s.kind == Kind::MOUSE) {
        EXPECT_EQ(bits(got.x), bits(s.x));
        EXPECT_EQ(bits(got.y), bits(s.y));
      }
    }
    EXPECT_EQ(records.back().kind, Kind::END);
  }
}

TEST(SessionFile, ReadingsComeBackAsTheWriterSaidTheyWould) {
  // A coarse unit: the reading is cut to it and never goes back, and the reader gives
  // exactly what the writer handed the program.
  session_file::Writer w(session_file::Header{}, 1000000);
  std::vector<uint64_t> given;
  for (uint64_t ns : {uint64_t{1999999}, uint64_t{2000000}, uint64_t{1500000}, uint64_t{900000000}})
    given.push_back(w.reading(ns));
  EXPECT_EQ(given, (std::vector<uint64_t>{1000000, 2000000, 2000000, 900000000}));
  w.mouse(1.0f, 1.0f);
  w.mouse(1.0f, 1.0f);  // unchanged: not recorded again
  w.end();
  session_file::Recording r;
  ASSERT_EQ(read_bytes(w.take_output(), &r), "");
  EXPECT_EQ(r.unit_ns, 1000000u);
  std::vector<uint64_t> read;
  int mice = 0;
  for (const Record& rec : all_records(r)) {
    if (rec.kind == Kind::READING) read.push_back(rec.ns);
    if (rec.kind == Kind::MOUSE) ++mice;
  }
  EXPECT_EQ(read, given);
  EXPECT_EQ(mice, 1);
}

TEST(SessionFile, MillisecondReadingsNearTheFrameBoundariesComeBackExactly) {
  // Frame boundaries fall 0, 17 and 34 ms into every 50; a reading is told from the next
  // one after the reading before when it is at most 8 ms before it or 16 ms after it.
  const uint64_t ms[] = {
      3,  // a short step: as it is
      17,
      17 + 16,
      50 + 17 + 16,  // on a boundary, the latest after two
      100 + 26,
      100 + 34 - 8,  // the earliest before the next, ...
      150 + 17 - 9,  // ... one too early ...
      150 + 34 + 17,
      200 + 17 + 1,  // ... one too late, and a step of 1 after it
      249,
      250,
      252,  // up to a multiple of 50
      300 + 49,
      400 + 13,
      400 + 50 + 17 + 16 + 1000000,
  };
  session_file::Writer w(session_file::Header{}, 1000000);
  for (uint64_t m : ms) EXPECT_EQ(w.reading(m * 1000000 + 999999), m * 1000000);
  w.end();
  const std::string bytes = w.take_output();
  session_file::Recording r;
  ASSERT_EQ(read_bytes(bytes, &r), "");
  std::vector<uint64_t> read;
  for (const Record& rec : all_records(r))
    if (rec.kind == Kind::READING) read.push_back(rec.ns / 1000000);
  EXPECT_EQ(read, std::vector<uint64_t>(std::begin(ms), std::end(ms)));
  // The boundaries are version 2's: read as version 1 the same bytes are no records.
  std::string older = bytes;
  older[8] = 1;
  EXPECT_NE(read_bytes(older, &r).find("cannot be read"), std::string::npos);
}

TEST(SessionFile, AFileCutAnywhereIsRefusedInItsHeaderAndPlayableAfterIt) {
  const std::string bytes = whole_file(2);
  session_file::Recording whole;
  ASSERT_EQ(read_bytes(bytes, &whole), "");
  const std::vector<Record> full = all_records(whole);
  // Where the header chunk ends: the first prefix that reads.
  size_t header_end = 0;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    session_file::Recording r;
    const std::string why = read_bytes(bytes.substr(0, n), &r);
    if (!header_end && why.empty()) header_end = n;
    if (n < header_end || !header_end) {
      EXPECT_NE(why, "") << n;
      continue;
    }
    ASSERT_EQ(why, "") << n;
    EXPECT_EQ(r.ended, n == bytes.size()) << n;
    // What a cut file holds is the start of the session, record for record.
    const std::vector<Record> part = all_records(r);
    ASSERT_LE(part.size(), full.size());
    for (size_t i = 0; i < part.size(); ++i) {
      EXPECT_EQ(part[i].kind, full[i].kind) << n << " " << i;
      EXPECT_EQ(part[i].ns, full[i].ns) << n << " " << i;
    }
  }
  EXPECT_GT(header_end, sizeof session_file::MAGIC);
  EXPECT_LT(header_end, bytes.size());
}

TEST(SessionFile, DamagedFilesGiveTheirReason) {
  const std::string good = whole_file(3);
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  std::string newer = good;
  newer[8] = static_cast<char>(session_file::FORMAT_VERSION + 1);  // the format version after the magic
  std::string older = good;
  older[8] = 0;
  std::string flipped = good;
  flipped[good.size() - 3] ^= 0x55;  // inside the last chunk's packed bytes
  // A header chunk claiming a gigabyte: refused before anything is allocated for it.
  std::string huge(session_file::MAGIC, 8);
  huge += std::string("\x01\x80\x80\x80\x80\x04\x10", 7);
  huge += std::string(16, 'z');
  // Records after the end: two files' records back to back.
  session_file::Writer twice(session_file::Header{}, 1);
  twice.end();
  twice.reading(5);
  twice.end();
  const std::string poll_end("\x01\x05", 2);
  const std::string mouse_step_end("\x04\x03\x05", 3);  // the bits, a step, the end
  const std::string eight_bytes(8, '\x10');
  // A version 1 chunk is one piece: a second stream's piece there is no record.
  const std::string v1_with_pieces = hand_file(1, {{{poll_end}, {""}, {""}}});
  HandPiece huge_pointer{"", true, uint64_t{1} << 40, 10};
  HandPiece packed_nothing{"", true, 0, 3};
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a session recording"},
      {"bad magic", bad_magic, "not a session recording"},
      {"newer format", newer, "format is version 3"},
      {"format 0", older, "format is version 0"},
      {"pointer bytes left over", hand_file(2, {{{poll_end}, {"\x02\x02"}, {""}}}), "cannot be read"},
      {"pointer falls short", hand_file(2, {{{mouse_step_end}, {eight_bytes}, {""}}}), "cannot be read"},
      {"an event without its fields", hand_file(2, {{{std::string("\x02\x05", 2)}, {""}, {"\x01"}}}),
       "cannot be read"},
      {"huge pointer piece", hand_file(2, {{{poll_end}, huge_pointer, {""}}}), "impossible size"},
      {"empty piece with bytes", hand_file(2, {{{poll_end}, packed_nothing, {""}}}), "impossible size"},
      {"empty records piece", hand_file(2, {{{""}, {""}, {""}}}), "impossible size"},
      {"version 1 read as three streams", v1_with_pieces, "impossible size"},
      {"flipped byte", flipped, "damaged"},
      {"huge chunk", huge, "impossible size"},
      {"after the end", twice.take_output(), "records after its end"},
  };
  for (const auto& c : cases) {
    session_file::Recording r;
    const std::string why = read_bytes(c.bytes, &r);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

TEST(SessionFile, AVersionOneRecordingStillPlays) {
  // One stream of records: a reading, a long step, an empty poll, the pointer's bits, a
  // key, a step of the pointer, the end.
  std::string records("\x85\xff\xc8\x01\x01\x04", 6);
  const float x = 320.0f, y = 240.0f;
  records.append(reinterpret_cast<const char*>(&x), 4);  // little-endian, as the writer puts them
  records.append(reinterpret_cast<const char*>(&y), 4);
  records += std::string("\x02\x04\x40\x00\x00\x00\x03\xff\x01\x00\x05", 11);
  const std::string file = hand_file(1, {{{records.substr(0, 1)}}, {{records.substr(1)}}});
  session_file::Recording r;
  ASSERT_EQ(read_bytes(file, &r), "");
  EXPECT_EQ(r.format_version, 1u);
  EXPECT_TRUE(r.ended);
  const std::vector<Record> got = all_records(r);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].ns, 5000000u);
  EXPECT_EQ(got[1].ns, 205000000u);
  EXPECT_EQ(got[2].kind, Kind::POLL);
  EXPECT_EQ(got[2].produced, 0);
  EXPECT_EQ(got[3].kind, Kind::MOUSE);
  EXPECT_EQ(got[3].x, 320.0f);
  EXPECT_EQ(got[4].kind, Kind::POLL);
  EXPECT_EQ(got[4].event.kind, EVENT_KEY_DOWN);
  EXPECT_EQ(got[4].event.key, VK_SPACE);
  EXPECT_EQ(got[5].kind, Kind::MOUSE);
  EXPECT_EQ(got[5].x, 320.0f - 0.5f);
  EXPECT_EQ(got[5].y, 240.0f);
  EXPECT_EQ(got[6].kind, Kind::END);
}

TEST(SessionFile, AMismatchNamesWhatDiffers) {
  session_file::Header here;
  here.set("program", "korvan-re 1.0");
  here.set("release", "1.09");
  here.set("game:KORVAN.EXE", "aa");
  here.set("game:BOARDS.DAT", "bb");
  const auto with = [&](const char* key, const char* value) {
    session_file::Header h = here;
    if (value)
      h.set(key, value);
    else
      h.fields.erase(
          std::find_if(h.fields.begin(), h.fields.end(), [&](const auto& f) { return f.first == key; }));
    return h;
  };
  const struct {
    session_file::Header recorded;
    const char* names;
  } cases[] = {
      {here, ""},
      {with("program", "korvan-re 0.9"), "korvan-re 0.9"},
      {with("release", "1.07"), "1.07"},
      {with("game:BOARDS.DAT", "cc"), "BOARDS.DAT differs"},
      {with("game:BOARDS.DAT", nullptr), "BOARDS.DAT was not there"},
      {with("game:EXTRA.PCX", "dd"), "EXTRA.PCX it was recorded with is missing"},
  };
  for (const auto& c : cases) {
    const std::string line = session_mismatch(c.recorded, here);
    if (c.names[0] == '\0') {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_NE(line.find(c.names), std::string::npos) << line;
    }
  }
}

TEST(SessionFile, AutomaticRecordingsKeepTheNewestTen) {
  TempDir dir("oturumlar");
  const std::string user = dir.path.string() + "/";
  fs::create_directories(dir.path / "oturumlar");
  for (int i = 0; i < 12; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "oturum-2026010%d-1200%02d-1.krvo", i / 10, i);
    write_file(dir.path / "oturumlar" / name, "x");
  }
  write_file(dir.path / "oturumlar" / "notes.txt", "kept");  // not a recording
  const std::string path = automatic_recording_path(user.c_str(), AUTOMATIC_RECORDINGS_KEPT);
  ASSERT_NE(path, "");
  EXPECT_EQ(fs::path(path).parent_path(), dir.path / "oturumlar");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path / "oturumlar")) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  // Nine old ones and the new one make ten: the three oldest went.
  ASSERT_EQ(left.size(), 10u);
  EXPECT_EQ(left.front(), "notes.txt");
  EXPECT_EQ(left[1], "oturum-20260100-120003-1.krvo");
  EXPECT_EQ(left.back(), "oturum-20260101-120011-1.krvo");
  EXPECT_EQ(automatic_recording_path(nullptr, 10), "");
}

}  // namespace

namespace {

TEST(SessionWatch, SpacePausesTheRightArrowSpeedsUpEscapeEnds) {
  const struct {
    int speed, paused_speed;
    int32_t key;
    int after, paused_after;
  } cases[] = {
      {1, 1, VK_RIGHT, 2, 1},   {2, 1, VK_RIGHT, 4, 1},   {4, 1, VK_RIGHT, 8, 1},
      {8, 1, VK_RIGHT, 1, 1},                            // back to the session's own pace
      {4, 1, VK_SPACE, 0, 4},                            // paused, the speed kept for the resume
      {0, 4, VK_SPACE, 4, 4},   {0, 4, VK_RIGHT, 0, 4},  // no speeding up while paused
      {2, 1, VK_ESCAPE, -1, 1}, {0, 2, VK_ESCAPE, -1, 2}, {2, 1, VK_A, 2, 1},
  };
  for (const auto& c : cases) {
    int paused = c.paused_speed;
    EXPECT_EQ(watch_speed_after(c.speed, c.paused_speed, c.key, &paused), c.after) << c.speed << " " << c.key;
    EXPECT_EQ(paused, c.paused_after) << c.speed << " " << c.key;
  }
}

}  // namespace
