// The installer: extraction over any buffer stores only files that inflate to their
// row's size and CRC, and succeeds only when every extracted row did.
#include <cstring>

#include "fuzz/support.h"
#include "prepare/archive.h"
#include "prepare/copy_table.h"
#include "prepare/installer_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  release_copy_table();
  const bool supported = is_supported_installer(data, size);
  FUZZ_CHECK(!supported || size == INSTALLER_SIZE);
  const int extracted = extract_installer(data, size);
  FUZZ_CHECK(extracted == 0 || extracted == -1);
  if (supported) FUZZ_CHECK(extracted == 0);

  int stored = 0;
  for (const CopyFile& file : copy_table()) stored += file.present ? 1 : 0;
  int rows = 0;
  for (const InstallerRow& row : INSTALLER_TABLE) {
    const int index = manifest_index(row.name);
    if (index < 0) continue;
    ++rows;
    const CopyFile& file = copy_table()[static_cast<size_t>(index)];
    if (extracted == 0) FUZZ_CHECK(file.present);
    if (!file.present) continue;
    FUZZ_CHECK(file.data.size() == row.size);
    FUZZ_CHECK(crc32(file.data.data(), file.data.size()) == row.crc32);
  }
  FUZZ_CHECK(stored <= rows);
  release_copy_table();
  for (const CopyFile& file : copy_table()) FUZZ_CHECK(!file.present && file.data.empty());
  return 0;
}
