// The patch table reader and the recipe interpreter, on made-up recipes and on the
// built-in table against the stand-in's plain and Turkish files.
#include <gtest/gtest.h>

#include <string>

#include "frontend/patch_recipe.h"
#include "frontend/patch_table.h"
#include "tests/app/test_support.h"
#include "tests/frontend/translation_test_support.h"

namespace {

using namespace trt;

// Tests patching from the inside out: single operations, whole rebuilds, the table format, then
// the table built into the program. Small helpers encode operation streams, which
// run_patch_operations plays against an input. put_entry wraps such streams into a table, and
// read_patch_table turns that back into PatchFile records with their recipes. rebuild_patched_file
// joins the two layers and checks digests at both ends, so it can refuse a stream that runs
// through but yields the wrong file.
struct OpsCase {
  const char* what;
  Bytes operations;
  uint32_t output_size;
  int result;
  std::string output;  // when RECIPE_OK
};

// Joins encoded pieces and adds nothing, not even an end opcode, so a case can leave END out or
// put bytes behind it.
Bytes ops(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes copy(uint32_t from, uint32_t length) {
  Bytes o;
  op_copy(o, from, length);
  return o;
}
Bytes literal(const std::string& text) {
  Bytes o;
  op_literal(o, to_bytes(text));
  return o;
}
// Opcode 0 ends a stream; the hand-written bytes below use 1 for copy and 2 for literal, whose
// length is two bytes, low byte first.
const Bytes END{0};

TEST(PatchOperations, EveryRule) {
  const Bytes input = to_bytes("0123456789");
  // The input is 10 bytes, so offset 10 with length 0 is still inside and offset 11 is not, even
  // for nothing. 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and seem in range.
  const OpsCase cases[] = {
      {"copy and literal", ops({copy(2, 3), literal("ab"), copy(0, 1), END}), 6, RECIPE_OK, "234ab0"},
      {"copy to the last input byte", ops({copy(9, 1), END}), 1, RECIPE_OK, "9"},
      {"copy of nothing", ops({copy(10, 0), literal("x"), END}), 1, RECIPE_OK, "x"},
      {"empty output", ops({END}), 0, RECIPE_OK, ""},
      {"bytes after the end are ignored", ops({literal("x"), END, Bytes{7, 7}}), 1, RECIPE_OK, "x"},
      {"copy one past the input", ops({copy(8, 3), END}), 3, RECIPE_COPY_OUTSIDE_INPUT, ""},
      {"copy from beyond the input", ops({copy(11, 0), END}), 0, RECIPE_COPY_OUTSIDE_INPUT, ""},
      {"copy offset that would wrap", ops({copy(0xFFFFFFFF, 2), END}), 2, RECIPE_COPY_OUTSIDE_INPUT, ""},
      {"copy past the output", ops({copy(0, 4), END}), 3, RECIPE_PAST_OUTPUT, ""},
      {"literal past the output", ops({literal("abcd"), END}), 3, RECIPE_PAST_OUTPUT, ""},
      {"second step past the output", ops({literal("ab"), copy(0, 2), END}), 3, RECIPE_PAST_OUTPUT, ""},
      {"end before the output is full", ops({literal("ab"), END}), 3, RECIPE_SHORT_OUTPUT, ""},
      {"unknown opcode", ops({literal("ab"), Bytes{3}, END}), 2, RECIPE_UNKNOWN_OPCODE, ""},
      {"opcode 255", ops({Bytes{255}}), 0, RECIPE_UNKNOWN_OPCODE, ""},
      {"no end opcode", ops({literal("abc")}), 3, RECIPE_NO_END, ""},
      {"no operations at all", Bytes{}, 0, RECIPE_NO_END, ""},
      {"copy operand cut off", Bytes{1, 0, 0, 0, 0, 1}, 1, RECIPE_NO_END, ""},
      {"literal length cut off", Bytes{2, 1}, 1, RECIPE_NO_END, ""},
      {"literal bytes cut off", Bytes{2, 3, 0, 'a', 'b'}, 3, RECIPE_NO_END, ""},
  };
  for (const OpsCase& c : cases) {
    Bytes out;
    EXPECT_EQ(run_patch_operations(c.operations.data(), c.operations.size(), input.data(), input.size(), out,
                                   c.output_size),
              c.result)
        << c.what;
    if (c.result == RECIPE_OK) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.output) << c.what;
    }
  }
}

TEST(PatchOperations, LongestRuns) {
  Bytes input(70000);
  // Neighbouring bytes differ by 7 (0, 7, 14), so a copy starting one byte off would show. 70000
  // bytes leave room for 65535 from offset 1.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7);
  Bytes o;
  op_copy(o, 1, 0xFFFF);
  op_literal(o, Bytes(0xFFFF, 0xAB));
  op_end(o);
  Bytes out;
  ASSERT_EQ(run_patch_operations(o.data(), o.size(), input.data(), input.size(), out, 2 * 0xFFFF), RECIPE_OK);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 0xFFFF), Bytes(input.begin() + 1, input.begin() + 1 + 0xFFFF));
  EXPECT_EQ(Bytes(out.begin() + 0xFFFF, out.end()), Bytes(0xFFFF, 0xAB));
}

// A one-entry table read back, for rebuild tests.
PatchFile read_one(const Bytes& table) {
  std::vector<PatchFile> files;
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and this function
  // must return one; hence also the fallback for an empty list.
  EXPECT_EQ(read_patch_table(table.data(), table.size(), files), PATCH_TABLE_OK);
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? PatchFile{} : files[0];
}

TEST(PatchRebuild, InputAndOutputMustBeTheRecipes) {
  const Bytes plain = to_bytes("HELLO WORLD");
  const Bytes turkish = to_bytes("MERHABA WORLD");
  Bytes good;
  op_literal(good, to_bytes("MERHABA"));
  // Offset 5 with length 6 takes " WORLD", which makes "MERHABA WORLD", 13 bytes.
  op_copy(good, 5, 6);
  op_end(good);
  Bytes wrong;  // the right size but other bytes
  op_literal(wrong, to_bytes("MERHABA"));
  // This takes "HELLO " instead: "MERHABAHELLO " is also 13 bytes, so the operations succeed and
  // the output digest has to catch it.
  op_copy(wrong, 0, 6);
  op_end(wrong);
  Bytes table;
  put_entry(table, "X.SBK", turkish, {{plain, good}, {plain, wrong}});
  const PatchFile file = read_one(table);
  ASSERT_EQ(file.recipes.size(), 2u);
  EXPECT_STREQ(file.name, "X.SBK");
  EXPECT_EQ(file.output_size, turkish.size());
  EXPECT_EQ(std::string(file.output_digest), hex_digest(turkish));
  EXPECT_EQ(std::string(file.recipes[0].input_digest), hex_digest(plain));

  // Also 11 bytes, so its size gives nothing away and the input digest must refuse it.
  const Bytes same_size_other = to_bytes("HELLO_WORLD");
  struct Case {
    const char* what;
    int recipe;
    Bytes input;
    int result;
  } cases[] = {
      {"the recipe's input", 0, plain, RECIPE_OK},
      {"one byte shorter", 0, Bytes(plain.begin(), plain.end() - 1), RECIPE_WRONG_INPUT},
      {"same size, other bytes", 0, same_size_other, RECIPE_WRONG_INPUT},
      {"rebuilt file of the wrong digest", 1, plain, RECIPE_WRONG_OUTPUT},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(rebuild_patched_file(file, file.recipes[static_cast<size_t>(c.recipe)], c.input.data(),
                                   c.input.size(), out),
              c.result)
        << c.what;
    if (c.result == RECIPE_OK) {
      EXPECT_EQ(out, turkish) << c.what;
    } else {
      // Holds for the wrong output digest too, where the operations ran to their end: the caller
      // is to get no bytes of a rejected file.
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
}

TEST(PatchTable, EveryCutIsTruncatedAndNamesAreChecked) {
  const Bytes plain = to_bytes("abc");
  Bytes o;
  op_copy(o, 0, 3);
  op_end(o);
  Bytes table;
  put_entry(table, "A.SBK", plain, {{plain, o}});
  put_entry(table, "B.PCX", plain, {{plain, o}, {plain, o}});
  std::vector<PatchFile> files;
  ASSERT_EQ(read_patch_table(table.data(), table.size(), files), PATCH_TABLE_OK);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_STREQ(files[1].name, "B.PCX");
  EXPECT_EQ(files[1].recipes.size(), 2u);
  // A cut anywhere but between entries is noticed; a cut between them leaves one entry.
  const size_t first_size = 1 + 5 + 4 + 32 + 1 + 4 + 32 + 4 + o.size();
  // Starts at 1, since a table of no bytes is valid and is tested below. first_size is 91 here: 83
  // bytes up to the operations and 8 of them, a seven-byte copy and the end opcode.
  for (size_t cut = 1; cut < table.size(); ++cut) {
    const int result = read_patch_table(table.data(), cut, files);
    if (cut == first_size) {
      EXPECT_EQ(result, PATCH_TABLE_OK);
      // files is reused from the two-entry read above, so one entry here means the list was
      // replaced, not added to.
      EXPECT_EQ(files.size(), 1u);
    } else {
      EXPECT_EQ(result, PATCH_TABLE_TRUNCATED) << cut;
    }
  }
  EXPECT_EQ(read_patch_table(nullptr, 0, files), PATCH_TABLE_OK);
  EXPECT_TRUE(files.empty());

  // Names that could lead out of a folder are refused: separators, dot names and a drive colon,
  // besides empty, overlong and NUL-holding ones. The explicit length 3 keeps the NUL and the B in
  // the string.
  for (const std::string& name :
       {std::string(""), std::string("../X.SBK"), std::string("A/B"), std::string("A\\B"), std::string(".."),
        std::string("."), std::string("C:X"), std::string("A\0B", 3), std::string(64, 'N')}) {
    Bytes bad;
    put_entry(bad, name, plain, {{plain, o}});
    EXPECT_EQ(read_patch_table(bad.data(), bad.size(), files), PATCH_TABLE_BAD_NAME) << name;
  }
  Bytes longest;
  put_entry(longest, std::string(63, 'N'), plain, {{plain, o}});
  EXPECT_EQ(read_patch_table(longest.data(), longest.size(), files), PATCH_TABLE_OK);
}

TEST(BuiltInTable, RebuildsEveryStandinTurkishFile) {
  std::vector<PatchFile> files;
  ASSERT_EQ(read_patch_table(PATCH_TABLE, PATCH_TABLE_SIZE, files), PATCH_TABLE_OK);
  const char* names[] = {"GLOSSY.SBK",  "CARVED2.SBK",  "HALLFAME.PCX", "LOBBY.PCX",
                         "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK"};
  // names has to list the table's entries in table order, since the loop indexes it by entry; a
  // new entry needs its name added here.
  ASSERT_EQ(files.size(), static_cast<size_t>(PATCH_ENTRY_COUNT));
  const fs::path standin(KRV_STANDIN_DIR);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_STREQ(files[i].name, names[i]);
    const Bytes plain = to_bytes(read_file(standin / "game" / names[i]));
    const Bytes turkish = to_bytes(read_file(standin / "tr-ready" / names[i]));
    ASSERT_FALSE(plain.empty()) << names[i];
    ASSERT_FALSE(turkish.empty()) << names[i];
    EXPECT_NE(plain, turkish) << names[i];
    EXPECT_EQ(files[i].output_size, turkish.size()) << names[i];
    EXPECT_EQ(std::string(files[i].output_digest), hex_digest(turkish)) << names[i];
    bool rebuilt = false;
    for (const PatchRecipe& recipe : files[i].recipes) {
      Bytes out;
      // A recipe made for another input fails here and is passed over; one that accepts this plain
      // file is enough.
      if (rebuild_patched_file(files[i], recipe, plain.data(), plain.size(), out) == RECIPE_OK) {
        EXPECT_EQ(out, turkish) << names[i];
        rebuilt = true;
      }
    }
    EXPECT_TRUE(rebuilt) << names[i];
  }
}

}  // namespace
