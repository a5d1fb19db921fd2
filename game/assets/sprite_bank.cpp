/*
 * Fills banks of sprite frames from files or from the draw target, draws them, and separately
 * turns glyph files into ARGB pixels. Drawing, cutting and freeing a frame act on current_bank, so
 * a bank must be selected first, and load_sprite_bank() switches it for the length of a load. Bank
 * and glyph files share one frame header and store rows bottom first. A bank that cannot be opened
 * ends the program, whereas glyph loading reports failure with 0.
 */
#include "game/assets/sprite_bank.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/folders.h"
#include "game/assets/picture.h"

namespace {

// Width, height, one code byte and the vertical offset: 4 + 4 + 1 + 4.
constexpr size_t FRAME_HEADER_SIZE = 13;
constexpr uint8_t PCX_PALETTE_MARKER = 12;
// One marker byte before 256 colours of three bytes: 1 + 768.
constexpr long PALETTE_WITH_MARKER = 769;

// The game has no recovery from a missing bank or from running out of memory.
[[noreturn]] void end_program() { std::exit(1); }

// Little-endian on any host. The bytes are joined unsigned so that the top one can be shifted
// without signed overflow; FF FF FF FF gives -1.
int32_t read_i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

bool bank_in_range(int32_t bank) { return bank >= 0 && bank < BANK_COUNT; }
// Slot 0 is in range too, although bank files fill slots from 1.
bool frame_in_range(int32_t frame) { return frame >= 0 && frame < BANK_FRAME_WORDS; }

// A frame owns its surface, so both go together.
void destroy_frame(SpriteFrame* frame) {
  if (frame == nullptr) return;
  destroy_surface(frame->surface);
  delete frame;
}

// Bytes left in a stream from its current position; -1 when it cannot be told.
long bytes_left(FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  // The position is put back, so the caller reads on from where it was.
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return -1;
  return end - here;
}

struct FrameHeader {
  int32_t width;
  int32_t height;
  uint8_t code;
  int32_t y_offset;
};

bool read_frame_header(FILE* file, FrameHeader& out) {
  uint8_t raw[FRAME_HEADER_SIZE];
  if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return false;
  out.width = read_i32(raw);
  out.height = read_i32(raw + 4);
  out.code = raw[8];
  out.y_offset = read_i32(raw + 9);
  return true;
}

// Loads the frames of an open bank file into `bank`; the number of frames loaded.
int32_t read_bank_frames(FILE* file, int32_t bank) {
  uint8_t raw_count[4];
  if (std::fread(raw_count, 1, sizeof raw_count, file) != sizeof raw_count) return 0;
  int32_t count = read_i32(raw_count);
  // Only the upper end needs limiting here; a negative count simply never enters the loop.
  if (count > BANK_MAX_FRAMES) count = BANK_MAX_FRAMES;
  // Lowered by hand after each read instead of being measured again. A result of -1 fails the
  // first header test, so no frame is loaded.
  long left = bytes_left(file);
  int32_t loaded = 0;
  // Any break below keeps the frames already stored, and loaded then holds the last complete one.
  for (int32_t k = 1; k <= count; ++k) {
    FrameHeader header{};
    if (left < static_cast<long>(FRAME_HEADER_SIZE) || !read_frame_header(file, header)) break;
    left -= static_cast<long>(FRAME_HEADER_SIZE);
    if (header.width < 0 || header.height < 0) break;
    // The pixel count comes from the file: it must fit in what the file still holds.
    const int64_t area = int64_t{header.width} * int64_t{header.height};
    // The 64-bit product matters: 100000 x 100000 would not fit in 32 bits.
    if (area > left) break;
    const size_t size = static_cast<size_t>(area);
    // malloc(0) may return null, which would be mistaken for running out of memory.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (pixels == nullptr) end_program();
    if (std::fread(pixels, 1, size, file) != size) {
      std::free(pixels);
      break;
    }
    left -= static_cast<long>(size);
    Surface* surface = create_surface(header.width, header.height);
    if (surface == nullptr) {
      std::free(pixels);
      break;
    }
    SpriteFrame* frame = new (std::nothrow) SpriteFrame;
    if (frame == nullptr) end_program();
    // Index 0 becomes the key colour that draw_frame() asks the blit to honour and
    // draw_frame_opaque() does not.
    set_colour_key(surface, 0);
    frame->surface = surface;
    frame->width = static_cast<uint32_t>(header.width);
    frame->height = static_cast<uint32_t>(header.height);
    frame->pitch = surface->pitch;
    frame->source_rect = Rect{0, 0, header.width, header.height};
    frame->code = header.code;
    frame->y_offset = header.y_offset;
    // Rows are stored bottom row first. A frame without pixels (a font's space) has
    // nothing to copy, however tall it claims to be; otherwise area <= left bounds
    // the rows by the bytes the file held.
    if (size > 0)
      for (int32_t row = 0; row < header.height; ++row)
        std::memcpy(surface->pixels + static_cast<size_t>(header.height - 1 - row) * surface->pitch,
                    pixels + static_cast<size_t>(row) * header.width, static_cast<size_t>(header.width));
    std::free(pixels);
    // The slot takes over the frame. load_sprite_bank() has emptied slots 1 and up beforehand, so
    // no earlier frame is lost here.
    bank_table[bank].frame_slot(k).set(frame);
    loaded = k;
  }
  return loaded;
}

// A bank or frame out of range comes back from sprite_frame() as null, so such a draw does
// nothing.
void draw_current_frame(int32_t frame, int32_t x, int32_t y, uint32_t flags) {
  SpriteFrame* sprite = sprite_frame(current_bank.get(), frame);
  Surface* target = draw_target();
  if (sprite == nullptr || target == nullptr) return;
  blit_fast(target, x, y, sprite->surface, &sprite->source_rect, flags);
}

}  // namespace

SpriteFrame* sprite_frame(int32_t bank, int32_t frame) {
  if (!bank_in_range(bank) || !frame_in_range(frame)) return nullptr;
  return bank_table[bank].frame_slot(frame).get();
}

// The stored count is limited to 0 ... BANK_MAX_FRAMES on every read, whatever game memory holds.
int32_t bank_frame_count(int32_t bank) {
  if (!bank_in_range(bank)) return 0;
  const int32_t count = bank_table[bank].frame_count().get();
  if (count < 0) return 0;
  return count > BANK_MAX_FRAMES ? BANK_MAX_FRAMES : count;
}

void load_sprite_bank(int32_t bank, const char* name) {
  if (!bank_in_range(bank)) return;
  // free_sprite_frame() works on current_bank, so the caller's choice is saved here and restored
  // at the end.
  const int32_t remembered = current_bank.get();
  current_bank.set(bank);
  for (int32_t j = 1; j <= BANK_MAX_FRAMES; ++j) free_sprite_frame(j);
  FILE* file = open_data_file(name, read_mode());
  if (file == nullptr) {
    // The reason is taken before any printing, since fprintf may change errno.
    const char* reason = std::strerror(errno);
    std::fprintf(stderr, "Korvan: %s yüklenemedi (%s).\n", name, reason);
    std::fprintf(stderr, "Korvan: the sprite bank %s could not be loaded (%s).\n", name, reason);
    end_program();
  }
  loader_stream.set(file);
  // The bank reports no frames while its slots are being filled.
  bank_table[bank].frame_count().set(0);
  bank_table[bank].frame_count().set(read_bank_frames(file, bank));
  std::fclose(file);
  loader_stream.clear();
  current_bank.set(remembered);
}

void free_sprite_frame(int32_t frame) {
  const int32_t bank = current_bank.get();
  if (!bank_in_range(bank) || !frame_in_range(frame)) return;
  const SlotField<SpriteFrame> slot = bank_table[bank].frame_slot(frame);
  destroy_frame(slot.get());
  // Emptying the slot lets a repeated free find null and stop.
  slot.clear();
}

void free_sprite_banks() {
  for (int32_t bank = 0; bank < BANK_COUNT; ++bank) {
    bank_table[bank].frame_count().set(0);
    // The selection is not restored: current_bank ends on the last bank.
    current_bank.set(bank);
    // Starts at 0, unlike a load, because cut_sprite_frame() can fill slot 0.
    for (int32_t j = 0; j < BANK_FRAME_WORDS; ++j) free_sprite_frame(j);
  }
}

void cut_sprite_frame(int32_t frame, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t bank = current_bank.get();
  if (!bank_in_range(bank) || !frame_in_range(frame)) return;
  // The old frame goes before the size is checked, so a width or height of 0 or less just empties
  // the slot.
  free_sprite_frame(frame);
  if (width <= 0 || height <= 0) return;
  Surface* surface = create_surface(width, height);
  SpriteFrame* sprite = new (std::nothrow) SpriteFrame;
  if (surface == nullptr || sprite == nullptr) end_program();
  set_colour_key(surface, 0);
  sprite->surface = surface;
  sprite->width = static_cast<uint32_t>(width);
  sprite->height = static_cast<uint32_t>(height);
  sprite->pitch = surface->pitch;
  sprite->source_rect = Rect{0, 0, width, height};
  // Right and bottom are exclusive: x = 10 with width 5 covers columns 10 to 14.
  Rect from{x, y, x + width, y + height};
  // With no draw target the copy is skipped, but the new frame is still stored.
  if (Surface* target = draw_target()) blit(surface, nullptr, target, &from, BLIT_WAIT, 0);
  bank_table[bank].frame_slot(frame).set(sprite);
}

// Any value is accepted; the functions that use the bank check its range.
void select_bank(int32_t bank) { current_bank.set(bank); }
void select_font_bank(int32_t bank) { font_bank.set(bank); }
void set_draw_target(Surface* surface) { draw_target_slot.set(surface); }

void draw_frame(int32_t frame, int32_t x, int32_t y) {
  draw_current_frame(frame, x, y, FAST_SOURCE_KEY | FAST_WAIT);
}
void draw_frame_opaque(int32_t frame, int32_t x, int32_t y) { draw_current_frame(frame, x, y, FAST_WAIT); }

int read_palette_argb(const char* name, uint32_t colours[256]) {
  FILE* file = open_in_folder(game_folder(), name, "rb");
  if (file == nullptr) return 0;
  uint8_t raw[PALETTE_WITH_MARKER];
  const bool read = std::fseek(file, -PALETTE_WITH_MARKER, SEEK_END) == 0 &&
                    std::fread(raw, 1, sizeof raw, file) == sizeof raw;
  std::fclose(file);
  // colours is written only after this test, so a failed read leaves the caller's array unchanged.
  if (!read || raw[0] != PCX_PALETTE_MARKER) return 0;
  // Triple i starts at raw[1 + 3 * i], after the marker; bytes 10 20 30 in hex become 0xFF102030.
  for (int i = 0; i < 256; ++i)
    colours[i] =
        0xFF000000u | (uint32_t{raw[1 + 3 * i]} << 16) | (uint32_t{raw[2 + 3 * i]} << 8) | raw[3 + 3 * i];
  return 1;
}

int load_glyph_set(GlyphSet* set, const char* folder, const char* name, const uint32_t colours[256]) {
  if (set == nullptr) return 0;
  // This reads the set's count and glyphs, so a set must start out empty (null and 0) or hold an
  // earlier load.
  free_glyph_set(set);
  FILE* file = open_in_folder(folder, name, "rb");
  if (file == nullptr) return 0;
  uint8_t raw_count[4];
  const int32_t count =
      std::fread(raw_count, 1, sizeof raw_count, file) == sizeof raw_count ? read_i32(raw_count) : 0;
  // A count out of range rejects the file, where a sprite bank would cut it down to its limit.
  if (count < 1 || count > GLYPH_SET_MAX_COUNT) {
    std::fclose(file);
    return 0;
  }
  set->glyphs = new (std::nothrow) Glyph[static_cast<size_t>(count)];
  if (set->glyphs == nullptr) {
    std::fclose(file);
    return 0;
  }
  // Large enough for any glyph that passes the side checks below, so area cannot exceed it.
  uint8_t indices[GLYPH_MAX_SIDE * GLYPH_MAX_SIDE];
  for (int32_t k = 0; k < count; ++k) {
    FrameHeader header{};
    if (!read_frame_header(file, header)) break;
    if (header.width < 1 || header.width > GLYPH_MAX_SIDE || header.height < 1 ||
        header.height > GLYPH_MAX_SIDE)
      break;
    const size_t area = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    if (std::fread(indices, 1, area, file) != area) break;
    uint32_t* pixels = new (std::nothrow) uint32_t[area];
    if (pixels == nullptr) break;
    for (int32_t r = 0; r < header.height; ++r) {
      // In a glyph three rows high, output row 0 comes from stored row 2.
      const uint8_t* from = indices + static_cast<size_t>(header.height - 1 - r) * header.width;
      uint32_t* to = pixels + static_cast<size_t>(r) * header.width;
      // Index 0 becomes fully transparent whatever colours[0] holds.
      for (int32_t q = 0; q < header.width; ++q) to[q] = from[q] == 0 ? 0 : colours[from[q]];
    }
    // count grows only once a glyph's pixels are ready, so free_glyph_set() never meets an unset
    // pointer.
    Glyph& glyph = set->glyphs[set->count++];
    glyph.width = header.width;
    glyph.height = header.height;
    glyph.y_offset = header.y_offset;
    glyph.code = header.code;
    glyph.pixels = pixels;
  }
  std::fclose(file);
  // Without a single complete glyph the array is released too, leaving the set empty.
  if (set->count == 0) {
    free_glyph_set(set);
    return 0;
  }
  return 1;
}

void free_glyph_set(GlyphSet* set) {
  if (set == nullptr) return;
  for (int32_t k = 0; k < set->count; ++k) delete[] set->glyphs[k].pixels;
  delete[] set->glyphs;
  // Resetting both fields makes a second call do nothing and lets load_glyph_set() reuse the set.
  set->glyphs = nullptr;
  set->count = 0;
}
