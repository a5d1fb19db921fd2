/*
 * Lays a dark band with the save failure text over the picture and takes it away again.
 * show_save_failed_notice loads the letters when needed, paints a full-size buffer and passes it
 * to set_overlay; save_notice_frame must then run every frame, since only it ends the notice by
 * time or screen change.
 */
#include "frontend/save_notice.h"

#include <cstdio>
#include <vector>

#include "app/folders.h"
#include "frontend/translation_lookup.h"
#include "game/assets/text.h"
#include "game/game_frame.h"
#include "platform/clock.h"
#include "platform/video.h"

namespace {

constexpr int32_t BAND_TOP = 205;
constexpr int32_t BAND_BOTTOM = 265;
constexpr int32_t TEXT_BASELINE = 248;
constexpr uint32_t SHADE = 0xC0000000u;  // the ESC menu's black at alpha 192

// Loaded on first use and kept between notices; a change of language loads them anew.
GlyphSet notice_glyphs;
int notice_glyphs_language = -1;
std::vector<uint32_t> notice_overlay;
bool showing = false;
uint64_t shown_at_ms = 0;
int32_t shown_in_mode = 0;

void hide() {
  if (showing) set_overlay(nullptr);
  showing = false;
}

}  // namespace

const char* save_failed_text() {
  const char* text = translation_lookup(SAVE_FAILED_KEY);
  return text ? text : SAVE_FAILED_TEXT;
}

int load_menu_letters(GlyphSet* set) {
  uint32_t palette[256];
  if (!read_palette_argb("LOBBY.PCX", palette)) return 0;
  const char* translated = translation_folder();
  if (translation_active() && translated && translated[0] &&
      load_glyph_set(set, translated, "LETTERS.SBK", palette) != 0)
    return 1;
  return load_glyph_set(set, game_folder(), "LETTERS.SBK", palette);
}

void show_save_failed_notice() {
  const int language = translation_active();
  if (notice_glyphs.count == 0 || language != notice_glyphs_language) {
    // Marked invalid before loading, so a failed load is tried again at the next notice.
    notice_glyphs_language = -1;
    if (!load_menu_letters(&notice_glyphs)) return;
    notice_glyphs_language = language;
  }
  notice_overlay.assign(static_cast<size_t>(FRONT_WIDTH) * FRONT_HEIGHT, 0u);
  for (int32_t y = BAND_TOP; y < BAND_BOTTOM; ++y)
    for (int32_t x = 0; x < FRONT_WIDTH; ++x)
      notice_overlay[static_cast<size_t>(y * FRONT_WIDTH + x)] = SHADE;
  draw_glyph_text_scaled_centred(notice_glyphs, notice_overlay.data(), FRONT_WIDTH / 2, TEXT_BASELINE,
                                 save_failed_text(), TINT_AMBER, 0.8f);
  set_overlay(notice_overlay.data());
  showing = true;
  // A repeated failure restarts the full display time.
  shown_at_ms = ticks_ms();
  shown_in_mode = game_mode.get();
}

void save_notice_frame() {
  if (!showing) return;
  if (ticks_ms() - shown_at_ms >= SAVE_NOTICE_MS || game_mode.get() != shown_in_mode) hide();
}

int save_notice_showing() { return showing ? 1 : 0; }
const uint32_t* save_notice_overlay() { return showing ? notice_overlay.data() : nullptr; }

void save_notice_reset() {
  // The overlay is withdrawn before the buffer behind it is emptied.
  hide();
  free_glyph_set(&notice_glyphs);
  notice_glyphs_language = -1;
  notice_overlay.clear();
}
