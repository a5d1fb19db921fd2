// The in-game ESC menu as the main loop sees it.
#pragma once

#include "platform/input.h"

// 1 when the menu opened, else 0 (an Escape key press or a right-button press).
int esc_menu_open();
// 1 when the event was consumed by the menu; offered every input event first.
int esc_menu_filter(const InputEvent& event);
// One step of the menu after every game frame.
void esc_menu_frame();
