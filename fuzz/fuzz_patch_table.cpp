// The patch table and its recipes: the reader keeps every field inside the table, the
// interpreter agrees with a plain model of the three operations and never builds
// past the output size, and a rebuild only succeeds with the entry's digest.
#include <cstring>
#include <string>
#include <vector>

#include "app/executable.h"
#include "frontend/patch_recipe.h"
#include "fuzz/support.h"
#include "prepare/manifest.h"

namespace {

using fuzz::Bytes;

uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

// The operations as the table's layout describes them.
int model(const uint8_t* ops, size_t n, const uint8_t* input, size_t input_size, Bytes& out,
          uint32_t out_size) {
  out.clear();
  for (size_t at = 0; at < n;) {
    const uint8_t op = ops[at++];
    if (op == 0) return out.size() == out_size ? RECIPE_OK : RECIPE_SHORT_OUTPUT;
    if (op == 1) {
      if (n - at < 6) return RECIPE_NO_END;
      const uint64_t from = le(ops + at, 4), length = le(ops + at + 4, 2);
      at += 6;
      if (from + length > input_size) return RECIPE_COPY_OUTSIDE_INPUT;
      if (out.size() + length > out_size) return RECIPE_PAST_OUTPUT;
      out.insert(out.end(), input + from, input + from + length);
    } else if (op == 2) {
      if (n - at < 2) return RECIPE_NO_END;
      const uint64_t length = le(ops + at, 2);
      at += 2;
      if (out.size() + length > out_size) return RECIPE_PAST_OUTPUT;
      if (length > n - at) return RECIPE_NO_END;
      out.insert(out.end(), ops + at, ops + at + length);
      at += length;
    } else {
      return RECIPE_UNKNOWN_OPCODE;
    }
  }
  return RECIPE_NO_END;
}

// The plain stand-in file of a manifest name, read once.
const Bytes* plain_file(const char* name) {
  static std::vector<Bytes> files(MANIFEST_COUNT);
  static std::vector<bool> read(MANIFEST_COUNT, false);
  for (int i = 0; i < MANIFEST_COUNT; ++i) {
    if (MANIFEST_NAMES[i] != name) continue;
    if (!read[i]) files[i] = fuzz::read_file(fuzz::standin("game/") + std::string(MANIFEST_NAMES[i]));
    read[i] = true;
    return files[i].empty() ? nullptr : &files[i];
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<PatchFile> files;
  const int read = read_patch_table(data, size, files);
  FUZZ_CHECK(read == PATCH_TABLE_OK || read == PATCH_TABLE_TRUNCATED || read == PATCH_TABLE_BAD_NAME);
  if (read != PATCH_TABLE_OK) return 0;
  FUZZ_CHECK(files.size() <= size / 38);
  for (const PatchFile& file : files) {
    const size_t name_length = std::strlen(file.name);
    FUZZ_CHECK(name_length >= 1 && name_length < PATCH_NAME_CAPACITY);
    FUZZ_CHECK(std::strpbrk(file.name, "/\\:") == nullptr);
    FUZZ_CHECK(std::strcmp(file.name, ".") != 0 && std::strcmp(file.name, "..") != 0);
    FUZZ_CHECK(std::strlen(file.output_digest) == 64);
    for (const PatchRecipe& recipe : file.recipes) {
      FUZZ_CHECK(recipe.operations >= data && recipe.operations_length <= size &&
                 recipe.operations + recipe.operations_length <= data + size);
      FUZZ_CHECK(std::strlen(recipe.input_digest) == 64);

      // Against the table itself as the plain file, with the output size capped.
      const uint32_t out_size = file.output_size > (1u << 22) ? (1u << 22) : file.output_size;
      std::vector<uint8_t> output;
      Bytes expected;
      const int result =
          run_patch_operations(recipe.operations, recipe.operations_length, data, size, output, out_size);
      FUZZ_CHECK(result ==
                 model(recipe.operations, recipe.operations_length, data, size, expected, out_size));
      FUZZ_CHECK(output.size() <= out_size);
      if (result == RECIPE_OK) FUZZ_CHECK(output == expected);

      // Against the stand-in's plain file of that name: only the entry's own bytes pass.
      if (const Bytes* plain = plain_file(file.name)) {
        const int rebuilt = rebuild_patched_file(file, recipe, plain->data(), plain->size(), output);
        if (rebuilt == RECIPE_OK) {
          char digest[DIGEST_HEX_CAPACITY];
          sha256_hex(output.data(), output.size(), digest);
          FUZZ_CHECK(output.size() == file.output_size && std::strcmp(digest, file.output_digest) == 0);
        } else {
          FUZZ_CHECK(output.empty());
        }
      }
    }
  }
  return 0;
}
