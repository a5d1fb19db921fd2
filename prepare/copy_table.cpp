/*
 * Keeps the gathered files in one table for the whole program, with each slot at the position of
 * its name in the manifest. Names match without regard to ASCII case, and a filled slot keeps its
 * first file until the table is released.
 */
#include "prepare/copy_table.h"

#include <cstdio>

namespace {

std::array<CopyFile, MANIFEST_COUNT> make_table() {
  std::array<CopyFile, MANIFEST_COUNT> table{};
  for (int i = 0; i < MANIFEST_COUNT; ++i) {
    // The precision bounds the copy because a string_view need not end in NUL.
    std::snprintf(table[i].name, sizeof table[i].name, "%.*s", static_cast<int>(MANIFEST_NAMES[i].size()),
                  MANIFEST_NAMES[i].data());
  }
  return table;
}

std::array<CopyFile, MANIFEST_COUNT> g_table = make_table();

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

int manifest_index(std::string_view name) {
  for (int i = 0; i < MANIFEST_COUNT; ++i) {
    if (iequal(name, MANIFEST_NAMES[i])) return i;
  }
  return -1;
}

bool store_copy_file(std::string_view name, std::vector<uint8_t>&& data) {
  int index = manifest_index(name);
  if (index < 0 || g_table[index].present) {
    // Frees the refused bytes at once, so the caller's vector ends up empty here too.
    std::vector<uint8_t>().swap(data);
    return false;
  }
  g_table[index].data = std::move(data);
  g_table[index].present = true;
  return true;
}

void release_copy_table() {
  for (CopyFile& file : g_table) {
    // Unlike clear(), the swap gives the memory back; the name stays for the next copy.
    std::vector<uint8_t>().swap(file.data);
    file.present = false;
  }
}

const std::array<CopyFile, MANIFEST_COUNT>& copy_table() { return g_table; }
