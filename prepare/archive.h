// Reading the two packed forms of the game: a zip archive of the game folder and the
// game's own installer. Everything works on buffers holding the whole file; every
// file found under a manifest name goes into the copy file table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint64_t ZIP_ENTRY_LIMIT = 67108864;  // 64 MiB per extracted entry
// All entries of one archive together: a whole copy is a few MB, so anything near this
// is a bomb of entries that each stay under the per-entry limit.
inline constexpr uint64_t ZIP_TOTAL_LIMIT = 268435456;  // 256 MiB
inline constexpr size_t ZIP_NAME_LIMIT = 259;

struct ZipEntry {
  std::string name;  // at most ZIP_NAME_LIMIT characters
  uint64_t data_offset;
  uint64_t compressed_size;
  uint64_t uncompressed_size;
  uint32_t method;  // 0 stored, 8 deflated
  uint32_t crc32;
};

// The zip/zlib CRC-32.
uint32_t crc32(const uint8_t* bytes, size_t length);
// Raw DEFLATE (no wrapper) into exactly output_length bytes: 0, or -1 when the stream
// is damaged, runs out of input, or yields more or fewer bytes than expected.
int inflate_raw(const uint8_t* input, size_t input_length, uint8_t* output, size_t output_length);

bool is_supported_installer(const uint8_t* buffer, size_t size);
// 0, or -1 at the first row that fails (rows stored before it stay in the table).
int extract_installer(const uint8_t* buffer, size_t size);

std::optional<std::vector<ZipEntry>> read_zip_directory(const uint8_t* buffer, size_t size);
std::optional<std::vector<uint8_t>> extract_zip_entry(const uint8_t* buffer, size_t size,
                                                      const ZipEntry& entry);
// Entries are unpacked only while their recorded sizes fit in `budget` bytes in all; an
// entry that would pass it refuses the whole archive (-1). An entry whose table slot
// is already filled is skipped unread. `unpacked` (may be null) gets the bytes unpacked.
int extract_zip(const uint8_t* buffer, size_t size, uint64_t budget = ZIP_TOTAL_LIMIT,
                uint64_t* unpacked = nullptr);
