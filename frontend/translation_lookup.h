// Named texts of the active translation (the translator's credit and label).
#pragma once

// 1 while a translation is active.
int translation_active();
// The translation's text under `name`, or nullptr when none is active or it has none.
const char* translation_lookup(const char* name);
