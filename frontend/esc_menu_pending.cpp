// The ESC menu is not built yet: it never opens and never takes an event, so Escape
// acts as in the game.
#include "frontend/esc_menu.h"

int esc_menu_open() { return 0; }
int esc_menu_filter(const InputEvent&) { return 0; }
void esc_menu_frame() {}
