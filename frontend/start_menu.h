// The start menu's layout and drawing pieces, apart from its loop (menus.h).
#pragma once

#include <cstdint>

inline constexpr int32_t MENU_FIRST_BUTTON = 8;  // selections 0..7 are the settings rows
inline constexpr int32_t MENU_COPPER_ROWS = 140;

enum : int32_t { MENU_BUTTON_CONTINUE = 0, MENU_BUTTON_START = 1, MENU_BUTTON_QUIT = 2 };

// Baseline y of button k of `count` (2 or 3).
int32_t menu_button_y(int32_t count, int32_t k);
// 0..7 for a settings row, 8 + k for button k, -1 for no hit.
int32_t menu_hit(int32_t x, int32_t y, int32_t button_count);
// The moving bars into rows 0..139 of a 640 x 480 XRGB frame at the given tick count.
void draw_copper_bars(uint32_t* frame, uint32_t ticks);

// What a finished menu frame showed, for automated checks.
struct MenuFrameView {
  const uint32_t* pixels;  // 640 x 480, valid during the call only
  int32_t selection;
  int32_t turkish;  // the frame's language
  int32_t turkish_available;
  int32_t button_count;
};
using MenuFrameHook = void (*)(const MenuFrameView& view);
// Called after every menu frame is drawn, before it is presented; null to stop.
void set_menu_frame_hook(MenuFrameHook hook);
