/*
 * Unpacks a zip archive or the installer from a buffer holding the whole file and hands the files
 * with manifest names to the copy table. For a zip, the central directory becomes a list of
 * entries; the folder of the first KORVAN.EXE then decides which ones are unpacked, and without
 * that name a zipped installer is looked for instead. Deflated data goes through inflate_raw, and
 * a CRC-32 must match before a file is stored. The table keeps the first file stored under a name,
 * and a failure midway leaves the earlier files in it.
 */
#include "prepare/archive.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "app/executable.h"
#include "prepare/copy_table.h"
#include "prepare/installer_table.h"

namespace {

constexpr uint32_t LOCAL_SIGNATURE = 0x04034B50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014B50;
constexpr uint32_t END_SIGNATURE = 0x06054B50;
constexpr size_t END_RECORD_SIZE = 22;
// 22 + 65535, because the comment length is a 16-bit field.
constexpr size_t END_SEARCH_SPAN = 65557;  // end record plus the longest comment
constexpr size_t CENTRAL_FIXED_SIZE = 46;
constexpr size_t LOCAL_FIXED_SIZE = 30;

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Zip fields are little-endian and may start at any address, so they are put together byte by
// byte: 50 4B 03 04 reads as 0x04034B50. The caller makes sure the bytes lie inside the buffer.
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Position just past the last '/' or '\\' (0 when there is none).
size_t last_component_start(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// Allocation failure is a failed entry, not a crash.
std::optional<std::vector<uint8_t>> allocate(uint64_t size) {
  try {
    return std::vector<uint8_t>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

uint32_t crc32(const uint8_t* bytes, size_t length) {
  // An empty vector may pass a null pointer; zlib then returns 0, which is also the CRC-32 of no
  // bytes.
  return static_cast<uint32_t>(::crc32_z(0, bytes, length));
}

int inflate_raw(const uint8_t* input, size_t input_length, uint8_t* output, size_t output_length) {
  // zlib counts both lengths in a uInt, so the casts below would cut a larger value.
  if (input_length > UINT_MAX || output_length > UINT_MAX) return -1;
  // Once the expected bytes are written the stream must still reach its final
  // end-of-block; a scratch byte catches a stream that would write more.
  uint8_t scratch = 0;
  bool on_scratch = false;
  z_stream stream{};
  // Negative window bits select raw DEFLATE without header or trailer; 15 allows the full 32 KB
  // window.
  if (inflateInit2(&stream, -15) != Z_OK) return -1;
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(input_length);
  stream.next_out = output ? output : &scratch;  // zlib refuses a null output even when empty
  stream.avail_out = static_cast<uInt>(output_length);
  int result = -1;
  for (;;) {
    int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // total_out counts the scratch byte too. With 10 bytes expected, an 11th lands in scratch:
      // the stream then either ends with a total of 11 or fills scratch and leaves the loop below,
      // and both give -1.
      result = (stream.total_out == output_length) ? 0 : -1;
      break;
    }
    // Z_BUF_ERROR only says that no progress was possible; the checks below tell a full output
    // from used-up input.
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (stream.avail_out != 0) break;  // output room left, so the input ran out
    if (on_scratch) break;             // a byte beyond the expected length
    on_scratch = true;
    stream.next_out = &scratch;
    stream.avail_out = 1;
  }
  inflateEnd(&stream);
  return result;
}

bool is_supported_installer(const uint8_t* buffer, size_t size) {
  // The cheap size test spares every other file the hashing.
  if (size != INSTALLER_SIZE) return false;
  char digest[65];
  sha256_hex(buffer, size, digest);
  return std::strcmp(digest, INSTALLER_DIGEST) == 0;
}

int extract_installer(const uint8_t* buffer, size_t size) {
  for (const InstallerRow& row : INSTALLER_TABLE) {
    if (manifest_index(row.name) < 0) continue;
    // Keeps size - row.offset from wrapping. The stream gets the whole rest of the buffer as
    // input, and its own final block ends it.
    if (row.offset >= size) return -1;
    std::optional<std::vector<uint8_t>> data = allocate(row.size);
    if (!data) return -1;
    if (inflate_raw(buffer + row.offset, size - row.offset, data->data(), data->size()) != 0 ||
        crc32(data->data(), data->size()) != row.crc32) {
      return -1;
    }
    store_copy_file(row.name, std::move(*data));
  }
  return 0;
}

std::optional<std::vector<ZipEntry>> read_zip_directory(const uint8_t* buffer, size_t size) {
  if (size < END_RECORD_SIZE) return std::nullopt;
  // The search runs backwards from the last place an end record fits. A 100-byte buffer is tried
  // from 78 down to 0; stopping at `lowest` also keeps `end` from wrapping below zero.
  size_t lowest = size > END_SEARCH_SPAN ? size - END_SEARCH_SPAN : 0;
  size_t end = size - END_RECORD_SIZE;
  for (;; --end) {
    if (read32(buffer + end) == END_SIGNATURE) break;
    if (end == lowest) return std::nullopt;
  }
  uint16_t count = read16(buffer + end + 10);
  // Held in 64 bits so that adding lengths to a 32-bit file offset cannot wrap.
  uint64_t at = read32(buffer + end + 16);

  std::vector<ZipEntry> entries;
  for (uint16_t i = 0; i < count; ++i) {
    // A record that is cut off or lacks its signature ends the list; the entries read before it
    // are still returned.
    if (at + CENTRAL_FIXED_SIZE > size) break;
    const uint8_t* record = buffer + at;
    if (read32(record) != CENTRAL_SIGNATURE) break;
    uint16_t name_length = read16(record + 28);
    uint16_t extra_length = read16(record + 30);
    uint16_t comment_length = read16(record + 32);
    // The name is read from the buffer, so it has to lie inside it too.
    if (at + CENTRAL_FIXED_SIZE + name_length > size) break;
    ZipEntry entry{};
    entry.method = read16(record + 10);
    entry.crc32 = read32(record + 16);
    entry.compressed_size = read32(record + 20);
    entry.uncompressed_size = read32(record + 24);
    entry.name.assign(reinterpret_cast<const char*>(record + CENTRAL_FIXED_SIZE),
                      name_length < ZIP_NAME_LIMIT ? name_length : ZIP_NAME_LIMIT);
    entry.name.resize(std::strlen(entry.name.c_str()));  // a NUL inside ends the name
    uint64_t local = read32(record + 42);
    // The local header has its own name and extra lengths, which can differ from the central ones,
    // so the data start comes from there: header at 100, name 10, extra 0 gives 140. An entry
    // without a local header in place is left out.
    if (local + LOCAL_FIXED_SIZE <= size && read32(buffer + local) == LOCAL_SIGNATURE) {
      entry.data_offset =
          local + LOCAL_FIXED_SIZE + read16(buffer + local + 26) + read16(buffer + local + 28);
      entries.push_back(std::move(entry));
    }
    // Steps by the recorded name length, even when the stored name was shortened.
    at += CENTRAL_FIXED_SIZE + name_length + extra_length + comment_length;
  }
  return entries;
}

std::optional<std::vector<uint8_t>> extract_zip_entry(const uint8_t* buffer, size_t size,
                                                      const ZipEntry& entry) {
  // Subtracting after the first test avoids a sum that could overflow.
  if (entry.data_offset > size || entry.compressed_size > size - entry.data_offset) return std::nullopt;
  if (entry.uncompressed_size > ZIP_ENTRY_LIMIT) return std::nullopt;
  if (entry.method != 0 && entry.method != 8) return std::nullopt;
  // The copy below reads uncompressed_size bytes from the source, so for stored data the range
  // check above covers it only when both sizes agree.
  if (entry.method == 0 && entry.compressed_size != entry.uncompressed_size) return std::nullopt;
  std::optional<std::vector<uint8_t>> data = allocate(entry.uncompressed_size);
  if (!data) return std::nullopt;
  const uint8_t* source = buffer + entry.data_offset;
  if (entry.method == 0) {
    // An empty vector may have a null data(), which memcpy must not get even for zero bytes.
    if (!data->empty()) std::memcpy(data->data(), source, data->size());
  } else if (inflate_raw(source, entry.compressed_size, data->data(), data->size()) != 0) {
    return std::nullopt;
  }
  if (crc32(data->data(), data->size()) != entry.crc32) return std::nullopt;
  return data;
}

namespace {

// The bytes still allowed for the archive being extracted.
struct UnpackBudget {
  uint64_t left;
  uint64_t used = 0;
  // Charges the entry before it is unpacked; false when it does not fit.
  bool take(const ZipEntry& entry) {
    // With 100 left, an entry of 60 leaves 40 and a following one of 50 is refused. The charge
    // stays even if unpacking the entry fails later.
    if (entry.uncompressed_size > left) return false;
    left -= entry.uncompressed_size;
    used += entry.uncompressed_size;
    return true;
  }
};

int extract_zip_within(const uint8_t* buffer, size_t size, UnpackBudget& budget) {
  std::optional<std::vector<ZipEntry>> entries = read_zip_directory(buffer, size);
  if (!entries) return -1;

  const ZipEntry* executable = nullptr;
  for (const ZipEntry& entry : *entries) {
    std::string_view name = entry.name;
    if (iequal(name.substr(last_component_start(name)), "KORVAN.EXE")) {
      executable = &entry;
      break;
    }
  }

  if (executable) {
    // Only files beside the executable count; what is stored is named by the
    // manifest, never by the archive, so no archive path reaches the disk.
    std::string_view prefix =
        std::string_view(executable->name).substr(0, last_component_start(executable->name));
    for (const ZipEntry& entry : *entries) {
      std::string_view name = entry.name;
      // An executable at the top level gives an empty prefix, which every entry matches.
      if (name.size() < prefix.size() || !iequal(name.substr(0, prefix.size()), prefix)) continue;
      std::string_view rest = name.substr(prefix.size());
      if (rest.find('/') != std::string_view::npos) continue;
      int index = manifest_index(rest);
      // A later twin of a stored file would only be discarded: never unpack it.
      if (index < 0 || copy_table()[static_cast<size_t>(index)].present) continue;
      if (!budget.take(entry)) return -1;
      // A damaged entry is skipped without failing the archive, so the 0 below means that the
      // executable's name was found, not that the copy is complete.
      if (std::optional<std::vector<uint8_t>> data = extract_zip_entry(buffer, size, entry)) {
        store_copy_file(rest, std::move(*data));
      }
    }
    return 0;
  }

  // A zip of the installer alone.
  for (const ZipEntry& entry : *entries) {
    std::string_view name = entry.name;
    // Testing the recorded size first means that other programs in the zip cost neither budget nor
    // memory.
    if (name.size() <= 4 || !iequal(name.substr(name.size() - 4), ".exe") ||
        entry.uncompressed_size != INSTALLER_SIZE) {
      continue;
    }
    if (!budget.take(entry)) return -1;
    std::optional<std::vector<uint8_t>> data = extract_zip_entry(buffer, size, entry);
    if (!data || !is_supported_installer(data->data(), data->size())) continue;
    if (extract_installer(data->data(), data->size()) == 0) return 0;
  }
  return -1;
}

}  // namespace

int extract_zip(const uint8_t* buffer, size_t size, uint64_t budget, uint64_t* unpacked) {
  UnpackBudget within{budget};
  int result = extract_zip_within(buffer, size, within);
  // Written on failure as well, with the sizes charged up to that point.
  if (unpacked) *unpacked = within.used;
  return result;
}
