/*
 * Builds a complete zip archive in memory from a list of files placed under one folder. It first
 * prepares all entries, then writes each local header with its payload while noting its offset,
 * and last writes the central directory, which repeats the headers with those offsets, and the end
 * record. Offsets, sizes and counts use the plain 32-bit and 16-bit fields, so an archive must
 * stay within them.
 */
#include "tools/standin_pack/zip_writer.h"

#include <strings.h>

namespace {

// 20 November 1998, 12:00:00, in MS-DOS form.
constexpr uint32_t ZIP_DOS_TIME = (12 << 11);
// 18 years, month 11 and day 20 pack to 0x2574.
constexpr uint32_t ZIP_DOS_DATE = ((1998 - 1980) << 9) | (11 << 5) | 20;
constexpr uint32_t ZIP_VERSION = 20;
constexpr uint32_t METHOD_STORED = 0;
constexpr uint32_t METHOD_DEFLATED = 8;

bool is_picture(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".PCX") == 0;
}

struct Entry {
  std::string name;
  uint32_t method;
  uint32_t crc;
  // Size and checksum describe the unpacked bytes; the packed size comes from payload.
  uint32_t size;
  Bytes payload;
  uint32_t local_offset;
  uint32_t external_attributes;
};

// Both header kinds hold this run of fields in the same order, so sharing it keeps them in
// agreement.
void put_header_fields(Bytes& out, const Entry& entry) {
  put_u16(out, 0);  // flags
  put_u16(out, entry.method);
  put_u16(out, ZIP_DOS_TIME);
  put_u16(out, ZIP_DOS_DATE);
  put_u32(out, entry.crc);
  put_u32(out, static_cast<uint32_t>(entry.payload.size()));
  put_u32(out, entry.size);
  put_u16(out, static_cast<uint32_t>(entry.name.size()));
  put_u16(out, 0);  // extra field
}

}  // namespace

Bytes build_zip(const std::string& folder_name, const std::vector<PackFile>& files) {
  std::vector<Entry> entries;
  // MS-DOS attributes: directory, archive.
  entries.push_back({folder_name + "/", METHOD_STORED, 0, 0, {}, 0, 0x10});
  for (const PackFile& file : files) {
    Entry entry{folder_name + "/" + file.name,
                METHOD_STORED,
                crc32_of(file.data.data(), file.data.size()),
                static_cast<uint32_t>(file.data.size()),
                file.data,
                0,
                0x20};
    if (!is_picture(file.name)) {
      Bytes packed = deflate_raw(file.data.data(), file.data.size());
      // A tie stays stored, and so does an empty file, as nothing is smaller than 0 bytes.
      if (packed.size() < file.data.size()) {
        entry.method = METHOD_DEFLATED;
        entry.payload = std::move(packed);
      }
    }
    entries.push_back(std::move(entry));
  }

  Bytes out;
  for (Entry& entry : entries) {
    entry.local_offset = static_cast<uint32_t>(out.size());
    put_u32(out, 0x04034B50);
    put_u16(out, ZIP_VERSION);
    put_header_fields(out, entry);
    put_text(out, entry.name);
    out.insert(out.end(), entry.payload.begin(), entry.payload.end());
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  for (const Entry& entry : entries) {
    put_u32(out, 0x02014B50);
    put_u16(out, ZIP_VERSION);  // made by: MS-DOS
    put_u16(out, ZIP_VERSION);
    put_header_fields(out, entry);
    put_u16(out, 0);  // comment
    put_u16(out, 0);  // disk
    put_u16(out, 0);  // internal attributes
    put_u32(out, entry.external_attributes);
    put_u32(out, entry.local_offset);
    put_text(out, entry.name);
  }
  // Measured before the end record is appended, so it covers the directory alone.
  uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_offset;
  put_u32(out, 0x06054B50);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, static_cast<uint32_t>(entries.size()));
  put_u16(out, static_cast<uint32_t>(entries.size()));
  put_u32(out, directory_size);
  put_u32(out, directory_offset);
  put_u16(out, 0);
  return out;
}
