// The patch table's records, the recipe interpreter, and the preparation of the
// Turkish folder from the player's plain files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t PATCH_NAME_CAPACITY = 64;  // names of at most 63 characters
inline constexpr size_t DIGEST_HEX_CAPACITY = 65;  // 64 lower-case hex digits and the NUL

// One way to rebuild a Turkish file: from a plain file of this size and digest.
// `operations` points into the table it was read from.
struct PatchRecipe {
  uint32_t input_size = 0;
  char input_digest[DIGEST_HEX_CAPACITY] = {};
  const uint8_t* operations = nullptr;
  uint32_t operations_length = 0;
};

struct PatchFile {
  char name[PATCH_NAME_CAPACITY] = {};
  uint32_t output_size = 0;
  char output_digest[DIGEST_HEX_CAPACITY] = {};
  std::vector<PatchRecipe> recipes;
};

enum : int {
  PATCH_TABLE_OK = 0,
  PATCH_TABLE_TRUNCATED = -1,  // a field runs past the table's end
  PATCH_TABLE_BAD_NAME = -2,   // empty, longer than 63 or holding a NUL or a separator
};

// Reads every entry of `table` (layout in frontend/patch_table.h) into `files`.
int read_patch_table(const uint8_t* table, size_t size, std::vector<PatchFile>& files);

enum : int {
  RECIPE_OK = 0,
  RECIPE_COPY_OUTSIDE_INPUT = -1,  // source offset + length beyond the plain file
  RECIPE_PAST_OUTPUT = -2,         // a copy or literal would run past the output size
  RECIPE_UNKNOWN_OPCODE = -3,
  RECIPE_SHORT_OUTPUT = -4,  // the end opcode came before the output was full
  RECIPE_NO_END = -5,        // the operations ran out (or an operand was cut off)
  RECIPE_WRONG_INPUT = -6,   // the plain file's size or digest is not the recipe's
  RECIPE_WRONG_OUTPUT = -7,  // the rebuilt file's digest is not the entry's
};

// Runs the operations into `output` (exactly `output_size` bytes when RECIPE_OK).
int run_patch_operations(const uint8_t* operations, size_t operations_length, const uint8_t* input,
                         size_t input_size, std::vector<uint8_t>& output, uint32_t output_size);
// Rebuilds `file` from a plain file with `recipe`: the input must be the recipe's and
// the result must carry the entry's digest.
int rebuild_patched_file(const PatchFile& file, const PatchRecipe& recipe, const uint8_t* input,
                         size_t input_size, std::vector<uint8_t>& output);

// The preparation over any patch table (translation_prepare uses the built-in one):
// the translation folder to use, or nullptr. The returned output folder lives in
// static storage until the next call.
const char* prepare_translation_folder(const uint8_t* table, size_t table_size, const char* source_folder,
                                       const char* game_folder);
