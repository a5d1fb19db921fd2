// "tally.dat": any file fills the table with whole entries only, the table screen
// draws whatever names it holds, an insertion moves exactly the entries below its
// place, and the table written back reads back byte for byte.
#include <cstring>
#include <string>

#include "app/folders.h"
#include "app/game_memory.h"
#include "app/main_loop.h"
#include "fuzz/support.h"
#include "game/assets/high_scores.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "game/screens/high_score_screen.h"
#include "game/screens/refresh.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

using fuzz::Bytes;

// The strings of the high-score screen in the data image.
constexpr uint32_t SCREEN_BANK_NAME = 5028;
constexpr uint32_t SCREEN_FONT_NAME = 5732;

Bytes table_bytes() {
  const uint8_t* table = mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE);
  return Bytes(table, table + HIGH_SCORE_TABLE_SIZE);
}

// The stand-in copy with the screen's banks and surfaces, once per process.
void set_up() {
  fuzz::load_standin_memory();
  use_virtual_clock(1000000000ull);
  Surface* work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  primary_surface_slot.set(create_primary_surface());
  back_buffer_slot.set(back_buffer());
  work_surface_slot.set(work);
  picture_surface.set(create_surface(SCREEN_WIDTH, SCREEN_HEIGHT));
  draw_target_slot.set(work);
  load_sprite_bank(0, mem_string(SCREEN_BANK_NAME));
  load_sprite_bank(1, mem_string(SCREEN_FONT_NAME));
  select_bank(0);
  select_font_bank(1);
  set_restore_source(work);
  set_draw_surface(back_buffer_slot.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  const std::string path = std::string(user_folder()) + mem_string(HIGH_SCORE_FILE_NAME_OFFSET);

  // The default table first, so what a short file leaves is known.
  fuzz::remove_file(path);
  init_high_scores();
  const Bytes defaults = table_bytes();
  fuzz::write_file(path, data, size);
  FUZZ_CHECK(read_high_scores() == 0);
  const Bytes table = table_bytes();
  const size_t whole = (size / HIGH_SCORE_ENTRY_SIZE < HIGH_SCORE_ENTRIES ? size / HIGH_SCORE_ENTRY_SIZE
                                                                          : HIGH_SCORE_ENTRIES) *
                       HIGH_SCORE_ENTRY_SIZE;
  // Whole entries as stored, except that a name without a NUL gets one in its last byte.
  Bytes stored(data, data + whole);
  for (size_t at = 0; at < whole; at += HIGH_SCORE_ENTRY_SIZE)
    if (std::memchr(stored.data() + at, 0, HIGH_SCORE_NAME_SIZE) == nullptr)
      stored[at + HIGH_SCORE_NAME_SIZE - 1] = 0;
  FUZZ_CHECK(whole == 0 || std::memcmp(table.data(), stored.data(), whole) == 0);
  FUZZ_CHECK(std::memcmp(table.data() + whole, defaults.data() + whole, HIGH_SCORE_TABLE_SIZE - whole) == 0);

  // The table screen over it.
  game_mode.set(MODE_HIGH_SCORES);
  name_entry.set(0);
  new_place.set(-1);
  table_shown.set(1);
  high_scores_draw();

  // An insertion with the score and name the input ends with.
  const uint8_t* tail = size > HIGH_SCORE_TABLE_SIZE ? data + HIGH_SCORE_TABLE_SIZE : data;
  size_t tail_size = size > HIGH_SCORE_TABLE_SIZE ? size - HIGH_SCORE_TABLE_SIZE : size;
  const uint32_t value = fuzz::take_u32(tail, tail_size);
  char name[64] = {};
  if (tail_size > 0) std::memcpy(name, tail, tail_size < sizeof name - 1 ? tail_size : sizeof name - 1);
  const int32_t place = high_score_place(value);
  FUZZ_CHECK(place >= -1 && place < HIGH_SCORE_ENTRIES);
  // Below every greater score just above it, above every equal or smaller one below it.
  const uint32_t last = high_score(HIGH_SCORE_ENTRIES - 1).score().get();
  FUZZ_CHECK((place == -1) == (value < last));
  if (place >= 0) {
    FUZZ_CHECK(place == 0 || high_score(place - 1).score().get() > value);
    for (int32_t i = place; i < HIGH_SCORE_ENTRIES; ++i) FUZZ_CHECK(high_score(i).score().get() <= value);
  }
  FUZZ_CHECK(insert_high_score(name, value) == place);
  const Bytes after = table_bytes();
  if (place < 0) {
    FUZZ_CHECK(after == table);
  } else {
    const size_t at = static_cast<size_t>(place) * HIGH_SCORE_ENTRY_SIZE;
    FUZZ_CHECK(std::memcmp(after.data(), table.data(), at) == 0);
    FUZZ_CHECK(std::memcmp(after.data() + at + HIGH_SCORE_ENTRY_SIZE, table.data() + at,
                           HIGH_SCORE_TABLE_SIZE - at - HIGH_SCORE_ENTRY_SIZE) == 0);
    FUZZ_CHECK(high_score(place).score().get() == value);
    const size_t kept =
        std::strlen(name) < HIGH_SCORE_NAME_SIZE - 1 ? std::strlen(name) : HIGH_SCORE_NAME_SIZE - 1;
    FUZZ_CHECK(std::memcmp(high_score(place).name(), name, kept) == 0 && high_score(place).name()[kept] == 0);
    new_place.set(place);
    high_scores_draw();
  }

  FUZZ_CHECK(write_high_scores() == 0);
  FUZZ_CHECK(fuzz::read_file(path) == after);
  FUZZ_CHECK(read_high_scores() == 0);
  FUZZ_CHECK(table_bytes() == after);
  return 0;
}
