#include "app/game_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

alignas(16) uint8_t game_memory[GAME_MEMORY_SIZE];
void* pointer_slots[POINTER_SLOT_COUNT];

void game_memory_fault(uint32_t offset, uint32_t width) {
  std::fprintf(stderr, "Korvan: game memory access out of range (offset %u, %u bytes)\n", offset, width);
  std::abort();
}

const char* mem_string(uint32_t offset) {
  check_game_range(offset, 1);
  // A string that runs to the end of the block has no terminator inside it.
  if (!std::memchr(game_memory + offset, 0, GAME_MEMORY_SIZE - offset)) game_memory_fault(offset, 1);
  return reinterpret_cast<const char*>(game_memory + offset);
}
