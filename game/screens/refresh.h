// The screen-refresh scheme: the restore and update rectangle lists, the end of a
// frame, the frame wait that paces every screen, palette fades and rotations, the
// menus' clickable zones and a few small drawing operations.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "platform/surface.h"

inline constexpr int32_t RESTORE_LIST_LIMIT = 1000;
inline constexpr int32_t UPDATE_LIST_LIMIT = 2000;
// A rectangle consumed by a merge carries this top.
inline constexpr int32_t CONSUMED_TOP = 9999;

inline constexpr GameArray<int32_t, 2> restore_counts{62512};
// Rectangle k of restore list L at 62520 + 16 L + 32 k: the two lists interleave.
inline constexpr uint32_t RESTORE_ENTRIES_OFFSET = 62520;
inline constexpr I32Field restore_list_index{94524};
inline constexpr uint32_t UPDATE_LIST_OFFSET = 30512;
inline constexpr I32Field update_count{94520};
inline constexpr GameArray<int32_t, UPDATE_LIST_LIMIT> update_sort_keys{22504};
inline constexpr U32Field last_flip_ms{94528};

inline constexpr int32_t ZONE_RECORD_SIZE = 20;
inline constexpr uint32_t HOT_ZONES_OFFSET = 129496;
inline constexpr I32Field zone_count{134388};
// Zones that fit between hot_zones and zone_count.
inline constexpr int32_t ZONE_CAPACITY = static_cast<int32_t>((134388 - HOT_ZONES_OFFSET) / ZONE_RECORD_SIZE);

inline constexpr SlotField<Surface> restore_source_slot{5624};
inline constexpr SlotField<Surface> draw_surface_slot{7626};

// A rectangle kept in game memory (left, top, right, bottom).
struct RectField {
  uint32_t offset;
  Rect get() const {
    return Rect{mem_i32(offset), mem_i32(offset + 4), mem_i32(offset + 8), mem_i32(offset + 12)};
  }
  void set(const Rect& r) const {
    set_i32(offset, r.left);
    set_i32(offset + 4, r.top);
    set_i32(offset + 8, r.right);
    set_i32(offset + 12, r.bottom);
  }
};
RectField restore_entry(int32_t list, int32_t k);
RectField update_entry(int32_t k);

// --- Rectangle bookkeeping ---
void mark_restore(int32_t l, int32_t t, int32_t r, int32_t b);
void mark_restore_other(int32_t l, int32_t t, int32_t r, int32_t b);
void mark_update(int32_t l, int32_t t, int32_t r, int32_t b);
void mark_changed(int32_t l, int32_t t, int32_t r, int32_t b);
void mark_all(int32_t l, int32_t t, int32_t r, int32_t b);
void restore_rect(int32_t l, int32_t t, int32_t r, int32_t b);
void draw_sprite(int32_t frame, int32_t x, int32_t y);
void draw_sprite_opaque(int32_t frame, int32_t x, int32_t y);
void clear_refresh_lists();
void set_restore_source(Surface* surface);
void set_draw_surface(Surface* surface);
Surface* restore_source();
Surface* draw_surface();

void restore_dirty();
void end_frame();
void flush_updates();
// Overlapping or edge-sharing rectangles (centre distance against half the sizes).
bool rects_touch(const Rect& a, const Rect& b);

// --- Pacing and palette ---
void frame_wait(int32_t n);
void black_palette();
// direction 0 fades entries first ... last to black, 1 toward target_palette. The
// number of rounds run (the last one changes nothing).
int32_t fade_palette(int32_t wait_frames, int32_t step, int32_t first, int32_t last, int32_t direction);
// Called in every fade round once its palette is handed on, before the round's wait
// shows it; null (the start) for none.
using FadeRoundHook = void (*)();
void set_fade_round_hook(FadeRoundHook hook);
void rotate_palette_up(int32_t first, int32_t last, int32_t keep);
void rotate_palette_down(int32_t first, int32_t last, int32_t keep);
// `colours_offset`: `count` 32-bit words of game memory, read as red, green, blue triples.
void cycle_palette_entry(int32_t entry, int32_t count, uint32_t colours_offset);
// Set by every palette operation, consumed by the next frame wait under vsync pacing.
bool palette_pending();

// --- Zones ---
void clear_zones(int32_t n);
void set_zone(int32_t i, int32_t l, int32_t t, int32_t r, int32_t b);
int32_t zone_at(int32_t x, int32_t y);

// --- Small operations ---
// A row or column, both ends included; pixels outside the surface are skipped.
void draw_line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
void fill_rect(Surface* surface, int32_t l, int32_t t, int32_t r, int32_t b, int32_t colour);
void clear_surface(Surface* surface, int32_t colour);
// Copies a whole 640 x 480 surface onto another (nothing when either is missing).
void copy_whole_screen(Surface* dest, const Surface* source);
// A screen's full redraw starts with the three fixed surfaces cleared and the picture
// copied into the work surface, which becomes the draw target (returned)...
Surface* begin_screen_redraw();
// ...and ends with the work surface copied onto the primary surface and the back buffer.
void finish_screen_redraw();
void update_title_cursor();
