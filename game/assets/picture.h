// Game data files: the routing by which the game opens them, and PCX pictures.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/game_memory.h"
#include "platform/surface.h"

// Stream modes of the data image, used for every data file the game opens.
inline constexpr uint32_t READ_MODE_OFFSET = 4192;   // binary read
inline constexpr uint32_t WRITE_MODE_OFFSET = 5260;  // binary write

// A 256-entry palette in game memory: red, green, blue, flags per entry.
struct GamePalette {
  uint32_t offset;
  static constexpr uint32_t ENTRIES = 256;
  static constexpr uint32_t BYTES = ENTRIES * 4;
  U8Field red(uint32_t i) const { return U8Field{entry(i)}; }
  U8Field green(uint32_t i) const { return U8Field{entry(i) + 1}; }
  U8Field blue(uint32_t i) const { return U8Field{entry(i) + 2}; }
  U8Field flags(uint32_t i) const { return U8Field{entry(i) + 3}; }
  const uint8_t* bytes() const { return mem_bytes(offset, BYTES); }
  uint8_t* bytes_mut() const { return mem_bytes_mut(offset, BYTES); }

 private:
  uint32_t entry(uint32_t i) const {
    if (i >= ENTRIES) game_memory_fault(offset + i * 4, 4);
    return offset + i * 4;
  }
};

// The palette last handed to the display, and the one a fade-in moves toward.
inline constexpr GamePalette current_palette{CURRENT_PALETTE_OFFSET};
inline constexpr GamePalette target_palette{95560};

// The stream of the data file a loader is working on (empty when none is open).
inline constexpr SlotField<FILE> loader_stream{32345};
// The 640 x 480 picture of the current screen (created by the game's set-up).
inline constexpr SlotField<Surface> picture_surface{29683};

inline constexpr int PALETTE_NOT_READ = 0;
inline constexpr int PALETTE_TO_TARGET = 2;

inline const char* read_mode() { return mem_string(READ_MODE_OFFSET); }
inline const char* write_mode() { return mem_string(WRITE_MODE_OFFSET); }

// High scores and board sets live in the per-user folder; everything else is read
// from the translation and game folders.
FILE* open_data_file(const char* name, const char* mode);
// 0 when the file can be opened for reading, -1 otherwise.
int data_file_exists(const char* name);
// Replaces the whole data file, routed as open_data_file routes a write, through a
// temporary file. 0 on success, -1 when it cannot be created, -2 when writing failed.
int replace_data_file(const char* name, const uint8_t* data, size_t size);

// Decodes the picture into `surface` with its top-left pixel at (x, y); pixels that
// fall outside the surface are dropped. With PALETTE_TO_TARGET the picture's palette
// goes to target_palette (the display is left alone). 0, or -1 when the file cannot
// be opened (the surface is then unchanged).
int load_picture(Surface* surface, const char* name, int palette_mode, int x, int y);
// Only the palette, into target_palette. 0, or -1 when it cannot be read.
int load_picture_palette(const char* name);
