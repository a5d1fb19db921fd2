// Building patch tables and recipes for the translation tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/executable.h"

namespace trt {

using Bytes = std::vector<uint8_t>;

inline Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Low byte first, so 0x1234 becomes 34 12. Bits above the sixteenth are dropped, so a caller's
// value has to stay below 65536.
inline void put_u16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32(Bytes& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// Turns the 64 hex digits back into 32 bytes, two digits at a time, because table entries hold
// digests in binary. The 65th character of the buffer is for the closing zero.
inline Bytes raw_digest(const Bytes& data) {
  char hex[65];
  sha256_hex(data.data(), data.size(), hex);
  Bytes out;
  for (int i = 0; i < 32; ++i)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16)));
  return out;
}

inline std::string hex_digest(const Bytes& data) {
  char hex[65];
  sha256_hex(data.data(), data.size(), hex);
  return hex;
}

// Operations.
inline void op_copy(Bytes& ops, uint32_t from, uint32_t length) {
  // Seven bytes in all: op_copy(ops, 5, 8) appends 01, 05 00 00 00, 08 00.
  ops.push_back(1);
  put_u32(ops, from);
  put_u16(ops, length);
}
// The length field has two bytes, so one literal holds at most 65535 bytes. "Turkish" gives 02, 07
// 00 and its seven letters.
inline void op_literal(Bytes& ops, const Bytes& data) {
  ops.push_back(2);
  put_u16(ops, static_cast<uint32_t>(data.size()));
  ops.insert(ops.end(), data.begin(), data.end());
}
inline void op_end(Bytes& ops) { ops.push_back(0); }

// The input itself never enters the table, only its size and digest; the operations are stored
// byte for byte.
struct TestRecipe {
  Bytes input;
  Bytes operations;
};

// One table entry: name, output and recipes whose input sizes and digests are taken
// from their inputs.
inline void put_entry(Bytes& table, const std::string& name, const Bytes& output,
                      const std::vector<TestRecipe>& recipes) {
  table.push_back(static_cast<uint8_t>(name.size()));
  table.insert(table.end(), name.begin(), name.end());
  put_u32(table, static_cast<uint32_t>(output.size()));
  const Bytes digest = raw_digest(output);
  table.insert(table.end(), digest.begin(), digest.end());
  table.push_back(static_cast<uint8_t>(recipes.size()));
  // Recipes keep the order of the list, which matters to tests where several fit one input.
  for (const TestRecipe& r : recipes) {
    put_u32(table, static_cast<uint32_t>(r.input.size()));
    const Bytes in_digest = raw_digest(r.input);
    table.insert(table.end(), in_digest.begin(), in_digest.end());
    put_u32(table, static_cast<uint32_t>(r.operations.size()));
    table.insert(table.end(), r.operations.begin(), r.operations.end());
  }
}

}  // namespace trt
