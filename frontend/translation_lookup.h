// Texts of the active translation: the game's texts by address, the program's own
// screens' texts by name.
#pragma once

#include <cstdint>

// 1 while a translation is active.
int translation_active();
// The translation's text under `name`, or nullptr when none is active or it has none.
const char* translation_lookup(const char* name);
// The translated text of the game address, or the game's own string in game memory.
const char* translated_text(uint32_t address);
// The byte length of the translated text, or `length` when the address has none.
int32_t translated_length(uint32_t address, int32_t length);
