#include "game/assets/text_lookup.h"

#include "app/game_memory.h"

// No translation is consulted yet: every text is the game's own.
const char* lookup_game_text(uint32_t address) { return mem_string(game_address_to_offset(address)); }

int32_t lookup_game_text_length(uint32_t, int32_t default_length) { return default_length; }
