// A small play set-up for the brick-field and item tests: a clean game memory with the
// data-image constants play reads, a tiny play bank whose frame j is one solid colour
// j, a bolt bank, the fixed surfaces and the virtual clock.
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
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/paddle_balls.h"
#include "game/particles.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace bricks_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Appends the value in little-endian order. The cast to unsigned comes before the shift so that
// negative values give plain two's complement bytes: -2 becomes FE FF FF FF.
inline void put_i32(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct FrameSize {
  int32_t width;
  int32_t height;
};

// Frame sizes of the test's play bank; every frame j is filled with colour j.
inline FrameSize play_frame_size(int32_t j) {
  // Frames are numbered from 1. Numbers that match no range, such as 54 or 144 to 166, fall
  // through to the brick size.
  if (j == 1) return {8, 8};                 // plain ball
  if (j == 32) return {4, 10};               // laser shot
  if (j >= 35 && j <= 53) return {20, 10};   // items
  if (j == 55 || j == 61) return {8, 8};     // other balls
  if (j >= 64 && j <= 143) return {60, 10};  // paddle frames (68: one size step)
  return {30, 15};                           // bricks, flashes, explosions
}

inline constexpr int32_t PLAY_FRAMES = 166;
inline constexpr int32_t PADDLE_STEP = 60;
// Lies above PLAY_FRAMES, so bare background cannot be mistaken for a play frame, whose colours
// run from 1 to 166.
inline constexpr uint8_t PICTURE_COLOUR = 200;
inline constexpr uint8_t BOLT_COLOUR = 77;
inline constexpr int32_t BOLT_W = 40;
inline constexpr int32_t BOLT_H = 100;

// Writes the frame count, then for each frame its width, height, a zero byte, a zero 32-bit value
// and width * height bytes of one colour. The 40 x 100 bolt alone gives 4 + 13 + 4000 = 4017
// bytes.
inline Bytes make_bank(const std::vector<std::pair<FrameSize, uint8_t>>& frames) {
  Bytes out;
  put_i32(out, static_cast<int32_t>(frames.size()));
  for (const auto& [size, colour] : frames) {
    put_i32(out, size.width);
    put_i32(out, size.height);
    out.push_back(0);
    put_i32(out, 0);
    out.insert(out.end(), static_cast<size_t>(size.width * size.height), colour);
  }
  return out;
}

// Most play state is global, so SetUp rebuilds all that is listed here before each test, and a
// test changes just the values it is about.
class PlayFieldTest : public ::testing::Test {
 protected:
  fs::path root;
  Surface* work = nullptr;
  Surface* screen = nullptr;
  Surface* picture = nullptr;

  void SetUp() override {
    // Old banks are released while the game memory and the pointer slots still have their
    // contents; the two lines after this wipe both.
    free_sprite_banks();
    std::memset(game_memory, 0, GAME_MEMORY_SIZE);
    for (void*& slot : pointer_slots) slot = nullptr;
    // A fixed start time makes deadlines repeatable; time passes when a test advances the clock.
    use_virtual_clock(1000000000ull);

    std::string pattern = (fs::temp_directory_path() / "krv-bricks-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminator,
    // which the copied range lacks.
    buffer.push_back('\0');
    root = fs::path(mkdtemp(buffer.data()));
    set_game_folder(root.c_str());
    set_user_folder(root.c_str());
    set_translation_folder(nullptr);
    // Three bytes, so that the terminator after "rb" is stored too.
    std::memcpy(mem_bytes_mut(READ_MODE_OFFSET, 3), "rb", 3);

    std::vector<std::pair<FrameSize, uint8_t>> frames;
    for (int32_t j = 1; j <= PLAY_FRAMES; ++j)
      frames.push_back({play_frame_size(j), static_cast<uint8_t>(j)});
    write_bytes(root / "PLAY.SBK", make_bank(frames));
    write_bytes(root / "BOLT.SBK", make_bank({{{BOLT_W, BOLT_H}, BOLT_COLOUR}}));
    load_sprite_bank(2, "BOLT.SBK");
    load_sprite_bank(0, "PLAY.SBK");
    // Bank 0 stays selected; tests of the bolt, which lives in bank 2, check that the selection is
    // back at 0 afterwards.
    select_bank(0);

    // Data-image constants, as the stand-in holds them.
    set_f64(416, 0.003125);
    set_f64(424, 1.0);
    set_f64(4200, 2000.0);
    set_f64(432, 1.0);
    set_f64(448, 0.4);
    set_f64(456, -0.3);
    set_f64(464, -0.7);
    const double thresholds[7] = {0.1, 0.22, 0.36, 0.5, 0.64, 0.78, 0.9};
    for (uint32_t i = 0; i < 7; ++i) set_f64(472 + 8 * i, thresholds[i]);
    set_f64(528, 1.0);
    set_f64(552, -0.35);
    set_f64(560, 0.35);
    // acos(-1) is pi, so this is the factor from degrees to radians, about 0.01745.
    set_f64(592, std::acos(-1.0) / 180.0);
    set_f64(600, 1024.0);
    set_f64(608, 1.0 / 1024);
    set_f64(616, 1.0 / 1024);
    build_trig_tables();

    work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    screen = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    picture = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    std::memset(picture->pixels, PICTURE_COLOUR, static_cast<size_t>(picture->pitch * picture->height));
    // The work surface is draw target and restore source at once, while the screen is the separate
    // draw surface. Tests tell by the surface they read where something was drawn.
    work_surface_slot.set(work);
    picture_surface.set(picture);
    set_restore_source(work);
    set_draw_surface(screen);
    set_draw_target(work);
    clear_refresh_lists();

    game_mode.set(MODE_PLAY);
    paddle_width.set(PADDLE_STEP);
    paddle_y.set(450);
    paddle_x.set(320);
    paddle_drawn_x.set(320);
    paddle_drawn_y.set(450);
    mouse_x_word().set(320);
    // A fixed seed makes random draws repeatable. Tests that depend on particular draws seed again
    // themselves.
    seed_rand(1);
  }

  void TearDown() override {
    // Lists, banks and surfaces go before the slots are cleared.
    free_play_lists();
    free_sprite_banks();
    destroy_surface(work);
    destroy_surface(screen);
    destroy_surface(picture);
    for (void*& slot : pointer_slots) slot = nullptr;
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot break the test
    // run.
    fs::remove_all(root, ignored);
  }

  // The host's pointer word (its owner is the main loop).
  static I32Field mouse_x_word() { return I32Field{129392}; }

  // Cells are stored row by row, 20 to a row: (5, 1) is index 25. This writes the grid alone; it
  // neither draws the cell nor changes bricks_left, so tests set that count when it matters.
  static void put(int32_t col, int32_t row, uint8_t code) {
    brick_grid.set(static_cast<uint32_t>(col + 20 * row), code);
  }
  static uint8_t at(int32_t col, int32_t row) {
    return brick_grid.get(static_cast<uint32_t>(col + 20 * row));
  }
  static uint8_t pixel(const Surface* s, int32_t x, int32_t y) { return s->pixels[y * s->pitch + x]; }
  // The colour in the middle of a cell.
  uint8_t cell_pixel(const Surface* s, int32_t col, int32_t row) const {
    // Cells are 30 x 15 and the field starts at (20, 50). Cell (4, 7) is read at x 20 + 120 + 15 =
    // 155, y 50 + 105 + 7 = 162.
    return pixel(s, 20 + 30 * col + 15, 50 + 15 * row + 7);
  }

  template <typename T>
  static std::vector<T*> items_of(const PlayList<T>& list) {
    // Collects the node pointers in list order. The nodes still belong to the list, so the result
    // is stale once the list is cleared or a node removed.
    std::vector<T*> out;
    for (T* n = list.head().get(); n != nullptr; n = n->next) out.push_back(n);
    return out;
  }

  static Ball* add_ball(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t frame, int32_t speed,
                        int32_t held) {
    // The ball is appended to the shared list and counted in the same call, so that ball_count
    // keeps step with the list. The list owns it.
    Ball* b = list_append(ball_list);
    b->x = x;
    b->y = y;
    b->dx = dx;
    b->dy = dy;
    b->frame = frame;
    b->speed = speed;
    b->held = held;
    b->angle = 60;
    ball_count.set(ball_count.get() + 1);
    return b;
  }
};

}  // namespace bricks_test
