// KORVAN.EXE: the loader accepts exactly the files identification recognises, and
// a 1.09 file's data image lands in game memory unchanged with the rest cleared.
#include <cstring>
#include <string>

#include "app/executable.h"
#include "app/game_memory.h"
#include "fuzz/support.h"

// Writes the input to a file, loads it, identifies the same bytes in memory and holds the two
// answers against each other. A refusal must leave an error text and ends the run; an accepted
// file goes on to the memory checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::scratch_path("KORVAN.EXE");
  fuzz::write_file(path, data, size);
  // The non-zero fill makes the later zero checks prove that the loader cleared those bytes
  // itself.
  std::memset(game_memory, 0xA5, GAME_MEMORY_SIZE);

  const int loaded = load_game_executable(path.c_str());
  const char* release = identify_executable(data, size);
  FUZZ_CHECK(loaded == 0 || loaded == -2 || loaded == -3);
  // A size above 0x7FFFFFFF could turn negative in the cast, so it is asked about as 0.
  FUZZ_CHECK((loaded == -2) == !is_supported_size(static_cast<int32_t>(size > 0x7FFFFFFF ? 0 : size)));
  FUZZ_CHECK((loaded == 0) == (release != nullptr));
  if (loaded != 0) {
    FUZZ_CHECK(load_error_text() != nullptr && load_error_text()[0] != '\0');
    return 0;
  }
  FUZZ_CHECK(std::strcmp(release, "1.09") == 0 || std::strcmp(release, "1.07") == 0);
  if (std::strcmp(release, "1.09") == 0) {
    FUZZ_CHECK(size == SUPPORTED_SIZE_109);
    FUZZ_CHECK(std::memcmp(game_memory, data + GAME_DATA_FILE_OFFSET, GAME_DATA_SIZE) == 0);
  }
  for (uint32_t i = GAME_DATA_SIZE; i < GAME_MEMORY_SIZE; ++i) FUZZ_CHECK(game_memory[i] == 0);
  for (void* slot : pointer_slots) FUZZ_CHECK(slot == nullptr);
  return 0;
}
