// The in-game ESC menu as the main loop sees it.
#pragma once

#include <cstdint>

#include "platform/input.h"

// 1 when the menu opened, else 0 (an Escape key press or a right-button press).
int esc_menu_open();
// 1 when the event was consumed by the menu; offered every input event first.
int esc_menu_filter(const InputEvent& event);
// One step of the menu after every game frame.
void esc_menu_frame();

inline constexpr int32_t ESC_BUTTON_COUNT = 4;
enum : int32_t { ESC_RESUME = 0, ESC_SAVE_AND_QUIT = 1, ESC_MAIN_MENU = 2, ESC_QUIT = 3 };

// Button 0..3 under (x, y), or -1, in the layout of the present (or last) opening.
int32_t esc_menu_hit(int32_t x, int32_t y);
// 1 when the menu was opened by a finger (finger_in_use): its buttons then stand far
// enough apart for fingers; a mouse or keys open it as it always was.
int esc_menu_for_fingers();
// State for automated checks.
int esc_menu_is_open();
int32_t esc_menu_selection();
// 1 after a SAVE AND QUIT that could not write the save, until the menu opens again.
int esc_menu_save_failed();
// The overlay as last drawn (640 x 480 ARGB), or null before the first drawing.
const uint32_t* esc_menu_overlay();
// Whether the menu may open; 1 at start.
int esc_menu_enabled();
// Back to the state at start: closed, enabled, its font to be loaded afresh.
void esc_menu_reset();
