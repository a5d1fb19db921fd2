// The game texts as the translation layer gives them: an active translation replaces
// the game's own strings and lengths.
#pragma once

#include <cstdint>

// The text at the game address (GAME_ADDRESS_BASE + offset), translated if a
// translation is active.
const char* lookup_game_text(uint32_t address);
// Its length; `default_length` for the game's own string.
int32_t lookup_game_text_length(uint32_t address, int32_t default_length);

// The translation layer hands its lookups over when it loads. The game logic links
// without that layer (its library comes later on the link line), so it is reached
// through these rather than called by name; until then the game's own texts serve.
using GameTextLookup = const char* (*)(uint32_t address);
using GameTextLengthLookup = int32_t (*)(uint32_t address, int32_t default_length);
void route_game_texts(GameTextLookup text, GameTextLengthLookup length);
