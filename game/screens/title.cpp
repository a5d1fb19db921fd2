/*
 * Draws the title screen and animates its dots. title_enter loads the picture, sprite banks and
 * song, draws the static screen once, fills the dot records and shows a first frame. After that
 * title_animation_step does the moving: at most once per interval it rebuilds the logo area in the
 * work surface from the clean picture and the dot records. The records and offset tables live in
 * game memory, so init_title_dots must run before the first step, and the trig tables must be
 * built before that.
 */
#include "game/screens/title.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/game_music.h"
#include "frontend/translation_lookup.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/assets/text_lookup.h"
#include "game/play.h"
#include "game/screens/refresh.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

// Names and texts of the data image.
constexpr uint32_t TITLE_PICTURE_NAME = 10464;
constexpr uint32_t DOT_BANK_NAME = 5028;
constexpr uint32_t CENTRED_FONT_NAME = 5624;
constexpr uint32_t LINE_FONT_NAME = 5044;
constexpr uint32_t TITLE_SONG_NAME = 5672;
constexpr uint32_t SCORE_LABEL_TEXT = 10728;

constexpr int32_t LIT_DOT_FRAME = 1;

void draw_score_line() {
  const uint32_t address = offset_to_game_address(SCORE_LABEL_TEXT);
  const char* label = lookup_game_text(address);
  // The label's length travels separately from its text, and the "%.*s" below prints no more than
  // that many characters.
  int32_t label_length =
      lookup_game_text_length(address, static_cast<int32_t>(std::strlen(mem_string(SCORE_LABEL_TEXT))));
  char digits[NUMBER_TEXT_CAPACITY];
  format_number(static_cast<uint32_t>(score.get()), digits);
  char line[256];
  if (label_length < 0) label_length = 0;
  const int length =
      std::snprintf(line, sizeof line, "%.*s%s", static_cast<int>(label_length), label, digits);
  // snprintf returns the length the full text would have had, so a cut line is clamped to the 255
  // characters that line really holds.
  if (length > 0) draw_text(3, 10, std::min(length, static_cast<int>(sizeof line) - 1), line);
}

}  // namespace

const char TITLE_DOT_PATTERN[TITLE_DOT_COUNT + 1] =
    "00000000000000000000000000000000000000000"
    "00010001001110011110010001001110010001000"
    "00010010010001010001010001010001011001000"
    "00011100010001011110010001011111010101000"
    "00010010010001010010001010010001010011000"
    "00010001001110010001000100010001010001000"
    "00000000000000000000000000000000000000000";

// Records are 16 bytes each. The bound matters because index 287 would land on offset 123344,
// which is title_anim_ms.
TitleDot title_dot(int32_t i) {
  if (i < 0 || i >= TITLE_DOT_COUNT) game_memory_fault(TITLE_DOTS_OFFSET, 16);
  return TitleDot{TITLE_DOTS_OFFSET + 16u * static_cast<uint32_t>(i)};
}
I32Field dot_dx(int32_t angle) {
  if (angle < 0 || angle >= 360) game_memory_fault(DOT_OFFSETS_OFFSET, 8);
  return I32Field{DOT_OFFSETS_OFFSET + 8u * static_cast<uint32_t>(angle)};
}
I32Field dot_dy(int32_t angle) {
  if (angle < 0 || angle >= 360) game_memory_fault(DOT_OFFSETS_OFFSET, 8);
  return I32Field{DOT_OFFSETS_OFFSET + 8u * static_cast<uint32_t>(angle) + 4};
}

void title_enter() {
  clear_refresh_lists();
  Surface* picture = picture_surface.get();
  clear_surface(picture, 0);
  load_picture(picture, mem_string(TITLE_PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  load_sprite_bank(0, mem_string(DOT_BANK_NAME));
  load_sprite_bank(1, mem_string(CENTRED_FONT_NAME));
  load_sprite_bank(2, mem_string(LINE_FONT_NAME));
  select_bank(0);
  select_font_bank(1);
  song_select(mem_string(TITLE_SONG_NAME), 1);
  set_restore_source(work_surface_slot.get());
  // A zero start time lets the step below draw at once, provided the game clock has reached 50 ms.
  title_anim_ms.set(0);
  set_draw_surface(back_buffer_slot.get());
  title_draw();
  init_title_dots();
  title_animation_step();
  restore_dirty();
  end_frame();
}

void title_draw() {
  begin_screen_redraw();
  select_font_bank(2);
  frame_wait(1);
  if (score.get() != 0) draw_score_line();
  frame_wait(1);
  draw_text(615, 10, static_cast<int32_t>(std::strlen(TITLE_VERSION_LABEL)), TITLE_VERSION_LABEL);
  frame_wait(1);
  draw_game_text(485, 130, 10700, 19);
  frame_wait(1);
  draw_game_text(3, 465, 10636, 62);
  frame_wait(1);
  draw_game_text(3, 475, 10524, 109);
  // Without a translation for this key the line is left out, along with its frame wait.
  if (const char* translator = translation_lookup("menu_cevirmen")) {
    frame_wait(1);
    draw_text(3, 455, static_cast<int32_t>(std::strlen(translator)), translator);
  }
  select_font_bank(1);
  frame_wait(1);
  draw_game_text_centred(317, 210, 10500, 22);
  frame_wait(1);
  draw_game_text_centred(317, 250, 10480, 19);
  finish_screen_redraw();
}

// Lit cells start 5 pixels higher and 30 degrees ahead of unlit ones. Cell 44 is row 1, column 3
// and lit, so it gets x 146, y 46 and angle 100.
void init_title_dots() {
  for (int32_t i = 0; i < TITLE_DOT_COUNT; ++i) {
    const int32_t r = i / TITLE_DOT_COLUMNS;
    const int32_t c = i % TITLE_DOT_COLUMNS;
    const int32_t lit = TITLE_DOT_PATTERN[i] - '0';
    const TitleDot dot = title_dot(i);
    dot.x().set(116 + 10 * c);
    dot.y().set(41 + 10 * r - (lit ? 5 : 0));
    dot.angle().set(10 * r + 20 * c + (lit ? 30 : 0));
    dot.lit().set(lit);
  }
  for (int32_t a = 0; a < 360; ++a) {
    // Multiplying before dividing keeps the fraction: a table value of 512 gives 2, while 512 /
    // 1024 first would give 0. The factors 4 and 3 make the path wider than it is tall.
    dot_dx(a).set(cos_table.get(static_cast<uint32_t>(a)) * 4 / 1024);
    dot_dy(a).set(sin_table.get(static_cast<uint32_t>(a)) * 3 / 1024);
  }
}

// Only draws and marks the area; the caller still has to run restore_dirty and end_frame, as
// title_enter does.
void title_animation_step() {
  if (!clock_outside(title_anim_ms.get(), TITLE_ANIM_INTERVAL_MS)) return;
  Surface* work = work_surface_slot.get();
  set_draw_target(work);
  const Rect logo{LOGO_LEFT, LOGO_TOP, LOGO_RIGHT, LOGO_BOTTOM};
  // Copying the logo back from the untouched picture wipes the dots of the previous step.
  blit_fast(work, LOGO_LEFT, LOGO_TOP, picture_surface.get(), &logo, FAST_WAIT);
  // Moves a dot on and stores its angle within 0 to 359, as dot_dx and dot_dy require. The last
  // cell starts at 860, so its first step gives 890 and wraps to 170.
  auto advance = [](const TitleDot& dot) {
    int32_t angle = dot.angle().get() + TITLE_DOT_STEP_DEGREES;
    // Start angles are not reduced; a negative one only comes from a damaged record.
    if (angle >= 360 || angle < 0) angle = (angle % 360 + 360) % 360;
    dot.angle().set(angle);
    return angle;
  };
  for (int32_t i = 0; i < TITLE_DOT_COUNT; ++i) {
    const TitleDot dot = title_dot(i);
    if (dot.lit().get() != 0) continue;
    const int32_t angle = advance(dot);
    const int32_t x = dot.x().get() + dot_dx(angle).get();
    const int32_t y = dot.y().get() + dot_dy(angle).get();
    if (work && x >= 0 && y >= 0 && x < work->width && y < work->height)
      work->pixels[static_cast<size_t>(y) * static_cast<size_t>(work->pitch) + static_cast<size_t>(x)] =
          TITLE_DOT_COLOUR;
  }
  // Lit dots come in a second pass so that their sprites lie over the single pixels of the unlit
  // ones. Each dot is advanced in just one of the two passes.
  for (int32_t i = 0; i < TITLE_DOT_COUNT; ++i) {
    const TitleDot dot = title_dot(i);
    if (dot.lit().get() == 0) continue;
    const int32_t angle = advance(dot);
    draw_frame(LIT_DOT_FRAME, dot.x().get() + dot_dx(angle).get(), dot.y().get() + dot_dy(angle).get());
  }
  mark_all(LOGO_LEFT, LOGO_TOP, LOGO_RIGHT, LOGO_BOTTOM);
  // The range includes TITLE_DOT_COLOUR, so the unlit dots change colour while their pixels keep
  // the value 200.
  rotate_palette_down(200, 207, 1);
  title_anim_ms.set(game_clock_ms());
}
