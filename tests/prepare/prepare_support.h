// Temporary folders, file helpers and a small zip writer for the preparation tests.
#pragma once

#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "prepare/manifest.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline const fs::path STANDIN = KRV_STANDIN_DIR;
inline const fs::path STANDIN_GAME = STANDIN / "game";
inline const fs::path STANDIN_107 = STANDIN / "releases" / "1.07" / "KORVAN.EXE";
inline const fs::path STANDIN_ZIP = STANDIN / "korvan.zip";
inline const fs::path STANDIN_INSTALLER = STANDIN / "korvan19.exe";

inline Bytes read_bytes(const fs::path& path) { return file_bytes(path); }

// Creates missing parent folders and replaces an existing file.
inline void write_bytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    std::string pattern = (fs::temp_directory_path() / ("krv-prepare-" + tag + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer that ends
    // in a null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (const char* made = mkdtemp(buffer.data())) path = made;
  }
  ~TempDir() {
    // The overload with an error code does not throw, which matters in a destructor; a failed
    // removal is ignored.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // Two objects with the same path would each delete the folder, the first while the other still
  // used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// A copy of the stand-in game folder, with `skip` left out.
inline void copy_game_folder(const fs::path& to, const std::vector<std::string>& skip = {}) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(STANDIN_GAME)) {
    std::string name = entry.path().filename().string();
    bool skipped = false;
    for (const std::string& s : skip) skipped = skipped || s == name;
    // Throws when the target already exists, so the destination must not yet hold these files.
    if (!skipped) fs::copy_file(entry.path(), to / name);
  }
}

// The stand-in 1.09 executable with one byte changed: the right size, not a release.
inline Bytes foreign_executable() {
  Bytes bytes = read_bytes(STANDIN_GAME / "KORVAN.EXE");
  bytes[bytes.size() / 2] ^= 0x5A;
  return bytes;
}

inline Bytes raw_deflate(const Bytes& data, int level = 6) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, which is
  // the form zip members use.
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound leaves room for the whole result, so a single deflate call with Z_FINISH is enough.
  Bytes out(deflateBound(&stream, data.size()) + 16);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline uint32_t reference_crc(const Bytes& data) {
  return static_cast<uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// One member of a hand-built zip; the overrides forge damaged records.
struct ZipItem {
  std::string name;
  Bytes data;
  // 8 deflates the data; with any other value it is written as it is.
  uint16_t method = 8;
  uint32_t crc_xor = 0;              // flips bits of the recorded CRC
  int64_t uncompressed_delta = 0;    // recorded uncompressed size minus the real one
  // Any value from 0 up is used, and uncompressed_delta is then ignored.
  int64_t forced_uncompressed = -1;  // records this uncompressed size instead
  bool break_local_signature = false;
};

struct ZipOptions {
  std::string comment;
  // Must not exceed the size of the archive, as it is subtracted unchecked.
  size_t cut_tail = 0;            // bytes removed from the end of the archive
  bool truncate_members = false;  // drop the last byte of every member's data
};

// Writes the low byte first, as zip requires, and drops anything above 16 bits: 0x1234 becomes 34
// 12.
inline void put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline Bytes build_zip(const std::vector<ZipItem>& items, const ZipOptions& options = {}) {
  Bytes out;
  Bytes central;
  for (const ZipItem& item : items) {
    Bytes stored = item.method == 8 ? raw_deflate(item.data) : item.data;
    if (options.truncate_members && !stored.empty()) stored.pop_back();
    // Taken over the original data, not the compressed bytes, as zip readers check it after
    // unpacking.
    uint32_t crc = reference_crc(item.data) ^ item.crc_xor;
    uint32_t usize =
        item.forced_uncompressed >= 0
            ? static_cast<uint32_t>(item.forced_uncompressed)
            : static_cast<uint32_t>(static_cast<int64_t>(item.data.size()) + item.uncompressed_delta);
    // Adds the dropped byte back, so the header still promises the full length and the data falls
    // one short.
    uint32_t csize = static_cast<uint32_t>(options.truncate_members ? stored.size() + 1 : stored.size());
    // Taken before the local header is written, because the central record has to point at that
    // header.
    uint32_t local_offset = static_cast<uint32_t>(out.size());
    put32(out, item.break_local_signature ? 0x04034B51 : 0x04034B50);
    put16(out, 20);
    put16(out, 0);
    put16(out, item.method);
    put32(out, 0);
    put32(out, crc);
    put32(out, csize);
    put32(out, usize);
    put16(out, static_cast<uint32_t>(item.name.size()));
    put16(out, 0);
    out.insert(out.end(), item.name.begin(), item.name.end());
    out.insert(out.end(), stored.begin(), stored.end());

    // Repeats the method, CRC and sizes of the local header, forged values included. Only the
    // broken signature is confined to the local header.
    put32(central, 0x02014B50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, item.method);
    put32(central, 0);
    put32(central, crc);
    put32(central, csize);
    put32(central, usize);
    put16(central, static_cast<uint32_t>(item.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, local_offset);
    central.insert(central.end(), item.name.begin(), item.name.end());
  }
  // The central records follow all members, so their start is known only now.
  uint32_t central_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // The count is written twice: entries on this disk and entries in total, equal for a single-part
  // archive.
  put16(out, static_cast<uint32_t>(items.size()));
  put16(out, static_cast<uint32_t>(items.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, central_offset);
  put16(out, static_cast<uint32_t>(options.comment.size()));
  out.insert(out.end(), options.comment.begin(), options.comment.end());
  out.resize(out.size() - options.cut_tail);
  return out;
}

// Zip members for every file of the stand-in game folder under `prefix`, alternating
// stored and deflated.
inline std::vector<ZipItem> game_items(const std::string& prefix, const std::vector<std::string>& skip = {}) {
  std::vector<ZipItem> items;
  uint16_t method = 0;
  for (std::string_view name : MANIFEST_NAMES) {
    bool skipped = false;
    for (const std::string& s : skip) skipped = skipped || s == name;
    if (skipped) continue;
    // The prefix is joined as it stands, so one that names a folder has to bring its own slash.
    items.push_back({prefix + std::string(name), read_bytes(STANDIN_GAME / std::string(name)), method});
    // Switches only after an item is added, so skipped files do not disturb the alternation.
    method = method == 0 ? 8 : 0;
  }
  return items;
}
