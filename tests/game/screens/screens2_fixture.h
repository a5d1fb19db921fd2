// A small game copy for the high-score screen and the board editor: a clean game
// memory with the strings these screens read, tiny pictures and banks in a temporary
// game folder, a per-user folder, the fixed surfaces and the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/folders.h"
#include "app/game_memory.h"
#include "app/main_loop.h"
#include "frontend/translation.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "tests/game/screens/screen_fixture.h"
#include "tests/support/file_bytes.h"

namespace screens2_test {

namespace fs = std::filesystem;
using screen_test::Bytes;
using screen_test::FrameSpec;
using screen_test::make_bank;
using screen_test::make_picture;
using screen_test::put_i32;
using screen_test::put_string;
using screen_test::write_bytes;

inline Bytes read_bytes(const fs::path& path) { return file_bytes(path); }

inline constexpr int32_t GLYPH_WIDTH = 6;
inline constexpr int32_t GLYPH_HEIGHT = 8;

// Every glyph is 6 x 8 and painted in the colour of its own character, so a pixel
// tells which character was drawn there. The last frame is a filler the glyph lookup
// never uses.
inline Bytes make_font() {
  std::vector<FrameSpec> frames;
  auto add = [&](char c) {
    frames.push_back({GLYPH_WIDTH, GLYPH_HEIGHT, static_cast<uint8_t>(c), static_cast<uint8_t>(c)});
  };
  for (char c = 'A'; c <= 'Z'; ++c) add(c);
  for (char c = 'a'; c <= 'z'; ++c) add(c);
  for (char c = '0'; c <= '9'; ++c) add(c);
  add(':');
  add('_');
  add('!');
  frames.push_back({1, 1, 0, 0});
  return make_bank(frames);
}

// Brick frames 1 ... 60, each 30 x 15 in colour 100 + its number.
inline uint8_t brick_colour(int32_t frame) { return static_cast<uint8_t>(100 + frame); }
inline Bytes make_brick_bank() {
  std::vector<FrameSpec> frames;
  for (int32_t f = 1; f <= 60; ++f) frames.push_back({30, 15, 0, brick_colour(f)});
  return make_bank(frames);
}

inline constexpr uint8_t HALL_COLOUR = 3;      // the high-score picture
inline constexpr uint8_t BACKDROP_COLOUR = 2;  // the editor's picture
using screen_test::START_NS;

class Screens2Test : public ::testing::Test {
 protected:
  fs::path root;
  fs::path game_dir;
  fs::path user_dir;
  fs::path translation_dir;
  Surface* work = nullptr;

  void SetUp() override {
    root = screen_test::fresh_screen_state("krv-screens2");
    game_dir = root / "game";
    user_dir = root / "user";
    translation_dir = root / "tr";
    fs::create_directories(game_dir);
    fs::create_directories(user_dir);
    fs::create_directories(translation_dir);
    set_game_folder(game_dir.c_str());
    set_user_folder(user_dir.c_str());
    set_translation_folder(nullptr);
    translation_load();  // nothing to load: no translation is active

    put_string(READ_MODE_OFFSET, "rb");
    put_string(WRITE_MODE_OFFSET, "wb");
    // High scores.
    put_string(5744, "HALL.PCX");
    put_string(5028, "POINTER.SBK");
    put_string(5732, "GLOSSY.SBK");
    put_string(5700, "SONG.MDS");
    put_string(5792, "A SCORE FOR THE TABLE!");
    put_string(5772, "ENTER YOUR NAME:");
    put_string(5760, "YOUR SCORE:");
    put_string(5816, "_");
    put_string(5820, "tally.dat");
    const char* names[] = {"Aa", "Bb", "Cc", "Dd", "Ee", "Ff", "Gg", "Hh", "Ii", "Jj", "Kk", "Ll", "Mm"};
    const uint32_t offsets[] = {6276, 6236, 6204, 6164, 6124, 6084, 6044, 6012, 5976, 5948, 5908, 5868, 5832};
    for (int i = 0; i < 13; ++i) put_string(offsets[i], names[i]);
    // Board editor.
    put_string(5068, "BACKDROP.PCX");
    put_string(5056, "BRICKS.SBK");
    put_string(5044, "SMALL.SBK");
    put_string(5084, "BOARDS.BDS");
    put_string(5232, "LEFT BUTTON: PUT A BRICK ");
    put_string(5200, "RIGHT BUTTON: EMPTY A CELL   ");
    put_string(5176, "CTRL + BUTTON: PAINT");
    put_string(5148, "L: LOAD SET    S: SAVE SET");
    put_string(5120, "N/P: NEXT/PREVIOUS BOARD  ");
    put_string(5097, "BACKSPACE: CLEAR ALL");  // the line at 5096 starts with its NUL
    set_i32(10748, 1);                         // the window has a back buffer

    write_bytes(game_dir / "HALL.PCX", make_picture(HALL_COLOUR));
    write_bytes(game_dir / "BACKDROP.PCX", make_picture(BACKDROP_COLOUR));
    write_bytes(game_dir / "GLOSSY.SBK", make_font());
    write_bytes(game_dir / "SMALL.SBK", make_font());
    write_bytes(game_dir / "BRICKS.SBK", make_brick_bank());
    std::vector<FrameSpec> pointers;
    for (int f = 1; f <= 7; ++f) pointers.push_back({4, 4, 0, static_cast<uint8_t>(240 + f)});
    write_bytes(game_dir / "POINTER.SBK", make_bank(pointers));

    work = screen_test::make_screen_surfaces();
    vsync_pacing.set(0);
  }

  void TearDown() override {
    set_translation_folder(nullptr);
    translation_load();
    free_sprite_banks();
    destroy_surface(work);
    destroy_surface(picture_surface.get());
    for (void*& slot : pointer_slots) slot = nullptr;
    set_clock_source(nullptr);
    reset_input_script();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Makes the translation active with one text of its own.
  void activate_translation() {
    std::ofstream(translation_dir / "METINLER.TXT") << "menu_cevirmen=X\n";
    set_translation_folder(translation_dir.c_str());
    ASSERT_EQ(translation_load(), 1);
  }

  static uint8_t pixel(const Surface* s, int32_t x, int32_t y) {
    return s->pixels[static_cast<size_t>(y) * static_cast<size_t>(s->pitch) + static_cast<size_t>(x)];
  }
};

}  // namespace screens2_test
