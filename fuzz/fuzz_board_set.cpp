// Board sets: any file loads into the set image as far as it goes, each board is
// drawn and played over (serve, launch, a stretch of play frames), and the set
// written back reads back byte for byte.
#include <cstring>
#include <filesystem>
#include <string>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "app/main_loop.h"
#include "audio/game_sound.h"
#include "fuzz/support.h"
#include "game/assets/board_set.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/bricks.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "game/random.h"
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

constexpr int PLAY_FRAMES = 30;

struct Surfaces {
  Surface* work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  Surface* picture = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
};

// The stand-in game folder, except that the two full-screen pictures play draws
// behind the board are one pixel each: decoding them dominated every input.
const std::string& game_folder_copy() {
  static const std::string folder = [] {
    const std::string copy = fuzz::scratch_path("game", true);
    const std::string small[] = {mem_string(PLAY_PICTURE_NAME), mem_string(BOLT_PICTURE_NAME)};
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(fuzz::standin("game"))) {
      const std::string name = entry.path().filename().string();
      if (name != small[0] && name != small[1])
        std::filesystem::create_symlink(entry.path(), copy + "/" + name);
    }
    fuzz::Bytes picture(128, 0);
    picture[0] = 10;
    picture.push_back(7);  // the one pixel, then the palette after its marker
    picture.push_back(12);
    for (int i = 0; i < 768; ++i) picture.push_back(static_cast<uint8_t>(i));
    for (const std::string& name : small) fuzz::write_file(copy + "/" + name, picture.data(), picture.size());
    return copy;
  }();
  return folder;
}

// The play set-up of a fresh game on the stand-in copy.
void enter_play(const Surfaces& s) {
  fuzz::load_standin_memory();
  set_game_folder(game_folder_copy().c_str());
  use_virtual_clock(1000000000ull);
  build_trig_tables();
  seed_rand(1);
  primary_surface_slot.set(create_primary_surface());
  back_buffer_slot.set(back_buffer());
  work_surface_slot.set(s.work);
  picture_surface.set(s.picture);
  draw_target_slot.set(s.work);
  last_frame_ms.set(game_clock_ms());
  game_mode.set(MODE_PLAY);
  next_mode.set(MODE_PLAY);
  mouse_x.set(320);
  mouse_y.set(240);
  play_enter();
}

void leave_play() {
  free_play_lists();
  sound_free_all();
  free_sprite_banks();
  set_clock_source(nullptr);
}

// The set file's name in the per-user folder, as the data-file routing gives it.
std::string set_path() {
  std::string name = mem_string(BOARD_SET_NAME_OFFSET);
  if (name.compare(0, 3, "..\\") == 0) name = name.substr(3);
  return std::string(user_folder()) + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Surfaces surfaces;
  enter_play(surfaces);
  const std::string path = set_path();
  fuzz::write_file(path, data, size);

  std::memset(mem_bytes_mut(board_set.offset, BOARD_SET_SIZE), 0xC3, BOARD_SET_SIZE);
  const int32_t read = read_board_set();
  const size_t expected = size < BOARD_SET_SIZE ? size : BOARD_SET_SIZE;
  FUZZ_CHECK(read == static_cast<int32_t>(expected));
  const uint8_t* image = mem_bytes(board_set.offset, BOARD_SET_SIZE);
  FUZZ_CHECK(expected == 0 || std::memcmp(image, data, expected) == 0);
  for (size_t i = expected; i < BOARD_SET_SIZE; ++i) FUZZ_CHECK(image[i] == 0xC3);

  // One board of the set, chosen by the input, drawn and played.
  const int32_t board = size > 0 ? data[size - 1] % BOARD_COUNT : 0;
  copy_board_to_grid(board);
  FUZZ_CHECK(std::memcmp(mem_bytes(brick_grid.offset, BOARD_SIZE), image + board * BOARD_SIZE, BOARD_SIZE) ==
             0);
  draw_bricks(1);
  const int32_t bricks = count_bricks();
  FUZZ_CHECK(bricks >= 0 && bricks <= static_cast<int32_t>(BOARD_SIZE));
  level.set(board - 1);
  level_done();
  for (int f = 0; f < PLAY_FRAMES && game_mode.get() == MODE_PLAY && next_mode.get() == MODE_PLAY; ++f) {
    mouse_x.set(40 + (f * 37) % 560);
    if (f % 10 == 2) mouse_button.set(1);
    play_frame();
    play_draw();
    advance_virtual_clock(10000000ull);
  }

  // Written back and read again: the same 20,000 bytes (the play left board_set alone).
  read_board_set();
  fuzz::Bytes before(image, image + BOARD_SET_SIZE);
  FUZZ_CHECK(write_board_set() == 0);
  const fuzz::Bytes written = fuzz::read_file(path);
  FUZZ_CHECK(written == before);
  FUZZ_CHECK(read_board_set() == static_cast<int32_t>(BOARD_SET_SIZE));
  FUZZ_CHECK(std::memcmp(mem_bytes(board_set.offset, BOARD_SET_SIZE), before.data(), BOARD_SET_SIZE) == 0);
  leave_play();
  return 0;
}
