// The installer korvan19.exe: a stub executable, then one raw DEFLATE stream per
// file at ascending offsets, and the table that says where each stream starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/standin_pack/pack_io.h"

inline constexpr uint32_t INSTALLER_FILE_SIZE = 840345;
inline constexpr int INSTALLER_FILE_COUNT = 49;

struct PackFile {
  std::string name;
  Bytes data;
};

struct StreamRow {
  std::string name;
  uint32_t offset;
  uint32_t size;
  uint32_t crc32;
};

// The files in installer order (TALLY.DAT first, UNINST.EXE last). Nothing when
// their streams do not fit the fixed size (the figures are printed).
std::optional<Bytes> build_installer(const std::vector<PackFile>& files);

// Finds, by decoding, where each of `files` lies in `installer`: every offset is
// tried in ascending order and a stream counts when it decodes completely to one of
// the files not found yet. Nothing unless every file was found exactly once.
std::optional<std::vector<StreamRow>> find_installer_streams(const Bytes& installer,
                                                             const std::vector<PackFile>& files);

// The generated C++ of the installer table and the installer digest.
std::string installer_table_cpp(const std::vector<StreamRow>& rows, const std::string& digest);
