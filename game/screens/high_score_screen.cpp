/*
 * Runs three states held in two flags: name_entry for typing a name, table_shown for the table,
 * and neither for the plain score. high_scores_enter picks the first state by comparing the score
 * with the last table entry. name_entry_key edits the name until Return or the pad's take key
 * calls place_score, which inserts the entry and shows the table. From the score a click leads to
 * the table, and from the table to the title. The still parts are drawn by high_scores_draw, while
 * the name and caret are drawn afresh by each frame.
 */
#include "game/screens/high_score_screen.h"

#include <cstring>

#include "app/main_loop.h"
#include "audio/game_music.h"
#include "frontend/save_notice.h"
#include "frontend/translation_lookup.h"
#include "game/assets/high_scores.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "game/screens/refresh.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace {

// Names and texts of the data image.
constexpr uint32_t PICTURE_NAME = 5744;
constexpr uint32_t SPRITE_BANK_NAME = 5028;
constexpr uint32_t FONT_NAME = 5732;
constexpr uint32_t SONG_NAME = 5700;
// The number beside each text is the character count its draw call passes.
constexpr uint32_t PROMPT_TEXT = 5792;    // 22
constexpr uint32_t PROMPT_TEXT_2 = 5772;  // 16
constexpr uint32_t CAPTION_TEXT = 5760;   // 11
constexpr uint32_t CARET_TEXT = 5816;     // 1

constexpr int32_t TABLE_TOP = 156;
constexpr int32_t TABLE_LINE = 20;
constexpr int32_t NAME_X = 70;
constexpr int32_t NAME_Y = 230;

uint32_t final_score() { return static_cast<uint32_t>(score.get()); }

// Kept within the field, whatever a damaged word says.
int32_t typed_length() {
  const int32_t length = name_length.get();
  if (length < 0) return 0;
  return length > NAME_ENTRY_LIMIT ? NAME_ENTRY_LIMIT : length;
}

// The typed name as text; the field always ends in a NUL (append_byte keeps one).
const char* typed_name() {
  // Index 30 is the last of the field's 31 bytes, so this terminator never costs a letter.
  entered_name.set(NAME_ENTRY_LIMIT, 0);
  return mem_string(entered_name.offset);
}

// A gamepad's letter picker: the letter at the caret changes in place until it is taken;
// the next one starts from the last one picked.
struct Picker {
  // While this is set, the last typed byte belongs to the picker and further steps replace it.
  bool picking = false;
  size_t letter = 0;
};
Picker picker;

// Capitals, as a picker's names are, then digits and the space; the Turkish capitals
// (the game's code page) only with the translation, as the keyboard gives them.
constexpr uint8_t LATIN_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
// A plain byte array without the closing NUL that the Latin string has, which is why the two are
// counted differently in pick_letter.
constexpr uint8_t TURKISH_LETTERS[] = {'A', 'B', 'C', 199, 'D', 'E', 'F', 'G', 208, 'H', 'I',
                                       221, 'J', 'K', 'L', 'M', 'N', 'O', 214, 'P', 'Q', 'R',
                                       'S', 222, 'T', 'U', 220, 'V', 'W', 'X', 'Y', 'Z', '0',
                                       '1', '2', '3', '4', '5', '6', '7', '8', '9', ' '};

void clear_name() {
  std::memset(mem_bytes_mut(entered_name.offset, NAME_ENTRY_LIMIT + 1), 0, NAME_ENTRY_LIMIT + 1);
  name_length.set(0);
  // A new name starts the picker at the first letter again.
  picker = Picker{};
}

// A full field drops the byte after a one-frame wait and leaves the length as it was, which is how
// pick_letter notices. At length 29 the byte goes to index 29 and the NUL to index 30.
void append_byte(uint8_t byte) {
  const int32_t length = typed_length();
  if (length >= NAME_ENTRY_LIMIT) {
    frame_wait(1);
    return;
  }
  entered_name.set(static_cast<uint32_t>(length), byte);
  entered_name.set(static_cast<uint32_t>(length) + 1, 0);
  name_length.set(length + 1);
}

void draw_number_centred(int32_t x, int32_t y, uint32_t value) {
  char digits[NUMBER_TEXT_CAPACITY];
  format_number(value, digits);
  draw_text_centred(x, y, static_cast<int32_t>(std::strlen(digits)), digits);
}

void draw_table() {
  Surface* work = work_surface_slot.get();
  for (int32_t i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
    const int32_t y = TABLE_TOP + TABLE_LINE * i;
    // With new_place at -1 no row matches, so no frame is drawn.
    if (i == new_place.get()) {
      draw_line(work, 5, y, 635, y, NEW_ENTRY_COLOUR);
      draw_line(work, 5, y + 19, 635, y + 19, NEW_ENTRY_COLOUR);
      draw_line(work, 5, y, 5, y + 18, NEW_ENTRY_COLOUR);
      draw_line(work, 635, y, 635, y + 18, NEW_ENTRY_COLOUR);
    }
    const HighScoreEntry entry = high_score(i);
    const char* name = mem_string(entry.offset);
    // The length is bounded because a name that fills its field may have no NUL.
    draw_text(10, y + 14, static_cast<int32_t>(strnlen(name, HIGH_SCORE_NAME_SIZE)), name);
    char digits[NUMBER_TEXT_CAPACITY];
    format_number(entry.score().get(), digits);
    const int32_t length = static_cast<int32_t>(std::strlen(digits));
    // Scores are aligned on the right: their width is measured and taken off 630.
    draw_text(630 - text_width(length, digits), y + 14, length, digits);
  }
}

// From the name entry or the score to the table.
void show_table() {
  // Fades out first, so the change of screen happens in the dark.
  fade_palette(1, 6, 0, 255, 0);
  // Must be set before draw_mode, because high_scores_draw chooses what to draw by this flag.
  table_shown.set(1);
  load_picture(picture_surface.get(), mem_string(PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  draw_mode();
  fade_palette(1, 6, 0, 255, 1);
}

void place_score() {
  // The table is read again right before the insertion, so the new entry joins what the file holds
  // now.
  read_high_scores();
  const int32_t place = insert_high_score(typed_name(), final_score());
  // The write is tried only when data_file_exists returns 0, and a nonzero result from it counts
  // as unsaved. The notice waits until the table is on screen.
  const bool unsaved =
      data_file_exists(mem_string(HIGH_SCORE_FILE_NAME_OFFSET)) == 0 && write_high_scores() != 0;
  // Both flags are set before show_table, whose drawing uses the place to frame the new row.
  new_place.set(place);
  name_entry.set(0);
  show_table();
  if (unsaved) show_save_failed_notice();
}

// The Turkish letters of the key codes 225 ... 230 (Windows-1254), small and capital.
constexpr uint8_t TURKISH_SMALL[6] = {231, 240, 253, 246, 254, 252};
// The third pair is the dotless letter, whose capital is the plain I, 73.
constexpr uint8_t TURKISH_CAPITAL[6] = {199, 208, 73, 214, 222, 220};

}  // namespace

void high_scores_enter() {
  clear_refresh_lists();
  Surface* picture = picture_surface.get();
  clear_surface(picture, 0);
  load_picture(picture, mem_string(PICTURE_NAME), PALETTE_TO_TARGET, 0, 0);
  load_sprite_bank(0, mem_string(SPRITE_BANK_NAME));
  load_sprite_bank(1, mem_string(FONT_NAME));
  select_bank(0);
  select_font_bank(1);
  song_select(mem_string(SONG_NAME), 1);
  set_restore_source(work_surface_slot.get());
  set_draw_surface(back_buffer_slot.get());
  // Has to precede the comparison below, which needs the table's last score.
  read_high_scores();
  clear_name();
  screen_ms.set(0);
  caret_shown.set(0);
  new_place.set(-1);
  // Equalling the last score is enough to be asked for a name.
  name_entry.set(final_score() >= high_score(HIGH_SCORE_ENTRIES - 1).score().get() ? 1 : 0);
  table_shown.set(0);
  high_scores_draw();
}

// The typed name is left out here because high_scores_frame draws it over this background.
void high_scores_draw() {
  begin_screen_redraw();
  if (table_shown.get() == 1) {
    draw_table();
  } else if (name_entry.get() == 1) {
    draw_game_text_centred(320, 170, PROMPT_TEXT, 22);
    draw_game_text(70, 200, PROMPT_TEXT_2, 16);
  } else {
    draw_game_text_centred(320, 170, CAPTION_TEXT, 11);
    draw_number_centred(320, 200, final_score());
  }
  finish_screen_redraw();
}

void high_scores_frame() {
  restore_dirty();
  update_title_cursor();
  if (name_entry.get() == 1) {
    // The name goes on the back buffer and not on the work surface, so the clean background stays
    // available to wipe it.
    set_draw_target(back_buffer_slot.get());
    const int32_t length = typed_length();
    draw_text(NAME_X, NAME_Y, length, typed_name());
    if (caret_shown.get() == 1)
      draw_game_text(NAME_X + 1 + text_width(length, typed_name()), NAME_Y, CARET_TEXT, 1);
    // The caret flips between shown and hidden each time the interval has passed, and the time is
    // taken anew.
    if (clock_outside(screen_ms.get(), CARET_BLINK_MS)) {
      caret_shown.set(1 - caret_shown.get());
      screen_ms.set(game_clock_ms());
    }
    // Marks the whole text strip, so deleted letters and the hidden caret vanish when the buffer
    // is next restored.
    mark_changed(0, 210, 639, 234);
  }
  end_frame();
  // The same clock field serves the caret and this colour cycle; they do not clash because this
  // needs name_entry to be 0.
  if (table_shown.get() == 1 && name_entry.get() == 0 && clock_outside(screen_ms.get(), FRAME_CYCLE_MS)) {
    screen_ms.set(game_clock_ms());
    // The frame is drawn in colour 200 alone, so rotating the eight entries makes it run through
    // their colours.
    rotate_palette_down(200, 207, 1);
  }
  if (mouse_button.get() == 1) {
    if (name_entry.get() == 1) {
      // A click does not end the typing; it costs one frame's wait and is dropped.
      frame_wait(1);
    } else if (table_shown.get() == 1) {
      next_mode.set(MODE_TITLE);
      mode_change_pending.set(1);
    } else {
      show_table();
    }
    mouse_button.set(0);
  } else if (mouse_button.get() == 2) {
    mouse_button.set(0);
  }
}

namespace {

void pick_letter(int32_t step) {
  const bool turkish = translation_active() != 0;
  const uint8_t* letters = turkish ? TURKISH_LETTERS : LATIN_LETTERS;
  // The Latin string's closing NUL is not a letter, so it is taken off the count.
  const size_t count = turkish ? sizeof TURKISH_LETTERS : sizeof LATIN_LETTERS - 1;
  // The Turkish list is longer, 43 letters against 37, so an index of 40 kept from it would lie
  // past the Latin one.
  if (picker.letter >= count) picker.letter = 0;
  if (!picker.picking) {
    // The first press shows the letter it starts from; a full name takes none.
    const int32_t before = typed_length();
    append_byte(letters[picker.letter]);
    // Picking starts only if the name grew; otherwise later steps would change the last letter of
    // a full name.
    picker.picking = typed_length() > before;
    return;
  }
  // Stepping back adds count - 1 so the unsigned index cannot drop below zero: from 0 of 37 it
  // goes to 36, the space.
  picker.letter = step > 0 ? (picker.letter + 1) % count : (picker.letter + count - 1) % count;
  const int32_t length = typed_length();
  if (length > 0) entered_name.set(static_cast<uint32_t>(length) - 1, letters[picker.letter]);
}

}  // namespace

// The picker keys are handled first because they must not end the picking, as other keys do.
void name_entry_key(int32_t key) {
  const int32_t code = key & 0xFF;
  if (code == VK_PAD_LETTER_NEXT || code == VK_PAD_LETTER_BACK) {
    pick_letter(code == VK_PAD_LETTER_NEXT ? 1 : -1);
    return;
  }
  if (code == VK_PAD_LETTER_TAKE) {
    // The first take fixes the letter being picked; a take with none being picked finishes the
    // name.
    if (picker.picking) {
      picker.picking = false;
      return;
    }
    place_score();
    return;
  }
  // Any other key leaves the letter being picked as it is, typed.
  picker.picking = false;
  if (code == VK_RETURN) {
    place_score();
    return;
  }
  if (code == VK_BACK) {
    const int32_t length = typed_length();
    if (length > 0) {
      name_length.set(length - 1);
      entered_name.set(static_cast<uint32_t>(length) - 1, 0);
    }
    return;
  }
  if (code == VK_SPACE || (code >= VK_0 && code <= VK_0 + 9)) {
    // For the space and the digits the virtual-key code equals the character code.
    append_byte(static_cast<uint8_t>(code));
    return;
  }
  const bool shifted = shift_down.get() != 0;
  if (translation_active() != 0) {
    if (code >= VK_TR_C_CEDILLA && code <= VK_TR_U_UMLAUT) {
      const int32_t i = code - VK_TR_C_CEDILLA;
      append_byte(shifted ? TURKISH_CAPITAL[i] : TURKISH_SMALL[i]);
      return;
    }
    // On a Turkish layout the I key gives the dotless letter, so this key is the dotted i.
    if (code == 'I' && has_turkish_keyboard() != 0) {
      // 221 is the dotted capital and 105 the small i. Without a Turkish keyboard the key falls
      // through to the plain letters below.
      append_byte(shifted ? 221 : 105);
      return;
    }
  }
  // Letter keys carry the capital's code, and adding 32 gives the small one: 65 becomes 97. Other
  // keys type nothing.
  if (code >= VK_A && code <= VK_A + 25) append_byte(static_cast<uint8_t>(shifted ? code : code + 32));
}
