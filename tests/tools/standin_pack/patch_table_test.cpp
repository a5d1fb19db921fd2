// The built-in patch table: read by its byte layout, every recipe run on the plain
// stand-in file must give the Turkish file the table promises.
#include <gtest/gtest.h>

#include <array>

#include "frontend/patch_table.h"
#include "tests/app/test_support.h"
#include "tests/tools/standin_pack/pack_support.h"

namespace {

// Parses a binary patch table and carries out its recipes with a small interpreter of its own.
// read_table splits the bytes into entries with their recipes, and run_operations applies one
// recipe's instruction bytes to an input file. The tests check the names and their order, then
// pick for each entry the recipe whose input size and digest fit the plain file and compare its
// result with the Turkish one. The last test has the packing tool write the table's source again.
constexpr std::array<const char*, 7> TABLE_ORDER = {
    "GLOSSY.SBK", "CARVED2.SBK", "HALLFAME.PCX", "LOBBY.PCX", "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK",
};

// Applies only to an input of exactly this size and digest; the operations stay encoded until
// run_operations reads them.
struct Recipe {
  uint32_t input_size;
  std::string input_digest;
  Bytes operations;
};

// One output file with the ways to reach it: all its recipes share the promised size and digest.
struct Entry {
  std::string name;
  uint32_t output_size;
  std::string output_digest;
  std::vector<Recipe> recipes;
};

// Gives the same lowercase form as sha256_hex_of, high digit first (0x3F becomes "3f"), so digests
// compare as plain strings.
std::string hex_of(const uint8_t* bytes, size_t size) {
  static const char HEX[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 15];
  }
  return text;
}

// The entries, or nothing when a field runs past the table's end.
std::optional<std::vector<Entry>> read_table(const uint8_t* table, size_t size, size_t& used) {
  std::vector<Entry> entries;
  size_t at = 0;
  auto have = [&](size_t n) { return at + n <= size; };
  while (at < size) {
    Entry entry;
    if (!have(1)) return std::nullopt;
    size_t name_length = table[at++];
    // One check covers the name and the 37 fixed bytes after it: output size 4, digest 32, recipe
    // count 1. GLOSSY.SBK, with 10 letters, needs 47.
    if (name_length > 63 || !have(name_length + 4 + 32 + 1)) return std::nullopt;
    entry.name.assign(reinterpret_cast<const char*>(table + at), name_length);
    at += name_length;
    entry.output_size = le32(table + at);
    entry.output_digest = hex_of(table + at + 4, 32);
    size_t recipes = table[at + 36];
    at += 37;
    for (size_t r = 0; r < recipes; ++r) {
      // A recipe's header is input size 4, digest 32 and operations length 4; the length can be
      // tested only once these are read.
      if (!have(40)) return std::nullopt;
      Recipe recipe{le32(table + at), hex_of(table + at + 4, 32), {}};
      uint32_t length = le32(table + at + 36);
      at += 40;
      if (!have(length)) return std::nullopt;
      recipe.operations.assign(table + at, table + at + length);
      at += length;
      entry.recipes.push_back(std::move(recipe));
    }
    entries.push_back(std::move(entry));
  }
  // Set only on success; an early return leaves the caller's value as it was.
  used = at;
  return entries;
}

// Runs the operations with the bounds the program applies.
std::optional<Bytes> run_operations(const Bytes& ops, const Bytes& input, size_t output_size) {
  Bytes out;
  size_t at = 0;
  while (at < ops.size()) {
    uint8_t op = ops[at++];
    if (op == PATCH_OP_END) {
      // The end operation must be the last byte and the output complete, so trailing bytes or a
      // short result are rejected.
      if (at != ops.size() || out.size() != output_size) return std::nullopt;
      return out;
    }
    // The operands are a 4-byte input offset and a 2-byte length: offset 100 with length 20
    // appends input bytes 100 to 119. Truncated operands fall through to the final else and fail.
    if (op == PATCH_OP_COPY && at + 6 <= ops.size()) {
      size_t from = le32(ops.data() + at), length = le16(ops.data() + at + 4);
      at += 6;
      if (from + length > input.size() || out.size() + length > output_size) return std::nullopt;
      out.insert(out.end(), input.begin() + static_cast<long>(from),
                 input.begin() + static_cast<long>(from + length));
    } else if (op == PATCH_OP_LITERAL && at + 2 <= ops.size()) {
      size_t length = le16(ops.data() + at);
      at += 2;
      if (at + length > ops.size() || out.size() + length > output_size) return std::nullopt;
      out.insert(out.end(), ops.begin() + static_cast<long>(at),
                 ops.begin() + static_cast<long>(at + length));
      // Steps over the literal bytes, which would otherwise be read as operations.
      at += length;
    } else {
      return std::nullopt;
    }
  }
  // Running out of operations without an end operation fails, even when the output already has the
  // right size.
  return std::nullopt;
}

TEST(PatchTable, ListsTheSevenFilesInOrderAndNothingElse) {
  size_t used = 0;
  std::optional<std::vector<Entry>> entries = read_table(PATCH_TABLE, PATCH_TABLE_SIZE, used);
  ASSERT_TRUE(entries) << "a field runs past the end of the table";
  EXPECT_EQ(used, PATCH_TABLE_SIZE);
  // Fatal, since the loop below indexes the entries by the positions of TABLE_ORDER.
  ASSERT_EQ(entries->size(), TABLE_ORDER.size());
  ASSERT_EQ(PATCH_ENTRY_COUNT, 7);
  for (size_t i = 0; i < TABLE_ORDER.size(); ++i) {
    EXPECT_EQ((*entries)[i].name, TABLE_ORDER[i]);
    EXPECT_FALSE((*entries)[i].recipes.empty()) << TABLE_ORDER[i];
  }
}

// Each entry promises the Turkish file (size and digest), one of its recipes starts
// from the plain stand-in file, and that recipe rebuilds the Turkish file exactly.
TEST(PatchTable, RecipesRebuildTheTurkishFilesFromThePlainOnes) {
  size_t used = 0;
  std::optional<std::vector<Entry>> entries = read_table(PATCH_TABLE, PATCH_TABLE_SIZE, used);
  ASSERT_TRUE(entries);
  for (const Entry& entry : *entries) {
    SCOPED_TRACE(entry.name);
    std::optional<Bytes> turkish = read_bytes(TURKISH_DIR + "/" + entry.name);
    std::optional<Bytes> plain = read_bytes(GAME_DIR + "/" + entry.name);
    ASSERT_TRUE(turkish && plain);
    // With identical files, a recipe that merely copied its input would pass.
    EXPECT_FALSE(*turkish == *plain) << "the Turkish file is the plain one";
    EXPECT_EQ(entry.output_size, turkish->size());
    EXPECT_EQ(entry.output_digest, sha256_hex_of(*turkish));
    int matching = 0;
    for (const Recipe& recipe : entry.recipes) {
      // Recipes for other inputs are skipped, not failed; the count below demands exactly one
      // match, so an entry with none cannot pass unnoticed.
      if (recipe.input_size != plain->size() || recipe.input_digest != sha256_hex_of(*plain)) continue;
      ++matching;
      std::optional<Bytes> rebuilt = run_operations(recipe.operations, *plain, entry.output_size);
      ASSERT_TRUE(rebuilt) << "the recipe is malformed or gives another size";
      EXPECT_TRUE(*rebuilt == *turkish);
    }
    EXPECT_EQ(matching, 1) << "recipes for the plain stand-in file";
  }
}

TEST(PatchTableBuild, IsReproducible) {
  TempDir temp("pack-patch");
  ASSERT_FALSE(temp.path.empty());
  std::string table = (temp.path / "patch_table.cpp").string();
  // The output path stands between the two input folders in this command.
  ASSERT_EQ(run_pack_tool("patch-table '" + TURKISH_DIR + "' '" + table + "' '" + GAME_DIR + "'"), 0);
  EXPECT_TRUE(read_bytes(table) == read_bytes(std::string(KRV_BUILD_DIR) + "/generated/patch_table.cpp"));
}

}  // namespace
