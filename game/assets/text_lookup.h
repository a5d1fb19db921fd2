// The game texts as the translation layer gives them. Until that layer answers, the
// game's own strings and lengths are used.
#pragma once

#include <cstdint>

// The text at the game address (GAME_ADDRESS_BASE + offset), translated if a
// translation is active.
const char* lookup_game_text(uint32_t address);
// Its length; `default_length` for the game's own string.
int32_t lookup_game_text_length(uint32_t address, int32_t default_length);
