// std::filesystem paths from and to the program's UTF-8 strings. On Linux the bytes are
// the path either way; MinGW's library would read a plain narrow string in another
// encoding than the UTF-8 the program holds (and Windows's wide calls receive).
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_string(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
