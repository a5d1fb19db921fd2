// Start menu, ESC menu and the continue request.
#pragma once

#include "frontend/settings.h"

// 0 quit, 1 new game, 2 continue the saved game. `translation_folder` may be null.
// `shown`, when given, receives the record as the menu first showed it (the language
// forced off without translated fonts, the display as the window is), so that the
// caller can tell the player's changes from values this run forced.
int start_menu(Settings& settings, const char* translation_folder, Settings* shown = nullptr);
void esc_menu_enable(int flag);
void continue_request();
