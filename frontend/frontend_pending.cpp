// The start menu, ESC menu, settings file and translation are not built yet: these
// keep the defaults, start a new game at once and leave the game in English.
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "frontend/translation.h"

void settings_load(Settings& settings) { settings = Settings{}; }
void settings_save(const Settings&) {}
int start_menu(Settings&, const char*) { return 1; }
void esc_menu_enable(int) {}
void continue_request() {}
const char* translation_prepare(const char*, const char*) { return nullptr; }
int translation_load() { return 0; }
