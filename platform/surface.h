// 8-bit palettised surfaces, the blits the game logic draws with, page flipping and
// the 256-entry palette that gives pixel values their colours.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

struct Surface {
  int32_t width;
  int32_t height;
  int32_t pitch;  // always equal to width
  uint8_t* pixels;
  int32_t key_enabled;
  uint8_t key;
};

// right and bottom are exclusive; the same layout the game keeps in game memory.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Blit flags as the game logic passes them; other bits are ignored.
inline constexpr uint32_t BLIT_COLOUR_FILL = 0x400;
inline constexpr uint32_t BLIT_SOURCE_KEY = 0x8000;
inline constexpr uint32_t BLIT_WAIT = 0x1000000;
inline constexpr uint32_t FAST_SOURCE_KEY = 1;
inline constexpr uint32_t FAST_WAIT = 0x10;

inline constexpr int32_t SCREEN_WIDTH = 640;
inline constexpr int32_t SCREEN_HEIGHT = 480;
inline constexpr int PALETTE_SIZE = 256;

// Game memory owned here.
// The game's palette: 256 entries of red, green, blue, flags (4 bytes each).
inline constexpr uint32_t CURRENT_PALETTE_OFFSET = 94536;
inline constexpr uint32_t CURRENT_PALETTE_BYTES = 1024;
inline constexpr SlotField<void> draw_target_slot{32344};
inline constexpr SlotField<void> display_object_slot{32362};
inline constexpr SlotField<Surface> primary_surface_slot{32363};
inline constexpr SlotField<Surface> back_buffer_slot{32364};
inline constexpr SlotField<Surface> work_surface_slot{32365};
inline constexpr SlotField<void> palette_object_slot{32366};
inline constexpr SlotField<void> clipper_object_slot{32367};

// New surface with zeroed pixels and no key; null when memory is short or the size
// is negative or too large.
Surface* create_surface(int32_t width, int32_t height);
// Releases pixels and record; null is ignored.
void destroy_surface(Surface* surface);
// A negative key removes the key; otherwise its low byte becomes the key.
void set_colour_key(Surface* surface, int32_t key);

// Null rectangles mean the whole surface. 0, or -1 without drawing anything.
int blit(Surface* dest, const Rect* dest_rect, const Surface* source, const Rect* source_rect, uint32_t flags,
         uint32_t fill);
int blit_clipped(Surface* dest, const Rect* dest_rect, const Surface* source, const Rect* source_rect,
                 uint32_t flags);
int blit_fast(Surface* dest, int32_t x, int32_t y, const Surface* source, const Rect* source_rect,
              uint32_t flags);

// The 640 x 480 primary surface; null before init_video (or create_primary_surface).
Surface* primary_surface();
// Creates the primary surface if there is none (init_video does this). Null when short of memory.
Surface* create_primary_surface();
// Destroys the primary surface (the teardown does this).
void release_primary_surface();
// The back buffer, created (640 x 480) on the first call; it lives for the process.
Surface* back_buffer();
// Exchanges the pixels of the primary surface and the back buffer, then presents.
void flip();
// Presents the primary surface without exchanging anything.
void present_primary();

// Entries are 4 bytes each (red, green, blue, flags); only indices below 256 are touched.
void set_palette_entries(int32_t first, int32_t count, const uint8_t* entries);
void get_palette_entries(int32_t first, int32_t count, uint8_t* out);
// 256 opaque XRGB values, 0xFF000000 | r << 16 | g << 8 | b.
const uint32_t* palette_display_colours();
constexpr uint32_t display_colour(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

// Tokens the game only tests for presence and passes back: distinct, non-null, never released.
void* display_object();
void* palette_object();
void* clipper_object();
