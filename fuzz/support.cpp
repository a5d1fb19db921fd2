/*
 * Gives fuzz harnesses a place for their files and a way to carve parameters out of an input. The
 * scratch folder is made on first use and shared through g_scratch; an empty g_scratch means it
 * does not exist yet. fail() never returns, so code after a failed test can rely on the condition
 * having held.
 */
#include "fuzz/support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/executable.h"
#include "app/folders.h"

namespace fuzz {

namespace {

std::string g_scratch;

void remove_scratch() {
  std::error_code ignored;
  // The error_code form reports file-system errors without throwing; an exception leaving an exit
  // handler would end in std::terminate.
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz: broken promise at %s:%d: %s\n", file, line, what);
  // The trap skips normal exit, so neither stdio buffers nor exit handlers such as
  // remove_scratch() are run after it.
  std::fflush(stderr);
  __builtin_trap();
}

const std::string& scratch() {
  if (g_scratch.empty()) {
    // mkdtemp replaces the X characters in place, so it needs a writable string; g_scratch is set
    // only once the folder exists.
    std::string pattern = (std::filesystem::temp_directory_path() / "krv-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", __FILE__, __LINE__);
    g_scratch = pattern;
    std::atexit(remove_scratch);
  }
  return g_scratch;
}

std::string scratch_path(const std::string& name, bool make_folder) {
  std::string path = scratch() + "/" + name;
  if (make_folder) std::filesystem::create_directories(path);
  return path;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot create a scratch file", __FILE__, __LINE__);
  // An empty input skips fwrite, so data may be null when size is 0.
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose comes first in the test so that the file is closed even after a short write, and
  // because buffered bytes may fail only at that point.
  if (std::fclose(file) != 0 || !ok) fail("cannot write a scratch file", __FILE__, __LINE__);
}

// A file that cannot be opened gives the same empty result as an empty one; file_exists() tells
// them apart.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

std::string standin(const std::string& relative) { return std::string(KRV_STANDIN_DIR) + "/" + relative; }

void load_standin_memory() {
  // Static strings keep the pointers passed below valid after this function returns, and repeated
  // calls reuse the same paths.
  static const std::string game = standin("game");
  static const std::string exe = standin("game/KORVAN.EXE");
  static const std::string user = scratch_path("user", true);
  set_game_folder(game.c_str());
  set_translation_folder(nullptr);
  set_user_folder(user.c_str());
  if (load_game_executable(exe.c_str()) != 0) fail(load_error_text(), __FILE__, __LINE__);
}

uint32_t take_u32(const uint8_t*& data, size_t& size) {
  uint32_t value = 0;
  // With the two bytes 01 02 left, value becomes 0x0201, and data and size both move by two.
  for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= uint32_t{*data} << (8 * i);
  return value;
}

uint8_t take_u8(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace fuzz
