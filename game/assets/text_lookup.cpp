/*
 * Answers queries for a game text or its length through the hooks set by route_game_texts; a null
 * hook falls back to game memory or the default length.
 */
#include "game/assets/text_lookup.h"

#include "app/game_memory.h"

namespace {

GameTextLookup g_text = nullptr;
GameTextLengthLookup g_length = nullptr;

}  // namespace

void route_game_texts(GameTextLookup text, GameTextLengthLookup length) {
  g_text = text;
  g_length = length;
}

const char* lookup_game_text(uint32_t address) {
  return g_text ? g_text(address) : mem_string(game_address_to_offset(address));
}

int32_t lookup_game_text_length(uint32_t address, int32_t default_length) {
  return g_length ? g_length(address, default_length) : default_length;
}
