/*
 * Moves 8-bit pixels between surfaces in memory and keeps the palette that gives them colours.
 * blit_clipped trims its rectangles and hands them to blit, which checks them and then fills,
 * copies through row_copy or stretches; blit_fast checks and copies without either extra. The
 * primary surface and back buffer are shared state, and flip swaps their pixels before presenting.
 * A palette change writes the game's entries and the display colours together, so the two tables
 * stay in step.
 */
#include "platform/surface.h"

#include <cstdlib>
#include <cstring>

#include "platform/video.h"

namespace {

Surface* primary = nullptr;
Surface* back = nullptr;

// Both tables start as a grey ramp, built at compile time so that no static initialiser
// elsewhere can see them unset or have its entries overwritten.
struct PaletteTables {
  uint8_t game_entries[PALETTE_SIZE][4];
  uint32_t colours[PALETTE_SIZE];
};
// Pixel value v starts as the colour (v, v, v): 128 becomes 0xFF808080 in colours, with a zero
// flags byte in game_entries.
constexpr PaletteTables grey_ramp() {
  PaletteTables t{};
  for (int i = 0; i < PALETTE_SIZE; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    t.game_entries[i][0] = v;
    t.game_entries[i][1] = v;
    t.game_entries[i][2] = v;
    t.game_entries[i][3] = 0;
    t.colours[i] = display_colour(v, v, v);
  }
  return t;
}
constinit PaletteTables palette = grey_ramp();
auto& game_entries = palette.game_entries;
auto& colours = palette.colours;

// Distinct addresses, never released.
char display_token;
char palette_token;
char clipper_token;

// Resolves an optional rectangle against a surface: 0 when it lies inside, -1 otherwise.
int resolve_rect(const Surface* surface, const Rect* given, Rect* out) {
  if (given) {
    if (given->left < 0 || given->top < 0) return -1;
    *out = *given;
  } else {
    *out = Rect{0, 0, surface->width, surface->height};
  }
  if (out->right > surface->width || out->bottom > surface->height) return -1;
  // Empty and inverted rectangles fail too, so callers get a width and height of at least 1 and
  // the stretch in blit has no zero divisor.
  if (out->left >= out->right || out->top >= out->bottom) return -1;
  return 0;
}

// Both rectangles must already lie inside their surfaces, since no bounds are checked here.
void row_copy(Surface* dest, int32_t dx, int32_t dy, const Surface* source, int32_t sx, int32_t sy,
              int32_t length, int32_t rows, bool keyed) {
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* d = dest->pixels + static_cast<size_t>(dy + r) * dest->pitch + dx;
    const uint8_t* s = source->pixels + static_cast<size_t>(sy + r) * source->pitch + sx;
    if (!keyed) {
      // memmove, because source and destination may be the same surface with overlapping columns.
      std::memmove(d, s, static_cast<size_t>(length));
    } else {
      const uint8_t key = source->key;
      for (int32_t c = 0; c < length; ++c)
        if (s[c] != key) d[c] = s[c];
    }
  }
}

// The flag alone is not enough: a surface without a key is copied opaque.
bool source_keyed(const Surface* source, bool wanted) { return wanted && source->key_enabled != 0; }

}  // namespace

Surface* create_surface(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return nullptr;
  // Widened before multiplying: 46341 x 46341 is 2147488281, which would overflow int32_t but is
  // exact here and fails the next test.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (bytes > (1ull << 31)) return nullptr;
  auto* surface = static_cast<Surface*>(std::calloc(1, sizeof(Surface)));
  if (!surface) return nullptr;
  // At least one byte so an empty surface still has a pixel pointer.
  surface->pixels = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  if (!surface->pixels) {
    std::free(surface);
    return nullptr;
  }
  surface->width = width;
  surface->height = height;
  surface->pitch = width;
  return surface;
}

void destroy_surface(Surface* surface) {
  if (!surface) return;
  std::free(surface->pixels);
  std::free(surface);
}

void set_colour_key(Surface* surface, int32_t key) {
  if (!surface) return;
  if (key < 0) {
    surface->key_enabled = 0;
    return;
  }
  surface->key = static_cast<uint8_t>(key);
  surface->key_enabled = 1;
}

// Both rectangles are checked before the first pixel is written, so -1 leaves the destination as
// it was. A fill ignores the source.
int blit(Surface* dest, const Rect* dest_rect, const Surface* source, const Rect* source_rect, uint32_t flags,
         uint32_t fill) {
  if (!dest) return -1;
  Rect d;
  if (resolve_rect(dest, dest_rect, &d) != 0) return -1;
  const int32_t dw = d.right - d.left;
  const int32_t dh = d.bottom - d.top;
  if (flags & BLIT_COLOUR_FILL) {
    for (int32_t r = d.top; r < d.bottom; ++r)
      std::memset(dest->pixels + static_cast<size_t>(r) * dest->pitch + d.left, static_cast<uint8_t>(fill),
                  static_cast<size_t>(dw));
    return 0;
  }
  if (!source) return -1;
  Rect s;
  if (resolve_rect(source, source_rect, &s) != 0) return -1;
  const int32_t sw = s.right - s.left;
  const int32_t sh = s.bottom - s.top;
  const bool keyed = source_keyed(source, (flags & BLIT_SOURCE_KEY) != 0);
  if (sw == dw && sh == dh) {
    row_copy(dest, d.left, d.top, source, s.left, s.top, dw, dh, keyed);
    return 0;
  }
  // Nearest-pixel stretch; rows are taken from the top so the result does not depend
  // on whether source and destination overlap in the other direction.
  for (int32_t r = 0; r < dh; ++r) {
    // Stretching 2 rows to 5 takes source rows 0, 0, 0, 1, 1. As r is below dh, the offset stays
    // below sh; the 64-bit product cannot overflow.
    const int32_t sy = s.top + static_cast<int32_t>(static_cast<int64_t>(r) * sh / dh);
    const uint8_t* srow = source->pixels + static_cast<size_t>(sy) * source->pitch;
    uint8_t* drow = dest->pixels + static_cast<size_t>(d.top + r) * dest->pitch + d.left;
    for (int32_t c = 0; c < dw; ++c) {
      const uint8_t v = srow[s.left + static_cast<int32_t>(static_cast<int64_t>(c) * sw / dw)];
      if (keyed && v == source->key) continue;
      drow[c] = v;
    }
  }
  return 0;
}

// Trims a destination that overhangs its surface, but only for unscaled copies. Fills and
// stretches go on untrimmed, so there an overhang gives -1 from blit.
int blit_clipped(Surface* dest, const Rect* dest_rect, const Surface* source, const Rect* source_rect,
                 uint32_t flags) {
  if (!dest) return -1;
  Rect d = dest_rect ? *dest_rect : Rect{0, 0, dest->width, dest->height};
  if (!source) {
    if (!(flags & BLIT_COLOUR_FILL)) return -1;
    return blit(dest, &d, nullptr, nullptr, flags, 0);
  }
  Rect s = source_rect ? *source_rect : Rect{0, 0, source->width, source->height};
  // 64-bit arithmetic: the game's rectangles are not trusted to be small.
  const int64_t dw = static_cast<int64_t>(d.right) - d.left;
  const int64_t dh = static_cast<int64_t>(d.bottom) - d.top;
  const int64_t sw = static_cast<int64_t>(s.right) - s.left;
  const int64_t sh = static_cast<int64_t>(s.bottom) - s.top;
  if (dw == sw && dh == sh) {
    int64_t dl = d.left, dt = d.top, dr = d.right, db = d.bottom;
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    // What is cut from the destination is cut from the source too, which keeps the sizes equal:
    // destination columns -10 to 30 with source columns 0 to 40 become 0 to 30 and 10 to 40.
    if (dl < 0) {
      sl -= dl;
      dl = 0;
    }
    if (dt < 0) {
      st -= dt;
      dt = 0;
    }
    if (dr > dest->width) {
      sr -= dr - dest->width;
      dr = dest->width;
    }
    if (db > dest->height) {
      sb -= db - dest->height;
      db = dest->height;
    }
    // Wholly outside is success with nothing drawn; blit would answer -1 for the empty rectangle.
    if (dl >= dr || dt >= db) return 0;
    // Values stay within the original int32 rectangle bounds, so narrowing is exact.
    d = Rect{static_cast<int32_t>(dl), static_cast<int32_t>(dt), static_cast<int32_t>(dr),
             static_cast<int32_t>(db)};
    s = Rect{static_cast<int32_t>(sl), static_cast<int32_t>(st), static_cast<int32_t>(sr),
             static_cast<int32_t>(sb)};
  }
  return blit(dest, &d, source, &s, flags, 0);
}

int blit_fast(Surface* dest, int32_t x, int32_t y, const Surface* source, const Rect* source_rect,
              uint32_t flags) {
  if (!dest || !source) return -1;
  Rect s;
  if (resolve_rect(source, source_rect, &s) != 0) return -1;
  const int32_t w = s.right - s.left;
  const int32_t h = s.bottom - s.top;
  if (x < 0 || y < 0) return -1;
  // The sum is 64-bit so that an x near the int32_t limit cannot wrap round and pass.
  if (static_cast<int64_t>(x) + w > dest->width || static_cast<int64_t>(y) + h > dest->height) return -1;
  row_copy(dest, x, y, source, s.left, s.top, w, h, source_keyed(source, (flags & FAST_SOURCE_KEY) != 0));
  return 0;
}

Surface* primary_surface() { return primary; }

Surface* create_primary_surface() {
  // A failed creation leaves this null, so a later call tries again.
  if (!primary) primary = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  return primary;
}

void release_primary_surface() {
  destroy_surface(primary);
  primary = nullptr;
}

Surface* back_buffer() {
  if (!back) back = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  return back;
}

// Swaps pointers, not bytes: Surface addresses stay valid, but a pixels pointer saved before the
// swap then belongs to the other surface. The back buffer is left holding the previous primary
// picture, not a blank one.
void flip() {
  Surface* b = back_buffer();
  if (primary && b && primary->width == b->width && primary->height == b->height) {
    uint8_t* p = primary->pixels;
    primary->pixels = b->pixels;
    b->pixels = p;
  }
  present_frame();
}

void present_primary() { present_frame(); }

void set_palette_entries(int32_t first, int32_t count, const uint8_t* entries) {
  if (!entries || first < 0) return;
  // The range is cut at the table's end: first 250 with count 10 changes entries 250 to 255 and
  // ignores the last four given.
  for (int32_t i = 0; i < count && first + i < PALETTE_SIZE; ++i) {
    uint8_t* e = game_entries[first + i];
    std::memcpy(e, entries + 4 * static_cast<size_t>(i), 4);
    colours[first + i] = display_colour(e[0], e[1], e[2]);
  }
}

void get_palette_entries(int32_t first, int32_t count, uint8_t* out) {
  if (!out || first < 0) return;
  for (int32_t i = 0; i < count && first + i < PALETTE_SIZE; ++i)
    std::memcpy(out + 4 * static_cast<size_t>(i), game_entries[first + i], 4);
}

// This is the live table, so a pointer kept by the caller shows later palette changes.
const uint32_t* palette_display_colours() { return colours; }

void* display_object() { return &display_token; }
void* palette_object() { return &palette_token; }
void* clipper_object() { return &clipper_token; }
