// A small game copy for the screen and mode-machine tests: a clean game memory with
// the data strings and constants the screens read, tiny pictures and sprite banks in
// a temporary game folder, the fixed surfaces, and the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/folders.h"
#include "app/game_memory.h"
#include "app/main_loop.h"
#include "frontend/flags.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace screen_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline void put_string(uint32_t offset, const std::string& text) {
  std::memcpy(mem_bytes_mut(offset, static_cast<uint32_t>(text.size() + 1)), text.c_str(), text.size() + 1);
}

inline void put_i32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 640 x 480 picture, every pixel colour `colour`, palette entry i = (i, i, i).
inline Bytes make_picture(uint8_t colour) {
  Bytes out(128, 0);
  out[0] = 10;
  out[2] = 1;
  out[3] = 8;
  out[8] = static_cast<uint8_t>(639 & 0xFF);
  out[9] = static_cast<uint8_t>(639 >> 8);
  out[10] = static_cast<uint8_t>(479 & 0xFF);
  out[11] = static_cast<uint8_t>(479 >> 8);
  for (int n = 640 * 480; n > 0;) {
    const int run = n < 63 ? n : 63;
    out.push_back(static_cast<uint8_t>(192 + run));
    out.push_back(colour);
    n -= run;
  }
  out.push_back(12);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
  return out;
}

struct FrameSpec {
  int32_t width;
  int32_t height;
  uint8_t code;
  uint8_t colour;
};

// Solid frames; the bank file stores rows bottom first, which solid frames do not mind.
inline Bytes make_bank(const std::vector<FrameSpec>& frames) {
  Bytes out;
  put_i32(out, static_cast<int32_t>(frames.size()));
  for (const FrameSpec& f : frames) {
    put_i32(out, f.width);
    put_i32(out, f.height);
    out.push_back(f.code);
    put_i32(out, 0);
    out.insert(out.end(), static_cast<size_t>(f.width * f.height), f.colour);
  }
  return out;
}

// A font whose glyph for every capital letter and digit is w x 8 in colour 7; the
// last frame is a filler, as the glyph lookup never uses it.
inline Bytes make_font(int32_t w) {
  std::vector<FrameSpec> frames;
  for (char c = 'A'; c <= 'Z'; ++c) frames.push_back({w, 8, static_cast<uint8_t>(c), 7});
  for (char c = '0'; c <= '9'; ++c) frames.push_back({w, 8, static_cast<uint8_t>(c), 7});
  frames.push_back({w, 8, ':', 7});
  frames.push_back({1, 1, 0, 0});
  return make_bank(frames);
}

inline constexpr uint64_t START_NS = 1000000000ull;  // the virtual clock starts at 1 s

// A clean game memory, no banks or surfaces, the virtual clock at START_NS, no script;
// returns a new temporary folder named after `tag`.
inline fs::path fresh_screen_state(const char* tag) {
  free_sprite_banks();
  std::memset(game_memory, 0, GAME_MEMORY_SIZE);
  for (void*& slot : pointer_slots) slot = nullptr;
  use_virtual_clock(START_NS);
  unsetenv("KRV_GIRDI");
  unsetenv("KRV_SURE");
  reset_input_script();
  std::string pattern = (fs::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return fs::path(mkdtemp(buffer.data()));
}

// The primary surface with its back buffer, the work and picture surfaces, drawing to
// the primary; returns the work surface.
inline Surface* make_screen_surfaces() {
  Surface* primary = create_primary_surface();
  primary_surface_slot.set(primary);
  back_buffer_slot.set(back_buffer());
  Surface* work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  work_surface_slot.set(work);
  picture_surface.set(create_surface(SCREEN_WIDTH, SCREEN_HEIGHT));
  draw_target_slot.set(primary);
  last_frame_ms.set(game_clock_ms());
  return work;
}

class ScreenTest : public ::testing::Test {
 protected:
  fs::path root;
  fs::path game_dir;
  fs::path user_dir;
  Surface* work = nullptr;

  void SetUp() override {
    root = fresh_screen_state("krv-screens");
    game_dir = root / "game";
    user_dir = root / "user";
    fs::create_directories(game_dir);
    fs::create_directories(user_dir);
    set_game_folder(game_dir.c_str());
    set_user_folder(user_dir.c_str());
    set_translation_folder(nullptr);

    put_string(READ_MODE_OFFSET, "rb");
    put_string(WRITE_MODE_OFFSET, "wb");
    // Title.
    put_string(10464, "TITLE.PCX");
    put_string(5028, "DOTS.SBK");
    put_string(5624, "BIG.SBK");
    put_string(5044, "SMALL.SBK");
    put_string(5672, "TITLE.MDS");
    put_string(10728, "SCORE ");
    put_string(10700, "PRESS A KEY");
    put_string(10636, "LINE ONE");
    put_string(10524, "LINE TWO");
    put_string(10500, "CENTRE ONE");
    put_string(10480, "CENTRE TWO");
    // Credits.
    put_string(10116, "CRED.PCX");
    put_string(10104, "LINES.SBK");
    put_string(10092, "SCROLL.SBK");
    put_string(10080, "LOOP.WAV");
    put_string(10292, "CODING:");  // labels and names exactly their default lengths
    put_string(10264, "GRAFIK:");
    put_string(10272, "ABCDEFGHIJKLMNOP");
    put_string(10248, "ABCDEFGHIJKLMN");
    put_string(SCROLL_TEXT_OFFSET_FOR_TESTS, "A BC");
    put_string(5084, "BOARDS.BDS");
    put_string(5820, "TALLY.DAT");
    set_i32(10072, 16);  // bar count
    set_f64(584, 0.01);  // banner amplitude
    set_f64(576, 0.02);  // wave amplitude
    set_f64(608, 1.0 / 1024);
    for (int i = 0; i < 66; ++i) set_i32(9808 + 4 * static_cast<uint32_t>(i), i);
    set_i32(10748, 1);  // the window has a back buffer
    set_f64(592, std::acos(-1.0) / 180.0);
    set_f64(600, 1024.0);
    build_trig_tables();

    write_bytes(game_dir / "TITLE.PCX", make_picture(3));
    write_bytes(game_dir / "CRED.PCX", make_picture(4));
    write_bytes(game_dir / "DOTS.SBK", make_bank({{3, 3, 0, 9}, {1, 1, 0, 0}}));
    write_bytes(game_dir / "BIG.SBK", make_font(10));
    write_bytes(game_dir / "SMALL.SBK", make_font(6));
    write_bytes(game_dir / "LINES.SBK", make_font(8));
    write_bytes(game_dir / "SCROLL.SBK", make_font(12));

    work = make_screen_surfaces();
  }

  void TearDown() override {
    flag_markers_clear();
    flag_overlay_step(0);
    free_sprite_banks();
    destroy_surface(work);
    destroy_surface(picture_surface.get());
    for (void*& slot : pointer_slots) slot = nullptr;
    set_clock_source(nullptr);
    unsetenv("KRV_GIRDI");
    reset_input_script();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static constexpr uint32_t SCROLL_TEXT_OFFSET_FOR_TESTS = 6320;

  uint64_t now_ms() const { return ticks_ms(); }
};

}  // namespace screen_test
