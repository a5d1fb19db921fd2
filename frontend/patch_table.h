// The built-in patch table: for each of the seven Turkish files its name, output
// size and SHA-256, and the recipes that rebuild it from the player's plain file.
// The definitions are generated at build time by krv_pack from the plain and the
// Turkish files.
//
// Layout, entry after entry (multi-byte values unsigned little-endian):
//   name length (1), name, output size (4), output SHA-256 (32), recipe count (1),
//   then per recipe: input size (4), input SHA-256 (32), operations length (4), operations.
// Operations: PATCH_OP_END; PATCH_OP_COPY, source offset (4), length (2);
//   PATCH_OP_LITERAL, length (2), that many bytes.
#pragma once

#include <cstdint>

inline constexpr int PATCH_ENTRY_COUNT = 7;
inline constexpr uint8_t PATCH_OP_END = 0;
inline constexpr uint8_t PATCH_OP_COPY = 1;
inline constexpr uint8_t PATCH_OP_LITERAL = 2;

extern const uint8_t PATCH_TABLE[];
extern const uint32_t PATCH_TABLE_SIZE;
