// Glyph sets: a bank read as 32-bit glyphs for the start menu, measured and drawn
// plain, centred and scaled into the front-end buffer; then freed.
#include <cstring>

#include "fuzz/support.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"

namespace {

// Loads the input as a glyph bank, then walks the same bytes alongside the loaded glyphs to
// compare headers and pixels. The text calls that follow have no result to compare; they run on
// whatever was loaded, even an empty set. Folder, colours and buffer are built once and shared by
// all inputs.
constexpr const char* NAME = "FUZZ.SBK";

struct State {
  std::string folder;
  fuzz::Bytes buffer;
  uint32_t colours[256];
  State() : folder(fuzz::scratch_path("glyphs", true)), buffer(FRONT_WIDTH * FRONT_HEIGHT * 4) {
    // Every entry is distinct and non-zero: index 0 gives 0xFF000001, so a loader that looked it
    // up instead of writing 0 would fail the pixel check.
    for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x010101u) | 1u;
  }
};

int32_t read_i32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State state;
  fuzz::write_file(state.folder + "/" + NAME, data, size);

  GlyphSet set;
  const int loaded = load_glyph_set(&set, state.folder.c_str(), NAME, state.colours);
  FUZZ_CHECK(loaded == (set.count > 0 ? 1 : 0));
  const int32_t declared = size >= 4 ? read_i32(data) : 0;
  // Fewer glyphs than declared is allowed; a negative count, or a file under four bytes, allows
  // none.
  FUZZ_CHECK(set.count >= 0 && set.count <= GLYPH_SET_MAX_COUNT &&
             set.count <= (declared > 0 ? declared : 0));
  size_t at = 4;
  for (int32_t k = 0; k < set.count; ++k) {
    const Glyph& glyph = set.glyphs[k];
    FUZZ_CHECK(glyph.width >= 1 && glyph.width <= GLYPH_MAX_SIDE);
    FUZZ_CHECK(glyph.height >= 1 && glyph.height <= GLYPH_MAX_SIDE);
    FUZZ_CHECK(glyph.pixels != nullptr);
    // Glyph k is record k of the file: its header and its pixels, stored bottom row first.
    FUZZ_CHECK(at + 13 <= size && read_i32(data + at) == glyph.width && data[at + 8] == glyph.code);
    at += 13;
    for (int32_t r = 0; r < glyph.height; ++r)
      for (int32_t q = 0; q < glyph.width; ++q) {
        // Rows are flipped: at height 3, row 0 of the glyph is stored row 2.
        const uint8_t index = data[at + static_cast<size_t>(glyph.height - 1 - r) * glyph.width + q];
        FUZZ_CHECK(glyph.pixels[r * glyph.width + q] == (index == 0 ? 0 : state.colours[index]));
      }
    at += static_cast<size_t>(glyph.width) * glyph.height;
  }

  auto* buffer = reinterpret_cast<uint32_t*>(state.buffer.data());
  // The two bytes above 0x7F are negative where char is signed, which tests the glyph lookup.
  static const char TEXT[] = "Aa0 \xC7\xF0?";
  glyph_text_width(set, TEXT);
  // The negative origin starts the text outside the buffer, so drawing has to clip.
  draw_glyph_text(set, buffer, -10, -10, TEXT, TINT_NONE);
  draw_glyph_text(set, buffer, 630, 470, TEXT, TINT_AMBER);
  draw_glyph_text_centred(set, buffer, 320, 240, TEXT, TINT_LIGHT);
  draw_glyph_text_scaled(set, buffer, -3, 475, TEXT, TINT_DIM, 2.5f);
  draw_glyph_text_scaled_centred(set, buffer, 320, 5, TEXT, TINT_NONE, 0.4f);

  free_glyph_set(&set);
  FUZZ_CHECK(set.glyphs == nullptr && set.count == 0);
  return 0;
}
