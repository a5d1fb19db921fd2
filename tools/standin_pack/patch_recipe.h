// Recipes that rebuild a Turkish file from the plain game file, and the patch table
// that carries them: per file its name, output size and digest, then its recipes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/standin_pack/pack_io.h"

// The seven patched files, in table order.
inline constexpr std::array<std::string_view, 7> PATCHED_FILES = {
    "GLOSSY.SBK", "CARVED2.SBK", "HALLFAME.PCX", "LOBBY.PCX", "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK",
};

inline constexpr uint8_t OP_END = 0;
inline constexpr uint8_t OP_COPY = 1;
inline constexpr uint8_t OP_LITERAL = 2;

// Copy and literal operations, ending with OP_END, that turn `input` into `output`.
Bytes make_recipe(const Bytes& input, const Bytes& output);
// Runs a recipe; nothing when it is malformed or does not give exactly `output_size` bytes.
std::optional<Bytes> apply_recipe(const Bytes& operations, const Bytes& input, size_t output_size);

struct PatchEntry {
  std::string name;
  Bytes output;
  std::vector<Bytes> inputs;  // every distinct plain version the recipes start from
};

// The table bytes; nothing (with a message) when a field would not fit its width.
std::optional<Bytes> build_patch_table(const std::vector<PatchEntry>& entries);
std::string patch_table_cpp(const Bytes& table);
