// Sprite banks as the game loads them: frames into a bank, drawn clipped and opaque
// anywhere on a small target, and drawn as a font; then freed.
#include <cstring>

#include "app/folders.h"
#include "fuzz/support.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "platform/surface.h"

namespace {

constexpr const char* NAME = "FUZZ.SBK";
constexpr int32_t BANK = 1;

struct State {
  std::string folder;
  Surface* target = nullptr;
  State() {
    fuzz::load_standin_memory();
    folder = fuzz::scratch_path("game", true);
    set_game_folder(folder.c_str());
    target = create_surface(64, 48);
  }
};

int32_t read_i32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// The frames the file describes, walked the plain way: header, then width x height
// bytes, until a record does not fit.
int32_t expected_frames(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int32_t count = read_i32(data);
  if (count > BANK_MAX_FRAMES) count = BANK_MAX_FRAMES;
  size_t at = 4;
  int32_t frames = 0;
  for (int32_t k = 1; k <= count; ++k) {
    if (size - at < 13) break;
    const int32_t w = read_i32(data + at), h = read_i32(data + at + 4);
    at += 13;
    if (w < 0 || h < 0) break;
    const uint64_t area = uint64_t(w) * uint64_t(h);
    if (area > size - at) break;
    at += area;
    frames = k;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  const int32_t expected = expected_frames(data, size);
  fuzz::write_file(state.folder + "/" + NAME, data, size);

  load_sprite_bank(BANK, NAME);
  const int32_t count = bank_table[BANK].frame_count().get();
  FUZZ_CHECK(count == expected);
  FUZZ_CHECK(bank_frame_count(BANK) == count);
  FUZZ_CHECK(sprite_frame(BANK, 0) == nullptr);
  uint64_t pixels = 0;
  for (int32_t j = 1; j <= BANK_MAX_FRAMES; ++j) {
    const SpriteFrame* frame = sprite_frame(BANK, j);
    FUZZ_CHECK((frame != nullptr) == (j <= count));
    if (frame == nullptr) continue;
    FUZZ_CHECK(frame->surface != nullptr);
    FUZZ_CHECK(frame->surface->width == static_cast<int32_t>(frame->width));
    FUZZ_CHECK(frame->surface->height == static_cast<int32_t>(frame->height));
    FUZZ_CHECK(frame->source_rect.right == static_cast<int32_t>(frame->width));
    FUZZ_CHECK(frame->source_rect.bottom == static_cast<int32_t>(frame->height));
    pixels += uint64_t{frame->width} * frame->height;
  }
  FUZZ_CHECK(pixels <= size);

  // Every frame at places that clip on each side, keyed and opaque.
  set_draw_target(state.target);
  select_bank(BANK);
  const int32_t places[][2] = {{0, 0}, {-5, -5}, {60, 44}, {-100000, 3}, {2, 2147483000}};
  for (int32_t j = 1; j <= count; ++j) {
    for (const auto& place : places) {
      draw_frame(j, place[0], place[1]);
      draw_frame_opaque(j, place[0], place[1]);
    }
  }

  // The same bank as the game's font.
  select_font_bank(BANK);
  static const char TEXT[] = "AZaz09 :!_\xC7\xD0\xDD";
  const int32_t length = static_cast<int32_t>(sizeof TEXT - 1);
  draw_text(-3, 20, length, TEXT);
  draw_text_centred(32, 40, length, TEXT);
  text_width(length, TEXT);

  free_sprite_banks();
  for (int32_t b = 0; b < BANK_COUNT; ++b)
    for (int32_t j = 0; j < BANK_FRAME_WORDS; ++j) FUZZ_CHECK(sprite_frame(b, j) == nullptr);
  return 0;
}
