// Sprite banks: the bank table in game memory, the frames kept in pointer slots, the
// operations that draw a frame, and the front-end readers that turn a bank into 32-bit
// glyphs.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "platform/surface.h"

// One loaded frame; owned by the bank slot that points to it.
struct SpriteFrame {
  Surface* surface = nullptr;  // width x height, colour key 0
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t pitch = 0;
  Rect source_rect{};    // 0, 0, width, height: the source of every blit of the frame
  uint8_t code = 0;      // in a font bank: the character drawn
  int32_t y_offset = 0;  // in a font bank: height of the bottom edge above the baseline
};

inline constexpr int32_t BANK_COUNT = 3;
inline constexpr int32_t BANK_FRAME_WORDS = 255;  // words 0 ... 254; frame 0 is never loaded
inline constexpr int32_t BANK_MAX_FRAMES = 254;
inline constexpr uint32_t BANK_TABLE_OFFSET = 126232;
inline constexpr uint32_t BANK_RECORD_SIZE = 1048;

// One record of the bank table: 255 frame words (their pointer slots hold the frames),
// then the frame count.
struct SpriteBank {
  uint32_t offset;
  I32Field frame_count() const { return I32Field{offset + 1020}; }
  // Slot of frame j (0 ... 254); any other j is a fault of the caller.
  SlotField<SpriteFrame> frame_slot(int32_t j) const {
    if (j < 0 || j >= BANK_FRAME_WORDS) game_memory_fault(offset + 4 * static_cast<uint32_t>(j), 4);
    return SlotField<SpriteFrame>{slot_of_offset(offset) + static_cast<uint32_t>(j)};
  }
};

inline constexpr SpriteBank bank_table[BANK_COUNT] = {
    {BANK_TABLE_OFFSET}, {BANK_TABLE_OFFSET + BANK_RECORD_SIZE}, {BANK_TABLE_OFFSET + 2 * BANK_RECORD_SIZE}};

// The bank that frame drawing, freeing and cutting work on, and the one text uses.
inline constexpr I32Field current_bank{129384};
inline constexpr I32Field font_bank{129388};
// The surface that frame drawing, text drawing and frame cutting work on (the
// platform's draw-target slot).
inline Surface* draw_target() { return static_cast<Surface*>(draw_target_slot.get()); }

// Frame j of bank k, or nullptr when the bank or frame number is out of range or
// the frame is not loaded.
SpriteFrame* sprite_frame(int32_t bank, int32_t frame);
// The bank's frame count clamped to what a bank can hold (0 ... 254).
int32_t bank_frame_count(int32_t bank);

// Replaces the frames of `bank` with those of the bank file. A file that cannot be
// opened, or memory that cannot be had for a frame, ends the program (exit status 1).
// A file that ends inside a record keeps the frames before it; a count beyond 254
// loads the first 254. frame_count becomes the number of frames loaded.
void load_sprite_bank(int32_t bank, const char* name);
// Frees frame j of current_bank (nothing when it is not loaded).
void free_sprite_frame(int32_t frame);
// Empties all three banks; current_bank is left at 2.
void free_sprite_banks();
// Makes frame j of current_bank from the rectangle {x, y, x + w, y + h} of the draw
// target (code 0, y_offset 0). The bank's frame count is not changed.
void cut_sprite_frame(int32_t frame, int32_t x, int32_t y, int32_t width, int32_t height);

void select_bank(int32_t bank);
void select_font_bank(int32_t bank);
void set_draw_target(Surface* surface);

// Frame of current_bank at (x, y) of the draw target; nothing when it does not fit.
void draw_frame(int32_t frame, int32_t x, int32_t y);  // colour 0 transparent
void draw_frame_opaque(int32_t frame, int32_t x, int32_t y);

// --- Front-end readers (32-bit drawing of the start menu) ---

struct Glyph {
  int32_t width = 0;
  int32_t height = 0;
  int32_t y_offset = 0;
  uint8_t code = 0;
  uint32_t* pixels = nullptr;  // width x height ARGB, top row first, 0 transparent
};

struct GlyphSet {
  Glyph* glyphs = nullptr;
  int32_t count = 0;
};

inline constexpr int32_t GLYPH_SET_MAX_COUNT = 255;
inline constexpr int32_t GLYPH_MAX_SIDE = 256;

// The picture's palette, read from the game folder alone, as opaque ARGB. 1 on
// success, 0 when the file is missing, too short or lacks the palette marker.
int read_palette_argb(const char* name, uint32_t colours[256]);
// The bank file `name` in `folder` as glyphs coloured through `colours`. Anything
// `set` held before is released first. 1 when at least one glyph was loaded, else 0;
// a bad record ends the set, keeping the glyphs before it.
int load_glyph_set(GlyphSet* set, const char* folder, const char* name, const uint32_t colours[256]);
void free_glyph_set(GlyphSet* set);
