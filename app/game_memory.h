// Game memory: the one flat block the game logic keeps its state in, addressed by
// byte offset, plus one native pointer slot for every 32-bit word of it.
//
// Every field is named once, with its offset, in the module that owns it:
//
//   inline constexpr I32Field mouse_x{129392};
//   mouse_x.set(mouse_x.get() + 1);
//
// All access is little-endian and goes through memcpy; nothing casts a pointer into
// the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr uint32_t GAME_MEMORY_SIZE = 139920;
inline constexpr uint32_t GAME_DATA_SIZE = 22528;
inline constexpr uint32_t GAME_ADDRESS_BASE = 0x415000;
inline constexpr uint32_t POINTER_SLOT_COUNT = GAME_MEMORY_SIZE / 4;

alignas(16) extern uint8_t game_memory[GAME_MEMORY_SIZE];
extern void* pointer_slots[POINTER_SLOT_COUNT];

// Out-of-range access is a programming error in the game logic; it stops the process
// with a message rather than touching memory outside the block.
[[noreturn]] void game_memory_fault(uint32_t offset, uint32_t width);

inline void check_game_range(uint32_t offset, uint32_t width) {
  if (offset > GAME_MEMORY_SIZE || width > GAME_MEMORY_SIZE - offset) game_memory_fault(offset, width);
}

inline uint8_t mem_u8(uint32_t offset) {
  check_game_range(offset, 1);
  return game_memory[offset];
}
inline void set_u8(uint32_t offset, uint8_t value) {
  check_game_range(offset, 1);
  game_memory[offset] = value;
}
inline uint16_t mem_u16(uint32_t offset) {
  check_game_range(offset, 2);
  return static_cast<uint16_t>(game_memory[offset] | (game_memory[offset + 1] << 8));
}
inline void set_u16(uint32_t offset, uint16_t value) {
  check_game_range(offset, 2);
  game_memory[offset] = static_cast<uint8_t>(value);
  game_memory[offset + 1] = static_cast<uint8_t>(value >> 8);
}
inline uint32_t mem_u32(uint32_t offset) {
  check_game_range(offset, 4);
  return static_cast<uint32_t>(game_memory[offset]) | (static_cast<uint32_t>(game_memory[offset + 1]) << 8) |
         (static_cast<uint32_t>(game_memory[offset + 2]) << 16) |
         (static_cast<uint32_t>(game_memory[offset + 3]) << 24);
}
inline void set_u32(uint32_t offset, uint32_t value) {
  check_game_range(offset, 4);
  for (int i = 0; i < 4; ++i) game_memory[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline int8_t mem_i8(uint32_t offset) { return static_cast<int8_t>(mem_u8(offset)); }
inline void set_i8(uint32_t offset, int8_t value) { set_u8(offset, static_cast<uint8_t>(value)); }
inline int16_t mem_i16(uint32_t offset) { return static_cast<int16_t>(mem_u16(offset)); }
inline void set_i16(uint32_t offset, int16_t value) { set_u16(offset, static_cast<uint16_t>(value)); }
inline int32_t mem_i32(uint32_t offset) { return static_cast<int32_t>(mem_u32(offset)); }
inline void set_i32(uint32_t offset, int32_t value) { set_u32(offset, static_cast<uint32_t>(value)); }
inline double mem_f64(uint32_t offset) {
  check_game_range(offset, 8);
  uint64_t bits = static_cast<uint64_t>(mem_u32(offset)) | (static_cast<uint64_t>(mem_u32(offset + 4)) << 32);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void set_f64(uint32_t offset, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  set_u32(offset, static_cast<uint32_t>(bits));
  set_u32(offset + 4, static_cast<uint32_t>(bits >> 32));
}

// Bytes at an offset, for strings and tables that live in the data image. The span is
// checked; the caller reads at most `length` bytes.
inline const uint8_t* mem_bytes(uint32_t offset, uint32_t length) {
  check_game_range(offset, length);
  return game_memory + offset;
}
inline uint8_t* mem_bytes_mut(uint32_t offset, uint32_t length) {
  check_game_range(offset, length);
  return game_memory + offset;
}
// A NUL-terminated string of the data image; never runs past the end of the block.
const char* mem_string(uint32_t offset);

inline uint32_t game_address_to_offset(uint32_t address) { return address - GAME_ADDRESS_BASE; }
inline uint32_t offset_to_game_address(uint32_t offset) { return offset + GAME_ADDRESS_BASE; }

inline void* slot_get(uint32_t index) {
  if (index >= POINTER_SLOT_COUNT) game_memory_fault(index * 4, 4);
  return pointer_slots[index];
}
inline void slot_set(uint32_t index, void* value) {
  if (index >= POINTER_SLOT_COUNT) game_memory_fault(index * 4, 4);
  pointer_slots[index] = value;
}
inline uint32_t slot_of_offset(uint32_t offset) { return offset / 4; }

// Named fields. Each is a constant holding only its offset (or slot index).
template <typename T>
struct GameField;

#define KRV_GAME_FIELD(Type, Getter, Setter)              \
  template <>                                             \
  struct GameField<Type> {                                \
    uint32_t offset;                                      \
    Type get() const { return Getter(offset); }           \
    void set(Type value) const { Setter(offset, value); } \
  };
KRV_GAME_FIELD(uint8_t, mem_u8, set_u8)
KRV_GAME_FIELD(int8_t, mem_i8, set_i8)
KRV_GAME_FIELD(uint16_t, mem_u16, set_u16)
KRV_GAME_FIELD(int16_t, mem_i16, set_i16)
KRV_GAME_FIELD(uint32_t, mem_u32, set_u32)
KRV_GAME_FIELD(int32_t, mem_i32, set_i32)
KRV_GAME_FIELD(double, mem_f64, set_f64)
#undef KRV_GAME_FIELD

using U8Field = GameField<uint8_t>;
using I16Field = GameField<int16_t>;
using U16Field = GameField<uint16_t>;
using I32Field = GameField<int32_t>;
using U32Field = GameField<uint32_t>;
using F64Field = GameField<double>;

// A run of equal-sized elements: element i lives at offset + i * stride.
template <typename T, uint32_t Count, uint32_t Stride = sizeof(T)>
struct GameArray {
  uint32_t offset;
  static constexpr uint32_t count = Count;
  GameField<T> at(uint32_t index) const {
    if (index >= Count) game_memory_fault(offset + index * Stride, sizeof(T));
    return GameField<T>{offset + index * Stride};
  }
  T get(uint32_t index) const { return at(index).get(); }
  void set(uint32_t index, T value) const { at(index).set(value); }
};

// A pointer slot, named by the index of its game-memory word.
template <typename T>
struct SlotField {
  uint32_t index;
  T* get() const { return static_cast<T*>(slot_get(index)); }
  void set(T* value) const { slot_set(index, value); }
  void clear() const { slot_set(index, nullptr); }
};
