// Copy identification: from one path the player chose (a game folder, a zip of it,
// the installer, or KORVAN.EXE itself) gather every data file of a supported copy
// into the copy file table and say in one line what was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// 0 when a complete supported copy is in the table, -1 otherwise; `message` gets one
// line either way (the description "Korvan 1.09" or the reason).
int identify_copy(const char* path, char* message, size_t capacity);

// The whole regular file at `path`, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> load_whole_file(const char* path);
