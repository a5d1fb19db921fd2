// The stand-in zip korvan.zip, read with a reader of its own: the game folder inside
// one subfolder, stored and deflated entries, every entry intact.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "prepare/manifest.h"
#include "tests/app/test_support.h"
#include "tests/tools/standin_pack/pack_support.h"

namespace {

// Parses the built archive with a small reader written here and checks the names, methods, dates
// and data it finds against the manifest and the game folder. The fixture loads the bytes and the
// entry list before each of its tests, and those tests work from that list, going back to the raw
// bytes only for local headers and data. The last test stands apart: it runs the pack tool again
// and compares whole archives.
const std::string ZIP_PATH = STANDIN_DIR + "/korvan.zip";
const std::string INNER = "KORVAN/";

struct CentralEntry {
  std::string name;
  uint32_t method, crc, compressed, size, local_offset, time, date;
};

std::vector<CentralEntry> read_central_directory(const Bytes& zip) {
  std::vector<CentralEntry> entries;
  // Without this guard the unsigned subtraction below would wrap for a file shorter than the end
  // record.
  if (zip.size() < 22) return entries;
  size_t end = zip.size() - 22;
  // No archive comment: the end record is the last 22 bytes.
  if (le32(zip.data() + end) != 0x06054B50) return entries;
  uint32_t count = le16(zip.data() + end + 10);
  size_t at = le32(zip.data() + end + 16);
  // Stops at the recorded count, at the end of the bytes or at the first wrong signature, so a
  // damaged directory gives a shorter list and no error.
  for (uint32_t i = 0; i < count && at + 46 <= zip.size() && le32(zip.data() + at) == 0x02014B50; ++i) {
    const uint8_t* r = zip.data() + at;
    uint32_t name_length = le16(r + 28);
    if (at + 46 + name_length > zip.size()) break;
    entries.push_back({std::string(reinterpret_cast<const char*>(r + 46), name_length), le16(r + 10),
                       le32(r + 16), le32(r + 20), le32(r + 24), le32(r + 42), le16(r + 12), le16(r + 14)});
    // A record is 46 fixed bytes, then name, extra field and comment. With a 17-byte name and
    // neither of the others, the next record starts 63 bytes on.
    at += 46 + name_length + le16(r + 30) + le16(r + 32);
  }
  return entries;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<Bytes> bytes = read_bytes(ZIP_PATH);
    ASSERT_TRUE(bytes) << ZIP_PATH;
    zip = std::move(*bytes);
    entries = read_central_directory(zip);
  }
  Bytes zip;
  std::vector<CentralEntry> entries;
};

TEST_F(ZipTest, HoldsTheGameFolderInOneSubfolder) {
  std::set<std::string> files;
  for (const CentralEntry& entry : entries) {
    ASSERT_EQ(entry.name.rfind(INNER, 0), 0u) << entry.name << " lies outside " << INNER;
    std::string rest = entry.name.substr(INNER.size());
    if (rest.empty()) continue;  // the folder's own entry
    EXPECT_EQ(rest.find('/'), std::string::npos) << entry.name;
    // The set alone would hide a repeated entry from the comparison below, so the insert result is
    // checked.
    EXPECT_TRUE(files.insert(rest).second) << rest << " twice";
  }
  std::set<std::string> manifest(MANIFEST_NAMES.begin(), MANIFEST_NAMES.end());
  EXPECT_EQ(files, manifest);
}

TEST_F(ZipTest, MixesStoredAndDeflatedEntriesWithOneFixedDate) {
  std::map<uint32_t, int> methods;
  ASSERT_FALSE(entries.empty());
  for (const CentralEntry& entry : entries) {
    ++methods[entry.method];
    EXPECT_EQ(entry.time, entries.front().time) << entry.name;
    EXPECT_EQ(entry.date, entries.front().date) << entry.name;
    // The top seven bits of a DOS date count years from 1980: 0x0021 gives 0 and fails, 0x0221
    // gives 1 and passes.
    EXPECT_GE(entry.date >> 9, 1u) << "a date after 1980";
  }
  EXPECT_GT(methods[0], 1) << "stored entries besides the folder";
  EXPECT_GT(methods[8], 0);
  // The two lookups above create keys 0 and 8 if they are absent, so a size of 2 means that no
  // third method occurred.
  EXPECT_EQ(methods.size(), 2u) << "only stored and deflated";
}

// What an archiver's integrity test does: each local header agrees with the
// directory, and each entry's data gives the recorded size and CRC-32, which are
// those of the game file.
TEST_F(ZipTest, EveryEntryIsIntactAndEqualsItsGameFile) {
  for (const CentralEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    ASSERT_LE(entry.local_offset + 30u, zip.size());
    const uint8_t* local = zip.data() + entry.local_offset;
    ASSERT_EQ(le32(local), 0x04034B50u);
    EXPECT_EQ(le16(local + 6) & 8u, 0u) << "sizes in the local header, not in a trailing descriptor";
    EXPECT_EQ(le16(local + 8), entry.method);
    EXPECT_EQ(le32(local + 14), entry.crc);
    EXPECT_EQ(le32(local + 18), entry.compressed);
    EXPECT_EQ(le32(local + 22), entry.size);
    uint32_t name_length = le16(local + 26);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(local + 30), name_length), entry.name);
    // Uses the local header's own extra length, which may differ from the directory's. At offset
    // 0, a 17-byte name and no extra field put the data at 47.
    size_t data = entry.local_offset + 30u + name_length + le16(local + 28);
    ASSERT_LE(data + entry.compressed, zip.size());
    Bytes content;
    if (entry.method == 0) {
      ASSERT_EQ(entry.compressed, entry.size);
      content.assign(zip.begin() + static_cast<long>(data),
                     zip.begin() + static_cast<long>(data + entry.size));
    } else {
      std::optional<Inflated> stream = inflate_raw_stream(zip.data() + data, entry.compressed, entry.size);
      ASSERT_TRUE(stream);
      // The stream has to end exactly where the recorded compressed size says, with no bytes left
      // over.
      EXPECT_EQ(stream->consumed, entry.compressed);
      content = std::move(stream->data);
    }
    EXPECT_EQ(content.size(), entry.size);
    EXPECT_EQ(crc32_of(content.data(), content.size()), entry.crc);
    std::string rest = entry.name.substr(INNER.size());
    // The folder's own entry has no game file to compare with; its size and CRC have been checked
    // by now.
    if (rest.empty()) continue;
    std::optional<Bytes> file = read_bytes(GAME_DIR + "/" + rest);
    ASSERT_TRUE(file);
    EXPECT_TRUE(content == *file);
  }
}

// Packing the same folder again must give identical bytes, so nothing that varies between runs,
// such as the time of packing, may enter the archive.
TEST(StandInZipBuild, IsReproducible) {
  TempDir temp("pack-zip");
  ASSERT_FALSE(temp.path.empty());
  std::string zip = (temp.path / "korvan.zip").string();
  ASSERT_EQ(run_pack_tool("zip '" + GAME_DIR + "' KORVAN '" + zip + "'"), 0);
  EXPECT_TRUE(read_bytes(zip) == read_bytes(ZIP_PATH));
}

}  // namespace
