// Shared fixture of the asset tests: a clean game memory with the data strings the
// loaders need, and temporary game and per-user folders.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/folders.h"
#include "app/game_memory.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "tests/support/file_bytes.h"

namespace asset_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the closing zero as well, hence the + 1 in both the size asked for and the size copied.
inline void put_string(uint32_t offset, const char* text) {
  std::memcpy(mem_bytes_mut(offset, static_cast<uint32_t>(std::strlen(text) + 1)), text,
              std::strlen(text) + 1);
}

// Little-endian. The cast to unsigned keeps the shifts well defined for negative values: -2 is
// stored as FE FF FF FF.
inline void put_i32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Replaces an existing file. The folder must already exist, and a failed open or write is not
// reported here.
inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const fs::path& path) { return file_bytes(path); }

// One SBK frame record: rows given top to bottom as they are to appear, stored bottom first.
struct FrameSpec {
  int32_t width;
  int32_t height;
  uint8_t code;
  int32_t y_offset;
  Bytes pixels;  // top row first, width x height
};

// A 13-byte header (width, height, code, y offset) comes before the pixels, which must number at
// least width x height.
inline void append_frame(Bytes& out, const FrameSpec& f) {
  put_i32(out, f.width);
  put_i32(out, f.height);
  out.push_back(f.code);
  put_i32(out, f.y_offset);
  // Walks from the last row up, so a 2 x 2 frame given as 1 2 / 3 4 is stored as 3 4 1 2.
  for (int32_t r = f.height - 1; r >= 0; --r)
    out.insert(out.end(), f.pixels.begin() + r * f.width, f.pixels.begin() + (r + 1) * f.width);
}

// The frame count comes first and the records follow without gaps; an empty list gives just four
// zero bytes.
inline Bytes make_bank(const std::vector<FrameSpec>& frames) {
  Bytes out;
  put_i32(out, static_cast<int32_t>(frames.size()));
  for (const FrameSpec& f : frames) append_frame(out, f);
  return out;
}

// A solid frame of one colour.
inline FrameSpec solid(int32_t w, int32_t h, uint8_t code, uint8_t colour, int32_t y_offset = 0) {
  return FrameSpec{w, h, code, y_offset, Bytes(static_cast<size_t>(w * h), colour)};
}

// Game memory, the pointer slots and the folder settings are shared by the whole process, so each
// test starts by resetting them and gets a fresh temporary folder of its own.
class AssetTest : public ::testing::Test {
 protected:
  fs::path root;
  fs::path game_dir;
  fs::path user_dir;

  void SetUp() override {
    // Banks are freed before the memory and the slots are cleared, while what an earlier test left
    // there is still intact.
    free_sprite_banks();
    std::memset(game_memory, 0, GAME_MEMORY_SIZE);
    for (void*& slot : pointer_slots) slot = nullptr;
    // The clearing above wiped the file mode strings too, so they have to be put back after it.
    put_string(READ_MODE_OFFSET, "rb");
    put_string(WRITE_MODE_OFFSET, "wb");
    std::string pattern = (fs::temp_directory_path() / "krv-assets-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards. On
    // failure the assertion leaves SetUp with root still empty.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    game_dir = root / "game";
    user_dir = root / "user";
    fs::create_directories(game_dir);
    fs::create_directories(user_dir);
    set_game_folder(game_dir.string().c_str());
    set_translation_folder("");
    set_user_folder(user_dir.string().c_str());
  }

  void TearDown() override {
    free_sprite_banks();
    release_user_folder();
    std::error_code ignored;
    // The error_code overload reports a failed removal through ignored instead of throwing out of
    // the teardown.
    fs::remove_all(root, ignored);
  }

  void game_file(const std::string& name, const Bytes& bytes) { write_file(game_dir / name, bytes); }
  void user_file(const std::string& name, const Bytes& bytes) { write_file(user_dir / name, bytes); }
};

}  // namespace asset_test
