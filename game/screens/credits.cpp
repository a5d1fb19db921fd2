/*
 * Builds a still screen once and then animates it with little drawing. credits_enter loads the
 * picture, fonts and sound, resets the counters and calls credits_draw, which composes the screen
 * on the primary surface and copies it to the back buffer. After that credits_frame feeds one text
 * character at a time into a band of the work surface, shifts that band left and copies it out in
 * narrow columns set at sine heights. The bars are not redrawn by the frame: their moving lights
 * are changes to palette entries from BAR_FIRST_ENTRY on. A left click requests the title mode.
 */
#include "game/screens/credits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/main_loop.h"
#include "audio/game_sound.h"
#include "frontend/flags.h"
#include "frontend/translation_lookup.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/assets/text_lookup.h"
#include "game/game_frame.h"
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/surface.h"

namespace {

// These four are offsets handed to mem_string, which yields the name to load.
constexpr uint32_t CREDITS_PICTURE_NAME = 10116;
constexpr uint32_t LINE_FONT_NAME = 10104;
constexpr uint32_t SCROLL_FONT_NAME = 10092;
constexpr uint32_t LOOP_SOUND_NAME = 10080;

// Used as a pair: if either translated string is missing, both defaults are shown.
constexpr char DEFAULT_THIRD_LABEL[] = "RECOMP:";
constexpr char DEFAULT_THIRD_NAME[] = "ZARBELIK";

// The scroll text as currently shown (the game's own or its translation).
const char* scroll_text() { return lookup_game_text(offset_to_game_address(SCROLL_TEXT_OFFSET)); }

// Rounds toward zero, so -3.7 gives -3. NaN is caught first because std::clamp lets it through,
// and the clamp comes before the cast because converting an out-of-range double is undefined.
int32_t truncate_i32(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t str_length(const char* text) { return static_cast<int32_t>(std::strlen(text)); }

}  // namespace

double credits_sine(int32_t angle) {
  // A negative angle counts back from 360: -20 reads entry 340, and -360 reads entry 360, so the
  // table needs 361 entries. The negation is done in 64 bits because the smallest int32_t has no
  // positive counterpart.
  const int32_t index =
      angle >= 0 ? angle % 360 : 360 - static_cast<int32_t>((-static_cast<int64_t>(angle)) % 360);
  return static_cast<double>(sin_table.get(static_cast<uint32_t>(index))) * sine_factor.get();
}

// The result is the index of the last bar, so loops over the bars run to it inclusively. The upper
// limit keeps BAR_FIRST_ENTRY plus this value inside the palette.
int32_t credits_bar_count() { return std::clamp(bar_count.get(), 0, PALETTE_SIZE - 1 - BAR_FIRST_ENTRY); }

void credits_enter() {
  clear_refresh_lists();
  Surface* picture = picture_surface.get();
  clear_surface(picture, 0);
  load_picture(picture, mem_string(CREDITS_PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  load_sprite_bank(0, mem_string(LINE_FONT_NAME));
  load_sprite_bank(1, mem_string(SCROLL_FONT_NAME));
  select_bank(0);
  select_font_bank(1);
  sound_load(0, mem_string(LOOP_SOUND_NAME));
  set_restore_source(work_surface_slot.get());
  set_draw_surface(back_buffer_slot.get());
  scroll_index.set(0);
  const uint32_t address = offset_to_game_address(SCROLL_TEXT_OFFSET);
  // The length is stored apart from the text, so credits_frame still checks its index against the
  // real string.
  scroll_length.set(lookup_game_text_length(address, str_length(mem_string(SCROLL_TEXT_OFFSET))));
  // With progress and advance both zero, the first frame's step of 4 already exceeds the advance
  // and a character is drawn at once.
  scroll_progress.set(0);
  scroll_advance.set(0);
  banner_y1.set(0);
  banner_y2.set(0);
  banner_angle.set(0);
  set_colour_key(work_surface_slot.get(), 0);
  credits_draw();
  sound_play_looped(0, 0, 0, 0);
  // Comes after load_picture, whose palette goes to the target, so that a fade toward the target
  // leaves the bars black. The lights are written to current_palette instead.
  for (int32_t k = 0; k <= credits_bar_count(); ++k) {
    const uint32_t e = static_cast<uint32_t>(BAR_FIRST_ENTRY + k);
    target_palette.red(e).set(0);
    target_palette.green(e).set(0);
    target_palette.blue(e).set(0);
  }
}

// Each call moves the banner angle on by 20, so a redraw places the strips differently. It leaves
// font bank 0 selected, which is why credits_frame selects bank 1 again.
void credits_draw() {
  Surface* primary = primary_surface_slot.get();
  Surface* back = back_buffer_slot.get();
  Surface* work = work_surface_slot.get();
  clear_surface(primary, 0);
  fill_rect(back, 0, 0, 639, 479, 0);
  clear_surface(work, 0);
  copy_whole_screen(work, picture_surface.get());
  const Rect top_band{0, 19, 639, 169};
  blit(primary, &top_band, work, &top_band, BLIT_WAIT, 0);

  set_draw_surface(primary);
  int32_t angle = banner_angle.get() + 20;
  // Keeps the stored angle below a full turn: 350 + 20 becomes 10.
  if (angle > 359) angle %= 360;
  banner_angle.set(angle);
  const double amplitude = banner_amplitude.get();
  banner_y1.set(truncate_i32(credits_sine(angle) * amplitude));
  // The mirrored angle makes the strips swing opposite ways: at 20 the first reads entry 20 and
  // the second entry 340.
  banner_y2.set(truncate_i32(credits_sine(-angle) * amplitude));
  const Rect strip1{0, 335, 639, 353};
  const Rect strip2{0, 362, 639, 380};
  blit_fast(primary, 0, banner_y1.get() + 3, work, &strip1, FAST_WAIT);
  blit_fast(primary, 0, banner_y2.get() + 127, work, &strip2, FAST_WAIT);
  set_draw_surface(back);

  const int32_t bars = credits_bar_count();
  // Each bar is two rows of one palette entry: row 155 uses entry 48, row 157 entry 49. draw_line
  // skips rows outside the surface, so a large bar count needs no check here.
  for (int32_t y = 155; y <= 155 + 2 * bars; y += 2) {
    const int32_t colour = BAR_FIRST_ENTRY + (y - 155) / 2;
    draw_line(primary, 0, y, 639, y, colour);
    draw_line(primary, 0, y + 1, 639, y + 1, colour);
  }

  set_draw_target(primary);
  select_font_bank(0);
  const char* third_label = translation_lookup("cevirmen_etiket");
  const char* third_name = translation_lookup("cevirmen_ad");
  const bool translated = third_label && third_name;
  if (!translated) {
    third_label = DEFAULT_THIRD_LABEL;
    third_name = DEFAULT_THIRD_NAME;
  }
  const int32_t column = translated ? 230 : 180;
  // The markers are added anew below; without this a second draw would add to the old ones.
  flag_markers_clear();
  draw_game_text(20, 256, 10292, 7);
  draw_game_text(column, 256, 10272, 16);
  flag_marker_add(FLAG_STARS_AND_STRIPES, column + game_text_width(10272, 16), 256);
  draw_game_text(20, 276, 10264, 7);
  draw_game_text(column, 276, 10248, 14);
  flag_marker_add(FLAG_MAPLE_LEAF, column + game_text_width(10248, 14), 276);
  draw_text(20, 296, str_length(third_label), third_label);
  draw_text(column, 296, str_length(third_name), third_name);
  flag_marker_add(FLAG_CRESCENT_AND_STAR, column + text_width(str_length(third_name), third_name), 296);

  // Must come last, so that both surfaces hold the finished screen when flipping starts.
  copy_whole_screen(back, primary);
}

void credits_frame() {
  sound_play_looped(0, 0, 0, 0);
  restore_dirty();
  update_title_cursor();
  select_font_bank(1);

  Surface* work = work_surface_slot.get();
  // A new character is due once the text has moved further than the last one's advance. A width of
  // 10 gives an advance of 11, so progress runs 4, 8, 12 and the third frame draws.
  scroll_progress.set(scroll_progress.get() + SCROLL_STEP);
  if (scroll_progress.get() > scroll_advance.get()) {
    const int32_t length = scroll_length.get();
    int32_t index = scroll_index.get() + 1;
    if (index > length - 1) index = 0;
    scroll_index.set(index);
    set_draw_target(work);
    const char* text = scroll_text();
    // A length beyond the text (a translation shorter than announced) draws nothing.
    const int32_t width = length > 0 && index < str_length(text)
                              ? draw_char(static_cast<uint8_t>(text[index]), SCROLL_ENTRY_X, SCROLL_BASELINE)
                              : 0;
    // A zero width, also the result when nothing was drawn, still moves the text on by a fixed
    // gap.
    scroll_advance.set(width != 0 ? width + 1 : SCROLL_SPACE_ADVANCE);
    scroll_progress.set(0);
  }
  // Moves the band from x 40 to x 36; these 4 pixels must equal SCROLL_STEP or the character
  // spacing drifts.
  const Rect band{40, 440, 639, 475};
  blit_fast(work, 36, 440, work, &band, FAST_WAIT);

  Surface* wave_target = reduced_mode.get() != 0 ? primary_surface_slot.get() : draw_surface();
  const double amplitude = wave_amplitude.get();
  // A column's height depends on x alone, so each frame overwrites the same places and no restore
  // marks are needed. The last column ends at 595, left of SCROLL_ENTRY_X, so new characters enter
  // out of sight.
  for (int32_t x = 40; x <= 590; x += 5) {
    const Rect column{x, 440, x + 5, 475};
    blit_fast(wave_target, x, 420 - truncate_i32(credits_sine(x) * amplitude), work, &column, FAST_WAIT);
  }
  end_frame();
  cycle_palette_entry(189, CYCLE_COLOURS_COUNT, CYCLE_COLOURS_OFFSET);

  const int32_t bars = credits_bar_count();
  // Red loses 4 a frame and blue 2, so from 160 a red trail lasts 40 frames and a blue one 80.
  for (int32_t k = 0; k <= bars; ++k) {
    const uint32_t e = static_cast<uint32_t>(BAR_FIRST_ENTRY + k);
    // The lights fade from 160 in whole steps; never below black.
    if (const int32_t red = current_palette.red(e).get(); red != 0)
      current_palette.red(e).set(static_cast<uint8_t>(std::max(red - 4, 0)));
    if (const int32_t blue = current_palette.blue(e).get(); blue != 0)
      current_palette.blue(e).set(static_cast<uint8_t>(std::max(blue - 2, 0)));
  }
  const int32_t half = bars / 2;
  // The swing stays one short of half the band to leave room for two-entry lights: with 40 bars,
  // half is 20, the shift reaches 19 and the lights stay within entries 49 to 88.
  bar_shift.set(truncate_i32(credits_sine(bar_angle.get()) * (half - 1)));
  int32_t angle = bar_angle.get() + 1;
  if (angle >= 360) angle %= 360;
  bar_angle.set(angle);
  auto light = [](int32_t entry, bool red) {
    if (entry < 0 || entry >= PALETTE_SIZE) return;
    const uint32_t e = static_cast<uint32_t>(entry);
    (red ? current_palette.red(e) : current_palette.blue(e)).set(160);
  };
  const int32_t shift = bar_shift.get();
  // Set after the fade, so the lights go out at full strength. Red moves with the shift and blue
  // against it, and they cross in the middle.
  light(BAR_FIRST_ENTRY + half + shift, true);
  light(BAR_FIRST_ENTRY + 1 + half + shift, true);
  light(BAR_FIRST_ENTRY + half - shift, false);
  light(BAR_FIRST_ENTRY + 1 + half - shift, false);
  // This direct call does not mark the palette as pending; cycle_palette_entry above has already
  // done so.
  set_palette_entries(BAR_FIRST_ENTRY, bars + 1, current_palette.bytes() + 4 * BAR_FIRST_ENTRY);

  if (mouse_button.get() == 1) {
    mode_change_pending.set(1);
    next_mode.set(MODE_TITLE);
    // Clearing the button consumes the click, so it is not handled again next frame.
    mouse_button.set(0);
  } else if (mouse_button.get() == 2) {
    mouse_button.set(0);
  }
}
