/*
 * Runs the pause menu drawn over a game in play. Opening it pauses the game, picks a layout and
 * draws a full-frame overlay; from then on the event filter swallows keys and clicks, while the
 * per-frame step follows the pointer and redraws when something changed. Keys, clicks and hovering
 * all work through one shared selection, which activation turns into resuming, saving, leaving for
 * the title or quitting. Layout, selection and the redraw flag are file-level state, so there is
 * one menu at a time.
 */
#include "frontend/esc_menu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/folders.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "frontend/continue_save.h"
#include "frontend/menus.h"
#include "frontend/save_notice.h"
#include "frontend/translation_lookup.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "platform/video.h"

namespace {

constexpr uint32_t PAUSE_TEXT_ADDRESS = 0x416604;  // the game's own pause message
constexpr int32_t OPEN_MOUSE_X = 320;
constexpr uint32_t SHADE = 0xC0000000u;  // black at alpha 192
constexpr float BUTTON_SCALE = 0.8f;

struct EscButton {
  const char* key;
  const char* text;
};
// The order must match the ESC_ constants, because the index drawn and hit is the selection that
// activate() switches on.
constexpr EscButton BUTTONS[ESC_BUTTON_COUNT] = {
    {"esc_devam", "RESUME"},
    {"esc_kaydet", "SAVE AND QUIT"},
    {"esc_ana_menu", "MAIN MENU"},
    {"esc_cik", "QUIT GAME"},
};

// Where the menu's parts stand: a button's text at first_y + step * i (its base line),
// its target from hit_above above that to hit_below below it, 400 pixels wide.
struct EscLayout {
  // open_mouse_y lies inside the first button's target in both layouts: 228 within 210 to 248, and
  // 139 within 101 to 176. The pointer therefore starts on RESUME.
  int32_t pause_y, line_y, first_y, step, hit_above, hit_below, save_failed_y, open_mouse_y;
};
// For the mouse and keys: the targets 39 pixels high.
constexpr EscLayout MOUSE_LAYOUT = {150, 172, 240, 42, 30, 8, 420, 228};
// Opened by a finger: the buttons 76 pixels apart with targets touching, so that each
// is at least 44 CSS pixels (7 mm at 160 dpi) on a phone held upright (the picture 390
// pixels wide: 76 x 390 / 640 = 46), and more held sideways.
constexpr EscLayout FINGER_LAYOUT = {60, 82, 150, 76, 49, 26, 446, 139};

// Chosen at each opening and kept after closing; drawing and hit testing both read it, so they
// agree.
const EscLayout* layout = &MOUSE_LAYOUT;

bool esc_enabled = true;
bool esc_open = false;
int32_t esc_selection = 0;
bool esc_dirty = false;
bool esc_save_failed = false;  // the last SAVE AND QUIT of this opening failed
// The pointer position last handled. Hovering counts only when it changes, so a resting mouse does
// not undo a choice made with the keys.
int32_t last_x = 0;
int32_t last_y = 0;
GlyphSet esc_glyphs;
int esc_glyphs_language = -1;
std::vector<uint32_t> esc_overlay;

// Leaves the game's paused flag alone; callers decide whether play goes on.
void close_menu() {
  esc_open = false;
  set_overlay(nullptr);
  set_cursor_visible(0);
}

// Reloads the letters when the active translation has changed. After a failed load the language
// stays -1 and the next opening tries again.
bool load_glyphs() {
  const int t = translation_active();
  if (esc_glyphs.count > 0 && t == esc_glyphs_language) return true;
  free_glyph_set(&esc_glyphs);
  esc_glyphs_language = -1;
  if (!load_menu_letters(&esc_glyphs)) return false;
  esc_glyphs_language = t;
  return true;
}

void draw_menu() {
  if (esc_overlay.empty()) esc_overlay.resize(static_cast<size_t>(FRONT_WIDTH) * FRONT_HEIGHT);
  uint32_t* pixels = esc_overlay.data();
  for (uint32_t& p : esc_overlay) p = SHADE;
  draw_glyph_text_centred(esc_glyphs, pixels, 320, layout->pause_y, translated_text(PAUSE_TEXT_ADDRESS),
                          TINT_NONE);
  uint32_t* line = pixels + layout->line_y * FRONT_WIDTH + 140;
  // Brightness rises linearly to the middle and falls again: k = 0 is black, k = 90 gives 75, 75,
  // 100 and k = 180 gives 150, 150, 200.
  for (int k = 0; k < 360; ++k) {
    const float w = 1.0f - static_cast<float>(std::abs(k - 180)) / 180.0f;
    const auto a = static_cast<uint32_t>(w * 150.0f);
    const auto b = static_cast<uint32_t>(w * 200.0f);
    line[k] = 0xFF000000u | a << 16 | a << 8 | b;
  }
  for (int32_t i = 0; i < ESC_BUTTON_COUNT; ++i) {
    const char* text = translation_lookup(BUTTONS[i].key);
    if (!text) text = BUTTONS[i].text;
    draw_glyph_text_scaled_centred(esc_glyphs, pixels, 320, layout->first_y + layout->step * i, text,
                                   i == esc_selection ? TINT_AMBER : TINT_NONE, BUTTON_SCALE);
  }
  if (esc_save_failed)
    draw_glyph_text_scaled_centred(esc_glyphs, pixels, 320, layout->save_failed_y, save_failed_text(),
                                   TINT_AMBER, BUTTON_SCALE);
  set_overlay(pixels);
  esc_dirty = false;
}

void activate() {
  if (esc_selection == ESC_SAVE_AND_QUIT && !continue_write()) {
    // The progress would be lost: the game stays paused under the menu, which now
    // says so, and the player chooses again.
    const int error = errno;
    // errno was copied first because later library calls may change it.
    std::fprintf(stderr, "Korvan: oyun kaydedilemedi (devam.ini: %s).%s\n", std::strerror(error),
                 session_failure_note().c_str());
    esc_save_failed = true;
    esc_dirty = true;
    return;
  }
  // Closing does not touch esc_selection, so the switch below still sees the chosen button.
  close_menu();
  switch (esc_selection) {
    case ESC_RESUME:
      paused.set(0);
      break;
    case ESC_SAVE_AND_QUIT:
      request_quit();
      break;
    case ESC_MAIN_MENU:
      paused.set(0);
      mode_change_pending.set(1);
      next_mode.set(MODE_TITLE);
      break;
    default:
      request_quit();
      break;
  }
}

void select_and_activate(int32_t button) {
  esc_selection = button;
  activate();
}

}  // namespace

void esc_menu_enable(int flag) { esc_enabled = flag != 0; }
int esc_menu_enabled() { return esc_enabled ? 1 : 0; }
int esc_menu_is_open() { return esc_open ? 1 : 0; }
int32_t esc_menu_selection() { return esc_selection; }
int esc_menu_save_failed() { return esc_save_failed ? 1 : 0; }
const uint32_t* esc_menu_overlay() { return esc_overlay.empty() ? nullptr : esc_overlay.data(); }

// Bounds are inclusive. With the mouse layout, button 0 covers y 210 to 248 and button 1 covers
// 252 to 290, so y = 250 returns -1; the finger layout leaves no such gaps.
int32_t esc_menu_hit(int32_t x, int32_t y) {
  for (int32_t i = 0; i < ESC_BUTTON_COUNT; ++i) {
    const int32_t base = layout->first_y + layout->step * i;
    if (y >= base - layout->hit_above && y <= base + layout->hit_below && x >= 120 && x <= 519) return i;
  }
  return -1;
}

int esc_menu_for_fingers() { return layout == &FINGER_LAYOUT ? 1 : 0; }

int esc_menu_open() {
  if (!esc_enabled || esc_open || game_mode.get() != MODE_PLAY || serve_over.get() != 0 || paused.get() != 0)
    return 0;
  // Loaded before any state changes, so a failure leaves the game running unpaused.
  if (!load_glyphs()) return 0;
  layout = finger_in_use() != 0 ? &FINGER_LAYOUT : &MOUSE_LAYOUT;
  esc_open = true;
  esc_save_failed = false;
  esc_selection = ESC_RESUME;
  esc_dirty = true;
  paused.set(1);
  set_mouse_position(OPEN_MOUSE_X, layout->open_mouse_y);
  // Recording the position just set keeps the next frame from taking the jump for a movement by
  // the player.
  last_x = OPEN_MOUSE_X;
  last_y = layout->open_mouse_y;
  set_cursor_visible(1);
  draw_menu();
  return 1;
}

// While the menu is open, key and button events return 1 even when they do nothing here, so the
// game does not act on them; other kinds pass through.
int esc_menu_filter(const InputEvent& event) {
  if (!esc_open) return 0;
  switch (event.kind) {
    case EVENT_KEY_DOWN:
      switch (event.key) {
        case VK_ESCAPE:
          select_and_activate(ESC_RESUME);
          break;
        case VK_UP:
        case 'W':
          // Adding the count less one steps back without going negative: 0 becomes 3.
          esc_selection = (esc_selection + ESC_BUTTON_COUNT - 1) % ESC_BUTTON_COUNT;
          esc_dirty = true;
          break;
        case VK_DOWN:
        case 'S':
          esc_selection = (esc_selection + 1) % ESC_BUTTON_COUNT;
          esc_dirty = true;
          break;
        case VK_RETURN:
        case VK_SPACE:
          activate();
          break;
        default:
          break;
      }
      return 1;
    case EVENT_KEY_UP:
    case EVENT_BUTTON_UP:
      return 1;
    case EVENT_BUTTON_DOWN:
      if (event.button == 1) {
        int32_t x = 0, y = 0;
        get_mouse_position(&x, &y);
        // Tested afresh at the click, since the selection may lag behind the pointer until the
        // next frame step.
        const int32_t hit = esc_menu_hit(x, y);
        if (hit >= 0) select_and_activate(hit);
      } else if (event.button == 2) {
        select_and_activate(ESC_RESUME);
      }
      return 1;
    default:
      return 0;
  }
}

void esc_menu_frame() {
  if (!esc_open) return;
  int32_t x = 0, y = 0;
  get_mouse_position(&x, &y);
  if (x != last_x || y != last_y) {
    const int32_t hit = esc_menu_hit(x, y);
    if (hit >= 0 && hit != esc_selection) {
      esc_selection = hit;
      esc_dirty = true;
    }
    last_x = x;
    last_y = y;
  }
  // If the game left play or was unpaused by other means, the menu only takes itself down and
  // leaves the game's state as it found it.
  if (game_mode.get() != MODE_PLAY || paused.get() != 1) {
    close_menu();
  } else if (esc_dirty) {
    draw_menu();
  }
}

void esc_menu_reset() {
  close_menu();
  // With the letters freed and the language at -1, the next opening must load them again.
  free_glyph_set(&esc_glyphs);
  esc_glyphs_language = -1;
  esc_selection = 0;
  esc_dirty = false;
  esc_enabled = true;
  layout = &MOUSE_LAYOUT;
}
