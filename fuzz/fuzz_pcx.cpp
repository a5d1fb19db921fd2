// PCX pictures: the game's decoder into an 8-bit surface (placed anywhere, clipped),
// the palette into the fade target, and the front-end's ARGB palette reader.
#include <cstring>

#include "app/folders.h"
#include "fuzz/support.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/screens/refresh.h"
#include "platform/surface.h"

using fuzz::Bytes;

namespace {

constexpr const char* NAME = "FUZZ.PCX";

struct State {
  std::string folder;
  Surface* screen = nullptr;
  Surface* small = nullptr;
  State() {
    fuzz::load_standin_memory();
    folder = fuzz::scratch_path("game", true);
    set_game_folder(folder.c_str());
    screen = create_surface(640, 480);
    small = create_surface(13, 11);
  }
};

void keep_palettes(uint8_t (&current)[GamePalette::BYTES], uint8_t (&target)[GamePalette::BYTES]) {
  std::memcpy(current, current_palette.bytes(), GamePalette::BYTES);
  std::memcpy(target, target_palette.bytes(), GamePalette::BYTES);
}

// The decoded stream laid out the plain way: pixel k of the picture at column
// k % columns, row k / columns; what falls outside the 640 x 480 surface is dropped.
Bytes reference_picture(const uint8_t* data, size_t size) {
  Bytes out(640 * 480, 0);
  if (size < 128) return out;
  const int16_t x_max = static_cast<int16_t>(data[8] | (data[9] << 8));
  const int16_t y_max = static_cast<int16_t>(data[10] | (data[11] << 8));
  if (x_max < 0 || y_max < 0) return out;
  const int64_t columns = int64_t{x_max} + 1, total = columns * (int64_t{y_max} + 1);
  int64_t k = 0;
  auto put = [&](uint8_t colour) {
    const int64_t x = k % columns, y = k / columns;
    if (x < 640 && y < 480) out[static_cast<size_t>(y * 640 + x)] = colour;
    ++k;
  };
  for (size_t i = 128; i < size && k < total; ++i) {
    if (data[i] < 192) {
      put(data[i]);
    } else if (i + 1 < size) {
      for (int64_t n = data[i] - 192; n > 0 && k < total; --n) put(data[i + 1]);
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  fuzz::write_file(state.folder + "/" + NAME, data, size);
  std::memset(target_palette.bytes_mut(), 0x5A, GamePalette::BYTES);

  uint8_t current[GamePalette::BYTES], target[GamePalette::BYTES];
  keep_palettes(current, target);
  clear_surface(state.screen, 0);
  FUZZ_CHECK(load_picture(state.screen, NAME, PALETTE_NOT_READ, 0, 0) == 0);
  const Bytes expected = reference_picture(data, size);
  for (int32_t y = 0; y < 480; ++y)
    FUZZ_CHECK(std::memcmp(state.screen->pixels + static_cast<size_t>(y) * state.screen->pitch,
                           expected.data() + static_cast<size_t>(y) * 640, 640) == 0);
  // Without the palette path neither palette moves.
  FUZZ_CHECK(std::memcmp(current, current_palette.bytes(), GamePalette::BYTES) == 0);
  FUZZ_CHECK(std::memcmp(target, target_palette.bytes(), GamePalette::BYTES) == 0);

  // Placed off the top-left corner of a surface smaller than most pictures.
  clear_surface(state.small, 0);
  FUZZ_CHECK(load_picture(state.small, NAME, PALETTE_TO_TARGET, -7, -3) == 0);
  // The display's palette is left alone; the target gets the last 768 bytes, if any.
  FUZZ_CHECK(std::memcmp(current, current_palette.bytes(), GamePalette::BYTES) == 0);
  if (size >= 768) {
    const uint8_t* triples = data + size - 768;
    for (uint32_t i = 0; i < GamePalette::ENTRIES; ++i) {
      FUZZ_CHECK(target_palette.red(i).get() == triples[3 * i]);
      FUZZ_CHECK(target_palette.green(i).get() == triples[3 * i + 1]);
      FUZZ_CHECK(target_palette.blue(i).get() == triples[3 * i + 2]);
    }
  } else {
    FUZZ_CHECK(std::memcmp(target, target_palette.bytes(), GamePalette::BYTES) == 0);
  }

  // The front-end reader: opaque colours after the marker byte 12, or a refusal.
  uint32_t colours[256];
  std::memset(colours, 0, sizeof colours);
  const int read = read_palette_argb(NAME, colours);
  FUZZ_CHECK(read == (size >= 769 && data[size - 769] == 12 ? 1 : 0));
  for (uint32_t colour : colours) FUZZ_CHECK(read == 0 ? colour == 0 : (colour >> 24) == 0xFF);
  return 0;
}
