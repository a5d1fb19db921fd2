// Play on the stand-in copy: its data image in game memory, its play sprite bank as
// bank 0, the fixed surfaces and the virtual clock. No audio device is opened, so
// effects are silent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "app/main_loop.h"
#include "audio/game_sound.h"
#include "game/assets/board_set.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace play_test {

namespace fs = std::filesystem;

inline fs::path standin_game() { return fs::path(KRV_STANDIN_DIR) / "game"; }

class PlayTest : public ::testing::Test {
 protected:
  Surface* work = nullptr;
  Surface* picture = nullptr;

  void SetUp() override {
    free_play_lists();
    free_sprite_banks();
    std::memset(game_memory, 0, GAME_MEMORY_SIZE);
    for (void*& slot : pointer_slots) slot = nullptr;
    use_virtual_clock(1000000000ull);
    const fs::path game = standin_game();
    ASSERT_TRUE(fs::exists(game / "KORVAN.EXE"));
    set_game_folder(game.c_str());
    set_translation_folder(nullptr);
    ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
    build_trig_tables();
    seed_rand(1);
    primary_surface_slot.set(create_primary_surface());
    back_buffer_slot.set(back_buffer());
    work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    work_surface_slot.set(work);
    picture = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    picture_surface.set(picture);
    draw_target_slot.set(work);
    last_frame_ms.set(game_clock_ms());
    load_sprite_bank(0, mem_string(PLAY_BANK_NAME));
    select_bank(0);
    set_restore_source(work);
    set_draw_surface(back_buffer_slot.get());
    clear_refresh_lists();
    game_mode.set(MODE_PLAY);
  }

  void TearDown() override {
    free_play_lists();
    sound_free_all();
    free_sprite_banks();
    destroy_surface(work);
    destroy_surface(picture);
    for (void*& slot : pointer_slots) slot = nullptr;
    set_clock_source(nullptr);
  }

  // The state of a serve as the play frame sees it: the paddle of frame 68 centred at
  // x, its drawn position the same.
  void place_paddle(int32_t x) {
    paddle_width.set(frame_width(PADDLE_STEP_FRAME));
    paddle_x.set(x);
    paddle_y.set(PADDLE_TOP);
    paddle_drawn_x.set(x);
    paddle_drawn_y.set(PADDLE_TOP);
    mouse_x.set(x);
  }

  // A free ball with the given state (frame 1, speed 5) appended to the ball list.
  Ball* add_ball(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    Ball* b = list_append(ball_list);
    b->x = x;
    b->y = y;
    b->dx = dx;
    b->dy = dy;
    b->frame = BALL_FRAME_PLAIN;
    b->speed = BALL_SPEED_START;
    ball_count.set(ball_count.get() + 1);
    return b;
  }

  static void empty_grid() {
    for (uint32_t i = 0; i < BOARD_SIZE; ++i) brick_grid.set(i, 0);
  }

  int32_t ball_w() const { return frame_width(BALL_FRAME_PLAIN); }
  int32_t ball_h() const { return frame_height(BALL_FRAME_PLAIN); }
};

}  // namespace play_test
