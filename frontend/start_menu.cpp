/*
 * Shows the settings-and-buttons menu and returns the player's decision: 0 to quit, 1 to start, 2
 * to continue. start_menu loads palettes and fonts, builds the button list, then repeats
 * run_frame, which takes input, draws and presents, until Menu::result stops being negative. One
 * Menu holds the state of a run, and the caller's Settings record is changed in place through it.
 * Rows and buttons share one numbering, rows first, which menu_hit, the key handling and the
 * drawing must agree on. Missing palettes or game fonts also return 1, so the game starts without
 * a menu.
 */
#include "frontend/start_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/folders.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "frontend/continue_save.h"
#include "frontend/flags.h"
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/input.h"
#include "platform/start_trace.h"
#include "platform/video.h"

namespace {

constexpr int32_t GLYPH_SETS = 8;
constexpr int32_t TRANSLATED = 4;  // sets 4..7 mirror sets 0..3 from the translation folder
// Indexed by the SET_ values. The first two files are loaded with the opening palette and the
// other two with the lobby palette, so reordering them changes their colours too.
constexpr const char* GLYPH_FILES[4] = {"CARVED2.SBK", "GLOSSY.SBK", "LETTERS.SBK", "MINILET.SBK"};
enum : int32_t { SET_TITLE = 0, SET_ROWS = 1, SET_BUTTONS = 2, SET_FOOTER = 3 };

// Each row's click band is 27 pixels high with one pixel free below it: row 0 takes y 142..168,
// row 1 takes 170..196. The text baseline lies 20 below the band's top.
constexpr int32_t ROW_TOP = 142;
constexpr int32_t ROW_PITCH = 28;
constexpr int32_t ROW_BASELINE = 162;
constexpr int32_t LABEL_X = 60;
constexpr int32_t VALUE_X = 430;  // value centre, and the click's backward/forward split
constexpr int32_t FLAG_GAP = 38;  // room for the flag between "< value" and ">"
constexpr float BUTTON_SCALE = 0.8f;

MenuFrameHook frame_hook = nullptr;

// One language's strings. The name arrays are indexed by the setting's value and `buttons` by
// MENU_BUTTON_ kind, so their order is part of the logic. The button strings are used as printf
// formats.
struct Texts {
  const char* labels[SETTINGS_ROW_COUNT];
  const char* display[2];
  const char* language[2];
  const char* sides[3];
  const char* off_on[2];
  const char* esc[2];
  const char* subtitle;
  const char* buttons[3];
  const char* credit;
  const char* hint;
};

// UTF-8; converted to the fonts' code page when drawn.
const Texts ENGLISH = {
    {"DISPLAY:", "LANGUAGE:", "SIDES:", "CRT FILTER:", "ESC MENU:", "SOUND:", "MUSIC:", "RECORDING:"},
    {"WINDOW", "FULLSCREEN"},
    {"ORIGINAL", "TURKISH"},
    {"OFF", "COPPER BARS", "AMBIENT"},
    {"OFF", "ON"},
    {"ORIGINAL", "ON"},
    "SETTINGS",
    {"CONTINUE - LEVEL %d", "START GAME", "QUIT"},
    "Recomp: Zarbelik",
    "Mouse or arrow keys, Enter",
};
// Filled by position, so each string must stand where its counterpart stands in ENGLISH.
const Texts TURKISH = {
    {"GÖRÜNTÜ:", "DİL:", "YAN SÜS:", "CRT FİLTRESİ:", "ESC MENÜSÜ:", "SES:", "MÜZİK:", "OTURUM KAYDI:"},
    {"PENCERE", "TAM EKRAN"},
    {"ORİJİNAL", "TÜRKÇE"},
    {"KAPALI", "RENK BANTLARI", "YANSIMA"},
    {"KAPALI", "AÇIK"},
    {"ORİJİNAL", "AÇIK"},
    "AYARLAR",
    {"DEVAM ET - BÖLÜM %d", "OYUNA BAŞLA", "ÇIKIŞ"},
    "Recomp & Çeviri: Zarbelik",
    "Fare ya da yön tuşları, Enter",
};

// The kind is stored because a button's place does not give it: without a saved game, START is
// button 0.
struct MenuButton {
  int32_t kind;
  int32_t y;
};

struct Menu {
  Settings* settings = nullptr;
  GlyphSet glyphs[GLYPH_SETS];
  bool turkish_available = false;
  bool have_continue = false;
  ContinueData continue_data;
  MenuButton buttons[3];
  int32_t button_count = 0;
  int32_t selection = MENU_FIRST_BUTTON;
  // Negative while the menu is open; the first value of 0 or more ends the loop and is returned.
  int32_t result = -1;
  int32_t last_x = 0;
  int32_t last_y = 0;
  std::vector<uint32_t> frame;
  // Text of the SOUND and MUSIC numbers, one buffer each. value_name returns pointers into these,
  // valid until the same row is formatted again.
  char number_texts[2][16];
};

// Kinds 0, 1, 2 become results 2, 1, 0, so QUIT gives the same 0 as Escape.
int32_t button_result(int32_t kind) {
  return kind == MENU_BUTTON_CONTINUE ? 2 : kind == MENU_BUTTON_START ? 1 : 0;
}

// The names are indexed by the setting; a value the file never gives (the record can
// be filled by other callers) must not index past them.
const char* pick(const char* const* names, int32_t count, int32_t value) {
  return names[value >= 0 && value < count ? value : 0];
}
const char* pick_flag(const char* const names[2], int32_t value) { return names[value != 0 ? 1 : 0]; }

// The row numbers follow the order of Texts::labels and the rows change_setting expects; a new row
// has to be added in all three places.
const char* value_name(Menu& m, const Texts& t, int32_t row) {
  const Settings& s = *m.settings;
  switch (row) {
    case 0:
      return pick_flag(t.display, s.tam_ekran);
    case 1:
      return pick_flag(t.language, s.turkce);
    case 2:
      return pick(t.sides, 3, s.yan);
    case 3:
      return pick_flag(t.off_on, s.crt);
    case 4:
      return pick_flag(t.esc, s.esc);
    case 7:
      return pick_flag(t.off_on, s.oturum);
    // Rows 5 and 6, the volumes. Zero reads as OFF, other values as the number; `row - 5` picks
    // the buffer, so no other row may arrive here.
    default: {
      const int32_t v = row == 5 ? s.ses : s.muzik;
      if (v == 0) return t.off_on[0];
      char* buffer = m.number_texts[row - 5];
      std::snprintf(buffer, sizeof m.number_texts[0], "%d", v);
      return buffer;
    }
  }
}

// Ignores settings rows. The selection must be below MENU_FIRST_BUTTON + button_count, which the
// wrap in handle_key and the range of menu_hit ensure.
void choose(Menu& m, int32_t selection) {
  if (selection < MENU_FIRST_BUTTON) return;
  m.result = button_result(m.buttons[selection - MENU_FIRST_BUTTON].kind);
}

void handle_key(Menu& m, int32_t key) {
  const int32_t n = MENU_FIRST_BUTTON + m.button_count;
  const bool on_row = m.selection < MENU_FIRST_BUTTON;
  switch (key) {
    case VK_ESCAPE:
      m.result = 0;
      break;
    case VK_UP:
      // Adding n first keeps the dividend from going negative: with three buttons n is 11, and up
      // from row 0 gives (0 + 10) % 11 = 10, the last button.
      m.selection = (m.selection + n - 1) % n;
      break;
    case VK_DOWN:
      m.selection = (m.selection + 1) % n;
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (on_row) change_setting(*m.settings, m.selection, key == VK_LEFT ? -1 : 1, m.turkish_available);
      break;
    case VK_RETURN:
    case VK_SPACE:
      if (on_row) {
        change_setting(*m.settings, m.selection, 1, m.turkish_available);
      } else {
        choose(m, m.selection);
      }
      break;
    default:
      break;
  }
}

// Uses the pointer's position at the time the event is handled, not one carried by the event.
void handle_click(Menu& m) {
  int32_t x = 0, y = 0;
  get_mouse_position(&x, &y);
  const int32_t hit = menu_hit(x, y, m.button_count);
  if (hit < 0) return;
  if (hit < MENU_FIRST_BUTTON) {
    // The split is at the value's centre, so a click on the label, far to the left, also steps
    // backwards.
    change_setting(*m.settings, hit, x < VALUE_X ? -1 : 1, m.turkish_available);
    m.selection = hit;
  } else {
    choose(m, hit);
  }
}

void take_events(Menu& m) {
  InputEvent e;
  // The first decision ends the menu; later events are left to the game.
  while (m.result < 0 && poll_input_event(&e)) {
    if (e.kind == EVENT_QUIT) {
      m.result = 0;
    } else if (e.kind == EVENT_KEY_DOWN) {
      handle_key(m, e.key);
    } else if (e.kind == EVENT_BUTTON_DOWN && e.button == 1) {
      handle_click(m);
    }
  }
}

void hover(Menu& m) {
  int32_t x = 0, y = 0;
  get_mouse_position(&x, &y);
  // A resting pointer must not take the selection back from the arrow keys, so only a move since
  // the last frame counts.
  if (x == m.last_x && y == m.last_y) return;
  const int32_t hit = menu_hit(x, y, m.button_count);
  // Moving onto empty space keeps the last selection, so there is always one for Enter to act on.
  if (hit >= 0) m.selection = hit;
  m.last_x = x;
  m.last_y = y;
}

void draw_row(Menu& m, const Texts& t, const GlyphSet& set, int32_t row) {
  uint32_t* frame = m.frame.data();
  const int32_t y = ROW_BASELINE + ROW_PITCH * row;
  int tint = row == m.selection ? TINT_LIGHT : TINT_NONE;
  // Comes after the selection tint on purpose: a language row that cannot change stays dim even
  // when selected.
  if (row == 1 && !m.turkish_available) tint = TINT_DIM;
  draw_glyph_text(set, frame, LABEL_X, y, to_font_text(t.labels[row]), tint);
  char text[96];
  if (row != 1) {
    std::snprintf(text, sizeof text, "< %s >", value_name(m, t, row));
    draw_glyph_text_centred(set, frame, VALUE_X, y, to_font_text(text), tint);
    return;
  }
  std::snprintf(text, sizeof text, "< %s", value_name(m, t, row));
  const char* left = to_font_text(text);
  const int32_t e = static_cast<int32_t>(glyph_text_width(set, left));
  const int32_t g = static_cast<int32_t>(glyph_text_width(set, ">"));
  // Centres value, flag gap and ">" as one block. With e = 120 and g = 10 the block is 168 wide:
  // it starts at 346, the flag stands at 474, and ">" runs from 504 to 514.
  const int32_t f = VALUE_X - (e + g + FLAG_GAP) / 2;
  draw_glyph_text(set, frame, f, y, left, tint);
  draw_flag(m.settings->turkce ? FLAG_CRESCENT_AND_STAR : FLAG_STARS_AND_STRIPES, frame, f + 8 + e, y - 15);
  draw_glyph_text(set, frame, f + FLAG_GAP + e, y, ">", tint);
}

void draw_menu(Menu& m) {
  const bool turkish = m.settings->turkce != 0;
  const Texts& t = turkish ? TURKISH : ENGLISH;
  // Texts and fonts switch together. Sets 4..7 are usable only after load_translated_group
  // succeeded, which is why start_menu clears `turkce` otherwise.
  const GlyphSet* sets = m.glyphs + (turkish ? TRANSLATED : 0);
  uint32_t* frame = m.frame.data();
  // The bars cover just the top 140 rows; without the clear, the previous frame's text would
  // remain below them.
  std::memset(frame, 0, m.frame.size() * sizeof frame[0]);
  draw_copper_bars(frame, static_cast<uint32_t>(ticks_ms()));

  draw_glyph_text_centred(sets[SET_TITLE], frame, 320, 92, "KORVAN", TINT_NONE);
  draw_glyph_text_centred(sets[SET_ROWS], frame, 320, 132, to_font_text(t.subtitle), TINT_NONE);
  for (int32_t row = 0; row < SETTINGS_ROW_COUNT; ++row) draw_row(m, t, sets[SET_ROWS], row);

  for (int32_t k = 0; k < m.button_count; ++k) {
    const MenuButton& b = m.buttons[k];
    char text[64];
    // The stored level counts from 0, so level 4 reads "LEVEL 5". The formats without %d ignore
    // the extra argument.
    std::snprintf(text, sizeof text, t.buttons[b.kind], m.continue_data.level + 1);
    const int tint = m.selection == MENU_FIRST_BUTTON + k ? TINT_AMBER : TINT_NONE;
    draw_glyph_text_scaled_centred(sets[SET_BUTTONS], frame, 320, b.y, to_font_text(text), tint,
                                   BUTTON_SCALE);
  }

  const GlyphSet& footer = sets[SET_FOOTER];
  draw_glyph_text(footer, frame, 6, 474, to_font_text(t.credit), TINT_NONE);
  const char* hint = to_font_text(t.hint);
  draw_glyph_text(footer, frame, 634 - static_cast<int32_t>(glyph_text_width(footer, hint)), 474, hint,
                  TINT_NONE);
}

// Input comes before drawing, so the frame already shows its effect. The frame in which the
// decision falls is still drawn and presented.
void run_frame(Menu& m) {
  take_events(m);
  hover(m);
  // Read back each frame so that the DISPLAY row shows the window's real state, whatever changed
  // it.
  m.settings->tam_ekran = is_fullscreen();
  draw_menu(m);
  if (frame_hook)
    frame_hook(MenuFrameView{m.frame.data(), m.selection, m.settings->turkce, m.turkish_available ? 1 : 0,
                             m.button_count});
  present_rgb_frame(m.frame.data());
}

void free_glyphs(Menu& m) {
  for (GlyphSet& set : m.glyphs) free_glyph_set(&set);
}

// Sets first..first+3 from `folder`; false when any of them fails.
bool load_group(Menu& m, int32_t first, const char* folder, const uint32_t opening[256],
                const uint32_t lobby[256]) {
  // The load stands left of `&& all`, so the remaining sets are still tried after one has failed.
  bool all = true;
  for (int32_t i = 0; i < 4; ++i)
    all = load_glyph_set(&m.glyphs[first + i], folder, GLYPH_FILES[i], i < 2 ? opening : lobby) != 0 && all;
  return all;
}

// The translated sets. A folder holding some of the fonts is a translation whose
// preparation could not build the others: those are the game's own, as everywhere else.
// A folder holding none of them (the texts' source folder) gives no Turkish menu.
bool load_translated_group(Menu& m, const char* folder, const uint32_t opening[256],
                           const uint32_t lobby[256]) {
  bool loaded[4];
  bool any = false;
  for (int32_t i = 0; i < 4; ++i) {
    loaded[i] =
        load_glyph_set(&m.glyphs[TRANSLATED + i], folder, GLYPH_FILES[i], i < 2 ? opening : lobby) != 0;
    any = any || loaded[i];
  }
  // Must come before the fallback below, which would otherwise fill all four sets from the game's
  // folder and pass them off as a translation.
  if (!any) return false;
  bool all = true;
  for (int32_t i = 0; i < 4; ++i) {
    if (!loaded[i])
      loaded[i] = load_glyph_set(&m.glyphs[TRANSLATED + i], game_folder(), GLYPH_FILES[i],
                                 i < 2 ? opening : lobby) != 0;
    all = all && loaded[i];
  }
  return all;
}

}  // namespace

// Three buttons get baselines 384, 422 and 460; two get 396 and 438.
int32_t menu_button_y(int32_t count, int32_t k) { return count >= 3 ? 384 + 38 * k : 396 + 42 * k; }

int32_t menu_hit(int32_t x, int32_t y, int32_t button_count) {
  // The buttons first: the last row's band reaches into the first of three buttons', and
  // a click there keeps starting the game as it did before that row was added.
  for (int32_t k = 0; k < button_count; ++k) {
    // The band runs from 28 above the baseline to 6 below. With three buttons the first covers y
    // 356..390 and row 7 covers 338..364, so 356..364 is shared.
    const int32_t b = menu_button_y(button_count, k);
    if (y >= b - 28 && y <= b + 6 && x >= 120 && x <= 519) return MENU_FIRST_BUTTON + k;
  }
  for (int32_t k = 0; k < SETTINGS_ROW_COUNT; ++k)
    if (y >= ROW_TOP + ROW_PITCH * k && y <= ROW_TOP + 26 + ROW_PITCH * k && x >= 40 && x <= 599) return k;
  return -1;
}

void draw_copper_bars(uint32_t* frame, uint32_t ticks) {
  static constexpr float COLOURS[5][3] = {
      {1.0f, 0.3f, 0.2f}, {1.0f, 0.8f, 0.1f}, {0.2f, 0.9f, 0.3f}, {0.2f, 0.6f, 1.0f}, {0.8f, 0.3f, 1.0f}};
  const float s = static_cast<float>(ticks) / 1000.0f;
  for (int32_t i = 0; i < MENU_COPPER_ROWS; ++i) {
    const float fi = static_cast<float>(i);
    // Brightness over the height: rising over the first 12 rows, full up to row 120, then falling.
    // Rows 6 and 130 are both at half.
    const float e = i < 12 ? fi / 12.0f : i <= 120 ? 1.0f : static_cast<float>(140 - i) / 20.0f;
    float rgb[3] = {4.0f, 3.0f, 14.0f};
    for (int j = 0; j < 5; ++j) {
      const float fj = static_cast<float>(j);
      // Each bar's centre swings between rows 12 and 128, with its own speed and phase.
      const float c = std::sin(s * (0.17f * fj + 0.7f) + 1.3f * fj) * 58.0f + 70.0f;
      const float d = (fi - c) / 9.0f;
      if (d <= -1.0f || d >= 1.0f) continue;
      const float w = 1.0f - d * d;
      // The weight is 1 at the centre and 0 at nine rows' distance; halfway, w is 0.75 and the
      // weight about 0.58. The fourth power adds a narrow bright core.
      const float weight = 0.4f * (w * w * w * w) + 0.6f * w;
      for (int ch = 0; ch < 3; ++ch) rgb[ch] += COLOURS[j][ch] * 190.0f * weight;
    }
    uint32_t channel[3];
    for (int ch = 0; ch < 3; ++ch) {
      // Overlapping bars add up and can pass 255, so the sum is capped; it cannot be negative.
      const float v = rgb[ch] * e;
      channel[ch] = static_cast<uint32_t>(v < 255.0f ? v : 255.0f);
    }
    const uint32_t pixel = 0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
    uint32_t* row = frame + static_cast<size_t>(i) * FRONT_WIDTH;
    for (int32_t x = 0; x < FRONT_WIDTH; ++x) row[x] = pixel;
  }
}

void set_menu_frame_hook(MenuFrameHook hook) { frame_hook = hook; }

int start_menu(Settings& settings, const char* translation_folder, Settings* shown) {
  // Filled at once so that the early returns below also leave the caller a valid record.
  if (shown) *shown = settings;
  tv_filter_enable(settings.crt);
  uint32_t opening[256], lobby[256];
  if (!read_palette_argb("OPENING.PCX", opening) || !read_palette_argb("LOBBY.PCX", lobby)) return 1;
  start_trace("palettes");

  Menu m;
  m.settings = &settings;
  if (!load_group(m, 0, game_folder(), opening, lobby)) {
    free_glyphs(m);
    return 1;
  }
  if (translation_folder && translation_folder[0])
    m.turkish_available = load_translated_group(m, translation_folder, opening, lobby);
  // Keeps draw_menu away from translated sets that did not load completely.
  if (!m.turkish_available) settings.turkce = 0;
  start_trace("fonts");
  // Taken again after the language was forced: if the file says 1 and no translation exists, shown
  // and chosen are both 0, so settings_to_save sees no change and keeps the file's 1.
  if (shown) {
    *shown = settings;
    shown->tam_ekran = is_fullscreen();  // what the DISPLAY row shows from the first frame on
  }

  m.have_continue = continue_read(&m.continue_data) != 0;
  start_trace("continue save");
  if (m.have_continue) m.buttons[m.button_count++] = MenuButton{MENU_BUTTON_CONTINUE, 0};
  m.buttons[m.button_count++] = MenuButton{MENU_BUTTON_START, 0};
  m.buttons[m.button_count++] = MenuButton{MENU_BUTTON_QUIT, 0};
  // A second pass, because the spacing depends on the final number of buttons.
  for (int32_t k = 0; k < m.button_count; ++k) m.buttons[k].y = menu_button_y(m.button_count, k);

  m.frame.assign(static_cast<size_t>(FRONT_WIDTH) * FRONT_HEIGHT, 0);
  m.selection = MENU_FIRST_BUTTON;
  m.result = -1;
  // The pointer is put inside the first button's band, and the same position is recorded as seen,
  // so hover does not take this placement for a move by the player.
  m.last_x = 320;
  m.last_y = m.buttons[0].y - 12;
  set_mouse_position(m.last_x, m.last_y);

  set_cursor_visible(1);
  set_side_style(settings.yan);
  set_crt_filter(settings.crt);
  set_effects_volume(settings.ses);
  music_set_volume(settings.muzik);

  while (m.result < 0) run_frame(m);

  set_cursor_visible(0);
  free_glyphs(m);
  return m.result;
}
