// A recorded session: whatever the bytes, the reader answers (a reason, or a recording
// whose records all walk), and what it accepts (of either format version) writes back to
// the same records.
#include <cstring>
#include <string>
#include <vector>

#include "app/session_file.h"
#include "fuzz/support.h"

namespace {

bool same(const session_file::Record& a, const session_file::Record& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case session_file::Kind::READING:
      return a.ns == b.ns;
    case session_file::Kind::POLL:
      return a.produced == b.produced && std::memcmp(&a.event, &b.event, sizeof a.event) == 0;
    case session_file::Kind::MOUSE:
      return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0;
    default:
      return true;
  }
}

std::vector<session_file::Record> walk(const session_file::Recording& r) {
  std::vector<session_file::Record> records;
  session_file::Cursor cursor(r);
  for (session_file::Record rec; cursor.next(&rec);) records.push_back(rec);
  FUZZ_CHECK(cursor.at_end());
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  session_file::Recording r;
  const std::string why = session_file::read(data, size, &r);
  if (!why.empty()) return 0;
  FUZZ_CHECK(r.records.size() <= session_file::TOTAL_RAW_LIMIT);
  const std::vector<session_file::Record> records = walk(r);
  // Every record takes at least one byte: the walk cannot outrun the bytes.
  FUZZ_CHECK(records.size() <= r.records.size());

  session_file::Writer w(r.header, r.unit_ns);
  for (const session_file::Record& rec : records) {
    if (rec.kind == session_file::Kind::READING) FUZZ_CHECK(w.reading(rec.ns) == rec.ns);
    if (rec.kind == session_file::Kind::POLL) w.poll(rec.produced, rec.event);
    if (rec.kind == session_file::Kind::MOUSE) w.mouse(rec.x, rec.y);
    if (rec.kind == session_file::Kind::END) w.end();
  }
  w.seal_chunk();
  const std::string again = w.take_output();
  session_file::Recording back;
  FUZZ_CHECK(session_file::read(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back).empty());
  FUZZ_CHECK(back.header.fields == r.header.fields && back.ended == r.ended);
  // Whatever version was read, the writer writes the current one.
  FUZZ_CHECK(back.format_version == session_file::FORMAT_VERSION);
  // The writer records the pointer only when it moved: a file may repeat a position.
  std::vector<session_file::Record> expected;
  const session_file::Record* pointer = nullptr;
  for (const session_file::Record& rec : records) {
    if (rec.kind == session_file::Kind::MOUSE) {
      if (pointer && same(*pointer, rec)) continue;
      pointer = &rec;
    }
    expected.push_back(rec);
  }
  const std::vector<session_file::Record> rewritten = walk(back);
  FUZZ_CHECK(rewritten.size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i) FUZZ_CHECK(same(expected[i], rewritten[i]));
  return 0;
}
