// Copy identification over a zip: a one-line answer every time, success only with a
// recognised executable and every required file, and every file taken from the
// archive whole and with its recorded CRC.
#include <zlib.h>

#include <cstring>
#include <string>

#include "app/executable.h"
#include "fuzz/support.h"
#include "prepare/archive.h"
#include "prepare/copy_identify.h"
#include "prepare/copy_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_path("copy.zip");
  fuzz::write_file(path, data, size);

  // The directory reader on its own: names within the limit and without a NUL; an
  // entry it extracts is whole and carries its CRC.
  if (std::optional<std::vector<ZipEntry>> entries = read_zip_directory(data, size)) {
    int tried = 0;
    for (const ZipEntry& entry : *entries) {
      FUZZ_CHECK(entry.name.size() <= ZIP_NAME_LIMIT && entry.name.find('\0') == std::string::npos);
      if (++tried > 64) break;
      if (std::optional<std::vector<uint8_t>> bytes = extract_zip_entry(data, size, entry)) {
        FUZZ_CHECK(bytes->size() == entry.uncompressed_size);
        FUZZ_CHECK(::crc32_z(0, bytes->data(), bytes->size()) == entry.crc32);
      }
    }
  }

  char message[256];
  std::memset(message, 'X', sizeof message);
  const int found = identify_copy(path.c_str(), message, sizeof message);
  FUZZ_CHECK(found == 0 || found == -1);
  FUZZ_CHECK(std::memchr(message, '\0', sizeof message) != nullptr && message[0] != '\0');
  FUZZ_CHECK(std::strchr(message, '\n') == nullptr);
  const std::array<CopyFile, MANIFEST_COUNT>& table = copy_table();
  if (found == 0) {
    const char* release = identify_executable(table[0].data.data(), table[0].data.size());
    FUZZ_CHECK(release != nullptr && std::string(message) == std::string("Korvan ") + release);
    for (int i = 0; i < MANIFEST_REQUIRED; ++i) FUZZ_CHECK(table[static_cast<size_t>(i)].present);
  }
  for (const CopyFile& file : table) FUZZ_CHECK(file.present || file.data.empty());
  release_copy_table();
  return 0;
}
