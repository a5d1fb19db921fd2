// Start menu, ESC menu and the continue request.
#pragma once

#include "frontend/settings.h"

// 0 quit, 1 new game, 2 continue the saved game. `translation_folder` may be null.
int start_menu(Settings& settings, const char* translation_folder);
void esc_menu_enable(int flag);
void continue_request();
