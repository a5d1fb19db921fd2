// The stand-in KORVAN.EXE: the table of everything the game logic reads from the
// executable's initialised data, the 22,528-byte data image built from it, and the
// two release files ("1.09" and "1.07") that carry it. No original bytes are used:
// every text, constant and filler byte is the stand-in's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr uint32_t DATA_SIZE = 22528;  // the data image, 1.09 layout
inline constexpr uint32_t ADDRESS_BASE = 0x415000;

inline constexpr uint32_t EXE_109_SIZE = 104448;
inline constexpr uint32_t EXE_109_DATA_OFFSET = 80896;  // 0x13C00
inline constexpr uint32_t EXE_107_SIZE = 158208;
inline constexpr uint32_t EXE_107_DATA_OFFSET = 125952;  // 0x1EC00
inline constexpr uint32_t DATA_107_SIZE = 22016;         // raw size of the 1.07 data section
inline constexpr uint32_t ADDRESS_BASE_107 = 0x420000;   // where the 1.07 data section is mapped

enum class ValueKind : uint8_t {
  Text,       // the characters, then a NUL
  Chars,      // the characters without a NUL: the next entry's first byte (0) ends them
  F64,        // one little-endian 64-bit double
  I32,        // one little-endian 32-bit signed word
  Words,      // little-endian 32-bit words
  Addresses,  // 32-bit game addresses of the data at the listed 1.09 offsets (relocated per release)
  Zero,       // an area that must stay zero (scratch the game writes before it reads)
};

struct DataEntry {
  uint32_t offset;  // offset in the 1.09 data image
  ValueKind kind;
  std::string_view text;           // Text, Chars
  double number;                   // F64, I32
  std::span<const int32_t> words;  // Words; Addresses (the offsets)
  uint32_t zero_size;              // Zero
  int32_t length;                  // length the reader draws the text with; -1: to its NUL; -2: not drawn
  std::string_view reader;         // which game module reads it, for what
};

// Bytes the entry occupies in the image.
constexpr uint32_t entry_size(const DataEntry& e) {
  switch (e.kind) {
    case ValueKind::Text:
      return static_cast<uint32_t>(e.text.size()) + 1;
    case ValueKind::Chars:
      return static_cast<uint32_t>(e.text.size());
    case ValueKind::F64:
      return 8;
    case ValueKind::I32:
      return 4;
    case ValueKind::Words:
    case ValueKind::Addresses:
      return static_cast<uint32_t>(e.words.size()) * 4;
    case ValueKind::Zero:
      return e.zero_size;
  }
  return 0;
}

// The one table of the 1.09 data image, sorted by offset.
std::span<const DataEntry> data_table();

// How release 1.07 differs: blocks of the 1.09 layout lie shifted in the 1.07 data
// section, some entries hold other values there, some did not exist yet, and 1.07 has
// a few entries of its own (given in 1.07 offsets).
struct BlockMove {
  uint32_t first, end;  // 1.09 offsets [first, end)
  int32_t shift;        // 1.07 offset = 1.09 offset + shift
};
struct Change107 {
  uint32_t offset;  // the entry's 1.09 offset
  bool absent;      // not present in 1.07
  std::string_view text;
  double number;
  std::span<const int32_t> words;
};
std::span<const BlockMove> block_moves_107();
std::span<const Change107> changes_107();
std::span<const DataEntry> extras_107();  // offsets in the 1.07 layout
uint32_t offset_in_107(uint32_t offset_109);

// The data images and the whole files. Every call gives the same bytes.
std::vector<uint8_t> build_image_109();
std::vector<uint8_t> build_image_107();  // DATA_107_SIZE bytes, the 1.07 layout
std::vector<uint8_t> build_exe_109();
std::vector<uint8_t> build_exe_107();

// Table checks shared by the generator (which refuses to write a bad table) and the
// tests: an empty result means the table is sound, otherwise one line per problem.
std::vector<std::string> table_problems();

}  // namespace standin
