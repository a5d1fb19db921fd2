// A whole file in one read. Through stream iterators a file is copied a character at a
// time, which unoptimised test code makes many times slower than the test itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  const std::string text = file_text(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}
