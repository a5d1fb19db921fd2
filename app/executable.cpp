/*
 * Recognises KORVAN.EXE by size and SHA-256 and puts a data image in the 1.09 layout at the start
 * of game_memory. load_game_executable copies that image straight from a 1.09 file, or has
 * run_recipe rebuild it for a release in the recipe table. The image is built in a buffer of its
 * own, so a failed load leaves game_memory untouched and only sets the error text. A load
 * overwrites all of game_memory, so run_static_initialisers belongs after it.
 */
#include "app/executable.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/folders.h"
#include "app/game_memory.h"
#include "app/release_data.h"

namespace {

// Shared by all failures and not cleared by a success, so it is meaningful only after a non-zero
// result. Longer texts are cut to 255 bytes.
char g_error_text[256];

void set_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_error_text, sizeof g_error_text, format, args);
  va_end(args);
}

// Lowest byte first: 34 12 (hex) reads as 0x1234. At most four bytes fit the result.
uint32_t read_le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

// The buffers come from malloc, so unique_ptr must release them with free, not delete.
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

const char* load_error_text() { return g_error_text; }

bool is_supported_size(int32_t size) { return size == SUPPORTED_SIZE_109 || size == SUPPORTED_SIZE_107; }

// Opcode 0 ends the recipe, 1 copies a run from the file, 2 copies bytes held in the recipe
// itself. out_image needs room for GAME_DATA_SIZE bytes and may be partly filled after a failure.
bool run_recipe(const uint8_t* recipe, size_t recipe_size, const uint8_t* file, size_t file_size,
                const char* image_digest, uint8_t* out_image) {
  size_t pos = 0;
  size_t length = 0;
  // Every operand read is checked against the recipe's end: a truncated recipe fails
  // instead of reading past it.
  auto take = [&](int bytes, uint32_t& value) {
    // pos never passes recipe_size, so this subtraction cannot wrap.
    if (recipe_size - pos < static_cast<size_t>(bytes)) return false;
    value = read_le(recipe + pos, bytes);
    pos += static_cast<size_t>(bytes);
    return true;
  };
  for (;;) {
    uint32_t opcode;
    if (!take(1, opcode)) return false;
    if (opcode == 0) break;
    if (opcode == 1) {
      uint32_t source, count;
      if (!take(4, source) || !take(2, count)) return false;
      // Widened to 64 bits because source 0xFFFFFFFF plus count 2 would wrap to 1 and pass the
      // check.
      if (static_cast<uint64_t>(source) + count > file_size || length + count > GAME_DATA_SIZE) return false;
      std::memcpy(out_image + length, file + source, count);
      length += count;
    } else if (opcode == 2) {
      uint32_t count;
      if (!take(2, count)) return false;
      if (length + count > GAME_DATA_SIZE || recipe_size - pos < count) return false;
      std::memcpy(out_image + length, recipe + pos, count);
      length += count;
      pos += count;
    } else {
      return false;
    }
  }
  // A short image is refused before hashing, as its tail was never written.
  if (length != GAME_DATA_SIZE) return false;
  char digest[65];
  sha256_hex(out_image, GAME_DATA_SIZE, digest);
  return std::strcmp(digest, image_digest) == 0;
}

const char* identify_executable(const uint8_t* bytes, size_t size) {
  // The range test comes before the cast: 4294967296 + 104448 would otherwise narrow to 104448, a
  // supported size.
  if (size > static_cast<size_t>(INT32_MAX) || !is_supported_size(static_cast<int32_t>(size))) return nullptr;
  char digest[65];
  sha256_hex(bytes, size, digest);
  if (size == static_cast<size_t>(SUPPORTED_SIZE_109) && std::strcmp(digest, RELEASE_109_DIGEST) == 0)
    return "1.09";
  for (int i = 0; i < RELEASE_RECIPE_COUNT; ++i) {
    const ReleaseRecipe& entry = RELEASE_RECIPES[i];
    if (static_cast<size_t>(entry.file_size) == size && std::strcmp(entry.file_digest, digest) == 0)
      return entry.name;
  }
  return nullptr;
}

int load_game_executable(const char* path) {
  FILE* file = open_regular_file(path, "rb");
  if (!file) {
    set_error("%s acilamadi", path);
    return -1;
  }
  // A file longer than the limit yields 1048576 bytes, which is no supported size. A failed
  // allocation yields 0 and ends in -2 as well.
  std::unique_ptr<uint8_t, FreeDeleter> buffer(static_cast<uint8_t*>(std::malloc(EXECUTABLE_READ_LIMIT)));
  size_t n = buffer ? std::fread(buffer.get(), 1, EXECUTABLE_READ_LIMIT, file) : 0;
  std::fclose(file);

  if (!is_supported_size(static_cast<int32_t>(n))) {
    set_error("KORVAN.EXE taninmadi (boy %zu); desteklenen surumler 1.07 ve 1.09", n);
    return -2;
  }
  char digest[65];
  sha256_hex(buffer.get(), n, digest);

  std::unique_ptr<uint8_t, FreeDeleter> image(static_cast<uint8_t*>(std::malloc(GAME_DATA_SIZE)));
  bool have_image = false;
  if (image && n == static_cast<size_t>(SUPPORTED_SIZE_109) && std::strcmp(digest, RELEASE_109_DIGEST) == 0) {
    // The copy stays inside the file only while GAME_DATA_SIZE is at most 104448 - 80896 = 23552.
    std::memcpy(image.get(), buffer.get() + GAME_DATA_FILE_OFFSET, GAME_DATA_SIZE);
    have_image = true;
  }
  for (int i = 0; image && !have_image && i < RELEASE_RECIPE_COUNT; ++i) {
    const ReleaseRecipe& entry = RELEASE_RECIPES[i];
    if (static_cast<size_t>(entry.file_size) != n || std::strcmp(entry.file_digest, digest) != 0) continue;
    have_image =
        run_recipe(entry.recipe, entry.recipe_size, buffer.get(), n, entry.image_digest, image.get());
  }
  if (!have_image) {
    set_error("KORVAN.EXE taninmadi (SHA-256 %.16s...); desteklenen surumler 1.07 ve 1.09", digest);
    return -3;
  }
  // Zeroing first clears what lies beyond the image; the slots are reset so that no pointer from
  // an earlier load remains.
  std::memset(game_memory, 0, GAME_MEMORY_SIZE);
  std::memcpy(game_memory, image.get(), GAME_DATA_SIZE);
  for (auto& slot : pointer_slots) slot = nullptr;
  return 0;
}

void run_static_initialisers() {
  // Nine objects of four words each, cleared in the order the game constructs them.
  static constexpr uint32_t OBJECTS[] = {97752, 117792, 117912, 97272, 117816, 96832, 117840, 96808, 97720};
  for (uint32_t offset : OBJECTS) {
    for (uint32_t word = 0; word < 4; ++word) {
      // A word and its pointer slot are cleared together; the first object covers offsets 97752 to
      // 97767.
      set_u32(offset + 4 * word, 0);
      slot_set(slot_of_offset(offset) + word, nullptr);
    }
  }
}
