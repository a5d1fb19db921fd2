// The copy file table: every data file of a chosen copy, gathered into memory and
// indexed by the manifest, until the launcher writes it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "prepare/manifest.h"

struct CopyFile {
  char name[16];  // as the manifest writes it, not as it was found
  std::vector<uint8_t> data;
  bool present;  // a zero-length file still counts as present
};

// 0-47, or -1 when the name is not in the manifest (case ignored).
int manifest_index(std::string_view name);
// Takes the buffer for the entry of `name`; drops it when the name is not in the
// manifest or the entry is already filled. true when it was stored.
bool store_copy_file(std::string_view name, std::vector<uint8_t>&& data);
void release_copy_table();
const std::array<CopyFile, MANIFEST_COUNT>& copy_table();
