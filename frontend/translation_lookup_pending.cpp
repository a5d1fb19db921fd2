// The translation layer is not built yet: no translation is ever active.
#include "frontend/translation_lookup.h"

int translation_active() { return 0; }
const char* translation_lookup(const char*) { return nullptr; }
