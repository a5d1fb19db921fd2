/*
 * Keeps the screen current by repairing only the rectangles that changed. A frame calls
 * restore_dirty to copy the places marked earlier back from the restore source, draws and marks on
 * the draw surface, and then calls end_frame. Normally end_frame flips two buffers, each with its
 * own restore list; in reduced mode it merges the update list and copies those areas to the
 * primary surface. The palette fades and cycles here change current_palette and hand it on, and
 * share the frame wait with the drawing. Click zones and simple drawing helpers serve the screens
 * built on this.
 */
#include "game/screens/refresh.h"

#include <algorithm>
#include <cstdint>

#include "app/main_loop.h"
#include "game/assets/picture.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "platform/clock.h"

namespace {

// Set when palette entries are handed on, and used up by wait_one_frame under vsync pacing, which
// then presents instead of waiting.
bool pending_palette = false;
FadeRoundHook fade_round_hook = nullptr;

// A rectangle is four 32-bit values, so each 32000-byte area holds 2000 of them.
constexpr uint32_t RECT_BYTES = 16;
constexpr uint32_t LIST_BYTES = 32000;

// A full list drops the rectangle, so that place is not repaired later; nothing beyond the list is
// written.
void append_restore(int32_t list, const Rect& r) {
  const int32_t count = restore_counts.get(static_cast<uint32_t>(list));
  if (count >= RESTORE_LIST_LIMIT) return;
  restore_entry(list, count).set(r);
  restore_counts.set(static_cast<uint32_t>(list), count + 1);
}

void append_update(const Rect& r) {
  const int32_t count = update_count.get();
  if (count >= UPDATE_LIST_LIMIT) return;
  update_entry(count).set(r);
  update_count.set(count + 1);
}

// Reduces the index to 0 or 1, so an odd stored value cannot select a list that does not exist.
int32_t current_list() { return restore_list_index.get() != 0 ? 1 : 0; }

void hand_palette(int32_t first, int32_t count) {
  // Palette entries take 4 bytes each, hence the offset of 4 * first.
  set_palette_entries(first, count, current_palette.bytes() + 4 * first);
  pending_palette = true;
}

// Callers use the range for raw byte offsets, so it must be checked before they touch the entries.
bool valid_range(int32_t first, int32_t last) { return first >= 0 && last < PALETTE_SIZE && first <= last; }

// The game clock's next whole millisecond, as a precise wait.
void wait_for_next_ms() {
  const uint64_t ns = ticks_ns();
  // Waits for what is left of the current millisecond: at 2,300,000 ns that is 700,000 ns. Exactly
  // on a boundary it waits a full one.
  delay_ns(1000000u - ns % 1000000u);
}

void wait_one_frame() {
  if (vsync_pacing.get() != 0) {
    // A palette change has to be presented to be seen, even when nothing is drawn, as in a fade.
    if (pending_palette) {
      pending_palette = false;
      present_primary();
      return;
    }
    const uint64_t f = perf_frequency();
    const uint64_t p = f / 60u;
    // A counter slower than 60 ticks a second would give a zero period and a division by zero
    // below.
    if (p == 0) {
      delay_ms(16);
      return;
    }
    const uint64_t c = perf_counter();
    // Aims at the next multiple of the period, so waits keep to a steady grid: with a period of
    // 100 and a count of 250 the target is 300.
    const uint64_t target = c + p - c % p;
    for (uint64_t now = perf_counter(); now < target; now = perf_counter()) {
      // Sleeps in whole milliseconds to within about one of the target, as a sleep may run long,
      // then covers the rest with the finer wait.
      const uint64_t m = (target - now) * 1000u / f;
      if (m > 1) {
        delay_ms(static_cast<uint32_t>(m - 1));
      } else {
        delay_ns(((target - now) * 1000000000u + f - 1) / f);  // rounded up: never short
      }
    }
    return;
  }
  while (!clock_outside(last_frame_ms.get(), 17)) wait_for_next_ms();
  last_frame_ms.set(game_clock_ms());
}

}  // namespace

// The two lists are interleaved, 32 bytes per index with list 1 in the second half: entry 2 of
// list 1 lies at 2 * 32 + 16 = 80. An index out of range is a fault, not a silent skip.
RectField restore_entry(int32_t list, int32_t k) {
  if (list < 0 || list > 1 || k < 0 || k >= RESTORE_LIST_LIMIT) game_memory_fault(RESTORE_ENTRIES_OFFSET, 16);
  return RectField{RESTORE_ENTRIES_OFFSET + RECT_BYTES * static_cast<uint32_t>(list) +
                   32u * static_cast<uint32_t>(k)};
}

RectField update_entry(int32_t k) {
  if (k < 0 || k >= UPDATE_LIST_LIMIT) game_memory_fault(UPDATE_LIST_OFFSET, 16);
  return RectField{UPDATE_LIST_OFFSET + RECT_BYTES * static_cast<uint32_t>(k)};
}

void mark_restore(int32_t l, int32_t t, int32_t r, int32_t b) {
  append_restore(current_list(), Rect{l, t, r, b});
}

// The second buffer needs its own repair only when two buffers are flipped, so nothing is added in
// reduced mode.
void mark_restore_other(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (wants_back_buffer.get() > 0 && reduced_mode.get() == 0)
    append_restore(1 - current_list(), Rect{l, t, r, b});
}

// The update list is read only by reduced mode, where end_frame copies areas and does not flip.
void mark_update(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (reduced_mode.get() == 1) append_update(Rect{l, t, r, b});
}

// For things drawn on the current buffer alone, which must be wiped when that buffer comes round
// again.
void mark_changed(int32_t l, int32_t t, int32_t r, int32_t b) {
  mark_restore(l, t, r, b);
  mark_update(l, t, r, b);
}

// For a change made once on the restore source that both buffers have yet to receive.
void mark_all(int32_t l, int32_t t, int32_t r, int32_t b) {
  mark_restore(l, t, r, b);
  mark_restore_other(l, t, r, b);
  mark_update(l, t, r, b);
}

// Repairs the draw surface at once, so the current list needs no mark; the other buffer still
// does.
void restore_rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  const Rect rect{l, t, r, b};
  blit(draw_surface(), &rect, restore_source(), &rect, BLIT_WAIT, 0);
  mark_restore_other(l, t, r, b);
  mark_update(l, t, r, b);
}

static void draw_sprite_with(int32_t frame, int32_t x, int32_t y, uint32_t flags) {
  SpriteFrame* f = sprite_frame(current_bank.get(), frame);
  // A missing frame draws nothing and leaves no mark.
  if (!f) return;
  blit_fast(draw_surface(), x, y, f->surface, &f->source_rect, flags);
  // A bank's frame may claim any size up to 2^31 - 1; the marked edge stops at the
  // largest coordinate rather than wrapping.
  const auto edge = [](int32_t from, uint32_t size) {
    const int64_t end = int64_t{from} + int64_t{size};
    return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
  };
  const int32_t right = edge(x, f->width);
  const int32_t bottom = edge(y, f->height);
  // Only the current list is marked, because the sprite was drawn on this buffer alone.
  mark_restore(x, y, right, bottom);
  mark_update(x, y, right, bottom);
}

void draw_sprite(int32_t frame, int32_t x, int32_t y) {
  // The source key leaves out the pixels in the sprite's key colour; the opaque form below copies
  // them too.
  draw_sprite_with(frame, x, y, FAST_SOURCE_KEY | FAST_WAIT);
}
void draw_sprite_opaque(int32_t frame, int32_t x, int32_t y) { draw_sprite_with(frame, x, y, FAST_WAIT); }

// Called on entering a screen, so that marks from the previous one do not copy pieces of the new
// restore source over it.
void clear_refresh_lists() {
  std::fill_n(mem_bytes_mut(RESTORE_ENTRIES_OFFSET, LIST_BYTES), LIST_BYTES, uint8_t{0});
  std::fill_n(mem_bytes_mut(UPDATE_LIST_OFFSET, LIST_BYTES), LIST_BYTES, uint8_t{0});
  restore_counts.set(0, 0);
  restore_counts.set(1, 0);
  update_count.set(0);
  restore_list_index.set(0);
}

void set_restore_source(Surface* surface) { restore_source_slot.set(surface); }
void set_draw_surface(Surface* surface) { draw_surface_slot.set(surface); }
Surface* restore_source() { return restore_source_slot.get(); }
Surface* draw_surface() { return draw_surface_slot.get(); }

// Must run before the frame's drawing, or it would wipe what was just drawn.
void restore_dirty() {
  const int32_t list = current_list();
  const int32_t count = std::min(restore_counts.get(static_cast<uint32_t>(list)), RESTORE_LIST_LIMIT);
  for (int32_t k = 0; k < count; ++k) {
    const Rect r = restore_entry(list, k).get();
    blit_fast(draw_surface(), r.left, r.top, restore_source(), &r, FAST_WAIT);
    // In reduced mode the repaired place must also reach the primary surface, or the old sprite
    // would stay visible there.
    if (reduced_mode.get() == 1) append_update(r);
  }
  // Emptied now, so the marks made by the coming drawing are kept for this buffer's next turn.
  restore_counts.set(static_cast<uint32_t>(list), 0);
}

void end_frame() {
  if (reduced_mode.get() != 0) {
    // Waits first and copies afterwards, so the update follows directly on the frame boundary.
    frame_wait(1);
    flush_updates();
    return;
  }
  uint32_t t = last_flip_ms.get();
  // Zero means no flip has happened yet; a start time 16 ms ahead stands in for the last one.
  if (t == 0) {
    t = game_clock_ms() + 16;
    last_flip_ms.set(t);
  }
  // Holds back a flip that would follow the last one too closely.
  if (!clock_outside(t, 10)) frame_wait(1);
  last_flip_ms.set(game_clock_ms());
  flip();
  // After the flip the other buffer is drawn on, so its list must become the current one.
  restore_list_index.set(1 - restore_list_index.get());
  if (vsync_pacing.get() == 0) frame_wait(1);
}

// Two rectangles touch when their centres are no further apart than half their summed sizes on
// both axes. For 0 to 10 and 10 to 20 the distance is 10 and the limit 10, so a shared edge
// counts. The sums are 64-bit so extreme coordinates cannot overflow.
bool rects_touch(const Rect& a, const Rect& b) {
  const int64_t wa = static_cast<int64_t>(a.right) - a.left, wb = static_cast<int64_t>(b.right) - b.left;
  const int64_t ha = static_cast<int64_t>(a.bottom) - a.top, hb = static_cast<int64_t>(b.bottom) - b.top;
  const int64_t cxa = a.left + wa / 2, cya = a.top + ha / 2;
  const int64_t cxb = b.left + wb / 2, cyb = b.top + hb / 2;
  const int64_t dx = cxa > cxb ? cxa - cxb : cxb - cxa;
  const int64_t dy = cya > cyb ? cya - cyb : cyb - cya;
  return dx <= (wa + wb) / 2 && dy <= (ha + hb) / 2;
}

void flush_updates() {
  const int32_t count = std::clamp(update_count.get(), 0, UPDATE_LIST_LIMIT);
  for (int32_t k = 0; k < count; ++k) {
    const Rect r = update_entry(k).get();
    // Sorting by left + top brings areas near each other next to each other, which the merge below
    // relies on.
    update_sort_keys.set(static_cast<uint32_t>(k), r.left + r.top);
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < count; ++j)
      if (update_sort_keys.get(static_cast<uint32_t>(j)) <
          update_sort_keys.get(static_cast<uint32_t>(smallest)))
        smallest = j;
    if (smallest == i) continue;
    const int32_t key = update_sort_keys.get(static_cast<uint32_t>(i));
    // The key and its rectangle are swapped together so that they stay matched.
    update_sort_keys.set(static_cast<uint32_t>(i), update_sort_keys.get(static_cast<uint32_t>(smallest)));
    update_sort_keys.set(static_cast<uint32_t>(smallest), key);
    const Rect r = update_entry(i).get();
    update_entry(i).set(update_entry(smallest).get());
    update_entry(smallest).set(r);
  }
  // The anchor is the rectangle being grown. Each later one is compared with it alone, and the
  // first that does not touch becomes the new anchor.
  int32_t anchor = 0;
  for (int32_t i = 1; i < count; ++i) {
    Rect a = update_entry(anchor).get();
    const Rect b = update_entry(i).get();
    // One extra pixel joins areas with a gap of one: 0 to 10 and 11 to 20 merge. The extra pixel
    // is used for the test only and not stored.
    const Rect widened{a.left, a.top, a.right + 1, a.bottom + 1};
    if (rects_touch(widened, b)) {
      // The union may take in pixels that did not change; copying them is harmless because the
      // back buffer holds the whole picture.
      a = Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
      update_entry(anchor).set(a);
      Rect consumed = b;
      // Marks the entry as covered by its anchor, so the copy loop passes over it.
      consumed.top = CONSUMED_TOP;
      update_entry(i).set(consumed);
    } else {
      anchor = i;
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    const Rect r = update_entry(k).get();
    if (r.top == CONSUMED_TOP) continue;
    blit(primary_surface_slot.get(), &r, back_buffer_slot.get(), &r, BLIT_WAIT, 0);
  }
  // The list is emptied once its areas are copied, so the next frame starts collecting afresh.
  update_count.set(0);
  present_primary();
}

void frame_wait(int32_t n) {
  // A count of zero or less does not wait.
  for (int32_t i = 0; i < n; ++i) wait_one_frame();
}

bool palette_pending() { return pending_palette; }

// Blackens the target as well, so a fade toward it stays black until new colours are loaded.
void black_palette() {
  for (uint32_t i = 0; i < GamePalette::ENTRIES; ++i) {
    for (const GamePalette& p : {current_palette, target_palette}) {
      p.red(i).set(0);
      p.green(i).set(0);
      p.blue(i).set(0);
    }
  }
  palette_object_slot.set(palette_object());
  hand_palette(0, PALETTE_SIZE);
}

void set_fade_round_hook(FadeRoundHook hook) { fade_round_hook = hook; }

// Direction 0 fades to black, other values fade toward target_palette. It blocks until done and
// returns the number of rounds. step must be above zero, or a channel short of its goal would keep
// the loop running for ever.
int32_t fade_palette(int32_t wait_frames, int32_t step, int32_t first, int32_t last, int32_t direction) {
  if (!valid_range(first, last)) return 0;
  int32_t rounds = 0;
  bool changing = true;
  while (changing) {
    changing = false;
    for (int32_t e = first; e <= last; ++e) {
      const uint32_t i = static_cast<uint32_t>(e);
      const U8Field channels[3] = {current_palette.red(i), current_palette.green(i), current_palette.blue(i)};
      const U8Field goals[3] = {target_palette.red(i), target_palette.green(i), target_palette.blue(i)};
      for (int c = 0; c < 3; ++c) {
        const int32_t v = channels[c].get();
        int32_t nv = v;
        if (direction == 0) {
          if (v == 0) continue;
          nv = v < step ? 0 : v - step;
        } else {
          const int32_t g = goals[c].get();
          if (v < g) {
            // The last step is shortened to land on the goal: with step 6, 252 goes to 255 and not
            // to 258.
            nv = g - v >= step ? v + step : g;
          } else if (v > g) {
            nv = v - g >= step ? v - step : g;
          } else {
            continue;
          }
        }
        channels[c].set(static_cast<uint8_t>(nv));
        // Finished channels skip this line, so the loop ends after a round in which none moved.
        // That round is still shown, waited for and counted: a rise from 0 to 255 by 6 takes 43
        // changing rounds and returns 44.
        changing = true;
      }
    }
    hand_palette(first, last - first + 1);
    if (fade_round_hook) fade_round_hook();
    frame_wait(wait_frames);
    ++rounds;
  }
  return rounds;
}

// Moves each colour one entry up. With keep at 1 the last colour returns at the front; otherwise
// the first entry becomes black.
void rotate_palette_up(int32_t first, int32_t last, int32_t keep) {
  if (!valid_range(first, last)) return;
  uint8_t* entries = current_palette.bytes_mut();
  uint8_t saved[3] = {0, 0, 0};
  if (keep == 1) std::copy_n(entries + 4 * last, 3, saved);
  // Runs from the top down so that a colour is read before it is overwritten.
  for (int32_t i = last; i > first; --i) std::copy_n(entries + 4 * (i - 1), 4, entries + 4 * i);
  std::copy_n(saved, 3, entries + 4 * first);
  hand_palette(first, last - first + 1);
}

void rotate_palette_down(int32_t first, int32_t last, int32_t keep) {
  if (!valid_range(first, last)) return;
  uint8_t* entries = current_palette.bytes_mut();
  uint8_t saved[3] = {0, 0, 0};
  if (keep == 1) std::copy_n(entries + 4 * first, 3, saved);
  // Here the copy runs upward for the same reason: the entry above is still unchanged when it is
  // read.
  for (int32_t i = first; i < last; ++i) std::copy_n(entries + 4 * (i + 1), 4, entries + 4 * i);
  std::copy_n(saved, 3, entries + 4 * last);
  hand_palette(first, last - first + 1);
}

void cycle_palette_entry(int32_t entry, int32_t count, uint32_t colours_offset) {
  // Fewer than three words do not make one colour, and the rotation would reach past their end.
  if (entry < 0 || entry >= PALETTE_SIZE || count < 3) return;
  const uint32_t n = static_cast<uint32_t>(count);
  uint8_t* words = mem_bytes_mut(colours_offset, 4 * n);
  // Twelve bytes are three words, one whole colour, so 66 words come round after 22 calls. The
  // list is rotated in place and its position carries over to the next call.
  std::rotate(words, words + 12, words + 4 * n);
  const uint32_t i = static_cast<uint32_t>(entry);
  // The first byte of each 4-byte word is the channel's value.
  current_palette.red(i).set(mem_u8(colours_offset));
  current_palette.green(i).set(mem_u8(colours_offset + 4));
  current_palette.blue(i).set(mem_u8(colours_offset + 8));
  hand_palette(entry, 1);
}

static RectField zone_rect(int32_t i) {
  return RectField{HOT_ZONES_OFFSET + ZONE_RECORD_SIZE * static_cast<uint32_t>(i)};
}
// The flag follows the rectangle's 16 bytes within the zone record.
static I32Field zone_active(int32_t i) {
  return I32Field{HOT_ZONES_OFFSET + ZONE_RECORD_SIZE * static_cast<uint32_t>(i) + 16};
}

void clear_zones(int32_t n) {
  // The limits keep the last record cleared, n + 1, inside the array.
  n = std::clamp(n, -1, ZONE_CAPACITY - 2);
  zone_count.set(n + 1);
  for (int32_t i = 0; i <= n + 1; ++i) {
    zone_rect(i).set(Rect{0, 0, 0, 0});
    zone_active(i).set(0);
  }
}

// Leaves zone_count alone, so zone_at sees this zone only if clear_zones was given a large enough
// number before.
void set_zone(int32_t i, int32_t l, int32_t t, int32_t r, int32_t b) {
  if (i < 0 || i >= ZONE_CAPACITY) return;
  zone_rect(i).set(Rect{l, t, r, b});
  zone_active(i).set(1);
}

// Zone 0 is not tested, since 0 is the answer for no zone. All four edges count as inside, and
// where zones overlap the highest number wins.
int32_t zone_at(int32_t x, int32_t y) {
  const int32_t count = std::min(zone_count.get(), ZONE_CAPACITY);
  int32_t found = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (zone_active(i).get() == 0) continue;
    const Rect z = zone_rect(i).get();
    if (z.left <= x && x <= z.right && z.top <= y && y <= z.bottom) found = i;
  }
  return found;
}

// Draws level and upright lines with both ends included; a slanting line draws nothing. Pixels
// outside the surface are skipped one by one, so callers may pass coordinates beyond it.
void draw_line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  if (!surface || !surface->pixels) return;
  const uint8_t c = static_cast<uint8_t>(colour);
  auto put = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < surface->width && y < surface->height)
      surface->pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->pitch) + static_cast<size_t>(x)] =
          c;
  };
  if (y0 == y1) {
    for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) put(x, y0);
  } else if (x0 == x1) {
    for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) put(x0, y);
  }
}

void fill_rect(Surface* surface, int32_t l, int32_t t, int32_t r, int32_t b, int32_t colour) {
  const Rect rect{l, t, r, b};
  blit(surface, &rect, nullptr, nullptr, BLIT_COLOUR_FILL, static_cast<uint32_t>(colour));
}

void clear_surface(Surface* surface, int32_t colour) {
  fill_rect(surface, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, colour);
}

void update_title_cursor() {
  // The pointer is held to x 8 to 599 and to y at most 447, while the mouse position itself is not
  // changed.
  title_cursor_x.set(std::clamp(mouse_x.get(), 8, 599));
  title_cursor_y.set(std::min(mouse_y.get(), 447));
}

void copy_whole_screen(Surface* dest, const Surface* source) {
  if (dest == nullptr || source == nullptr) return;
  const Rect whole{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
  blit(dest, &whole, source, &whole, BLIT_WAIT, 0);
}

// Leaves the picture on the work surface and makes that the draw target, for the caller to draw
// on. The visible surfaces stay black until finish_screen_redraw.
Surface* begin_screen_redraw() {
  Surface* work = work_surface_slot.get();
  clear_surface(primary_surface_slot.get(), 0);
  clear_surface(back_buffer_slot.get(), 0);
  clear_surface(work, 0);
  copy_whole_screen(work, picture_surface.get());
  set_draw_target(work);
  return work;
}

// Both buffers receive the same image, so what was drawn in between needs no marks.
void finish_screen_redraw() {
  Surface* work = work_surface_slot.get();
  copy_whole_screen(primary_surface_slot.get(), work);
  copy_whole_screen(back_buffer_slot.get(), work);
}
