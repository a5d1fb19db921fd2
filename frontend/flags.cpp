/*
 * Draws three small flag pictures from formulas and keeps an overlay of them beside the stored
 * markers, dimmed along with the palette. Markers are added first; a frame step or a fade step
 * then calls build_overlay, which measures the palette, wipes the places of the last build,
 * redraws at the current markers, sets the alpha and passes the buffer to set_overlay. The steps
 * share file-wide state, so clearing the markers leaves the overlay up until a later
 * flag_overlay_step takes it down.
 */
#include "frontend/flags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/surface.h"
#include "platform/video.h"

namespace {

FlagMarker markers[FLAG_MARKER_LIMIT];
int32_t marker_count = 0;
// The divisor of the alpha; it only grows until flag_markers_clear sets it back to 0.
int32_t brightness_max = 0;
bool overlay_shown = false;
int32_t trace_last = -1;
int32_t last_alpha = 0;
uint32_t overlay[FLAG_BUFFER_WIDTH * FLAG_BUFFER_HEIGHT];
// Where the flags of the last build went.
FlagMarker drawn[FLAG_MARKER_LIMIT];
// Kept apart from marker_count, so the old places can still be wiped after the markers were
// cleared or replaced.
int32_t drawn_count = 0;

constexpr uint32_t rgb(int32_t r, int32_t g, int32_t b) {
  return 0xFF000000u | static_cast<uint32_t>(r & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 |
         static_cast<uint32_t>(b & 0xFF);
}

const char* const MAPLE_LEAF[9] = {"....#....", ".#.###.#.", ".#######.", "..#####..", "#########",
                                   ".#######.", "..#####..", "....#....", "....#...."};
const char* const STAR[5] = {"..#..", ".###.", "#####", ".###.", ".#.#."};

bool on_frame(int32_t c, int32_t r) {
  return r == 0 || r == FLAG_HEIGHT - 1 || c == 0 || c == FLAG_WIDTH - 1;
}

uint32_t stars_and_stripes(int32_t c, int32_t r) {
  if (on_frame(c, r)) return rgb(26, 16, 32);
  if (c >= 1 && c <= 9 && r >= 1 && r <= 7) {
    if (r % 2 == 0 && c % 2 == 0) return rgb(232, 232, 240);
    return rgb(40 - 2 * r, 44 - 2 * r, 140 - 6 * r);
  }
  if (r % 2 == 1) return rgb(214 - 6 * r, 28, 40);
  return rgb(240 - 6 * r, 240 - 6 * r, 240 - 6 * r);
}

uint32_t maple_leaf(int32_t c, int32_t r) {
  if (on_frame(c, r)) return rgb(58, 0, 0);
  const uint32_t red = rgb(224 - 6 * r, 28, 36);
  if (c <= 5 || c >= 16) return red;
  // The 9 by 9 leaf starts at column 6, row 3; with the test above, both indexes stay within 0 to
  // 8.
  if (c <= 14 && r >= 3 && r <= 11 && MAPLE_LEAF[r - 3][c - 6] == '#') return red;
  return rgb(242 - 6 * r, 242 - 6 * r, 242 - 6 * r);
}

uint32_t crescent_and_star(int32_t c, int32_t r) {
  if (on_frame(c, r)) return rgb(58, 0, 0);
  const float fc = static_cast<float>(c), fr = static_cast<float>(r);
  const float outer = (fc - 7.5f) * (fc - 7.5f) + (fr - 7.0f) * (fr - 7.0f);
  const float inner = (fc - 9.0f) * (fc - 9.0f) + (fr - 7.0f) * (fr - 7.0f);
  // A disc of radius 5.2 around (7.5, 7) minus one of radius 4.1 around (9, 7), compared as
  // squares. On row 7 this leaves columns 3 and 4; column 5 has an inner value of 16 and drops
  // out.
  const bool crescent = outer <= 27.04f && inner > 16.81f;
  const bool star = c >= 12 && c <= 16 && r >= 5 && r <= 9 && STAR[r - 5][c - 12] == '#';
  if (crescent || star) return r <= 6 ? rgb(255, 255, 255) : rgb(232, 232, 232);
  return rgb(236 - 7 * r, 18 - r, 24 - r);
}

// Calls fn(pixel) for every overlay pixel of a flag placed at (x, y).
template <typename Fn>
void for_flag_area(int32_t x, int32_t y, Fn fn) {
  for (int32_t r = 0; r < FLAG_HEIGHT; ++r) {
    for (int32_t c = 0; c < FLAG_WIDTH; ++c) {
      // 64 bits, so a position near the int32_t limits cannot overflow before the range test.
      const int64_t px = static_cast<int64_t>(x) + c, py = static_cast<int64_t>(y) + r;
      if (px < 0 || py < 0 || px >= FLAG_BUFFER_WIDTH || py >= FLAG_BUFFER_HEIGHT) continue;
      fn(overlay[py * FLAG_BUFFER_WIDTH + px]);
    }
  }
}

void clear_flag_area(int32_t x, int32_t y) {
  for_flag_area(x, y, [](uint32_t& p) { p = 0; });
}

// Flags may overlap; a pixel already given the alpha keeps its colour bits.
void apply_alpha(int32_t x, int32_t y, uint32_t alpha) {
  for_flag_area(x, y, [alpha](uint32_t& p) {
    if (p != 0) p = (p & 0x00FFFFFFu) | alpha << 24;
  });
}

}  // namespace

void draw_flag(int32_t kind, uint32_t* buffer, int32_t x, int32_t y) {
  if (!buffer) return;
  for (int32_t r = 0; r < FLAG_HEIGHT; ++r) {
    for (int32_t c = 0; c < FLAG_WIDTH; ++c) {
      const int64_t px = static_cast<int64_t>(x) + c, py = static_cast<int64_t>(y) + r;
      if (px < 0 || py < 0 || px >= FLAG_BUFFER_WIDTH || py >= FLAG_BUFFER_HEIGHT) continue;
      uint32_t colour;
      if (kind == FLAG_STARS_AND_STRIPES) {
        colour = stars_and_stripes(c, r);
      } else if (kind == FLAG_MAPLE_LEAF) {
        colour = maple_leaf(c, r);
      } else {
        colour = crescent_and_star(c, r);
      }
      buffer[py * FLAG_BUFFER_WIDTH + px] = colour;
    }
  }
}

void flag_marker_add(int32_t kind, int32_t x, int32_t y) {
  if (marker_count >= FLAG_MARKER_LIMIT) return;
  markers[marker_count++] = FlagMarker{kind, x, y};
}

void flag_markers_clear() {
  marker_count = 0;
  brightness_max = 0;
}

int32_t flag_marker_count() { return marker_count; }
const FlagMarker* flag_markers() { return markers; }
const uint32_t* flag_overlay_pixels() { return overlay; }
int32_t flag_overlay_is_shown() { return overlay_shown ? 1 : 0; }
int32_t flag_overlay_alpha() { return last_alpha; }

namespace {

// The overlay for the palette as it is now, against the brightest palette seen.
void build_overlay() {
  uint8_t entries[PALETTE_SIZE * 4];
  get_palette_entries(0, PALETTE_SIZE, entries);
  int32_t brightness = 0;
  for (int i = 0; i < PALETTE_SIZE; ++i)
    brightness += entries[4 * i] + entries[4 * i + 1] + entries[4 * i + 2];
  // Raised before the division, so the ratio stays at or below 1: a brightness of 30000 against
  // 60000 gives alpha 127.
  brightness_max = std::max(brightness_max, brightness);
  int32_t alpha = 0;
  if (brightness_max != 0) {
    alpha = static_cast<int32_t>(static_cast<double>(brightness) * 255.0 / brightness_max);
    alpha = std::min(alpha, 255);
  }
  last_alpha = alpha;
  // Only flag pictures are ever drawn into the overlay, so clearing the places drawn
  // last time clears it whole.
  for (int32_t i = 0; i < drawn_count; ++i) clear_flag_area(drawn[i].x, drawn[i].y);
  drawn_count = marker_count;
  for (int32_t i = 0; i < marker_count; ++i) {
    // A marker at (100, 200) puts the flag's corner at (108, 184), so its rows 184 to 198 end just
    // above the baseline.
    drawn[i] = FlagMarker{markers[i].kind, markers[i].x + 8, markers[i].y - 16};
    draw_flag(drawn[i].kind, overlay, drawn[i].x, drawn[i].y);
  }
  // draw_flag writes opaque pixels, so only a dimmed palette needs this second pass.
  if (alpha < 255)
    for (int32_t i = 0; i < drawn_count; ++i)
      apply_alpha(drawn[i].x, drawn[i].y, static_cast<uint32_t>(alpha));
  set_overlay(alpha != 0 ? overlay : nullptr);
  // Set even at alpha 0, when nullptr was passed; the next inactive step then still runs its
  // take-down.
  overlay_shown = true;
}

}  // namespace

void flag_overlay_step(int32_t active) {
  if (std::getenv("KRV_BAYRAK_IZ") && active != trace_last) {
    std::fprintf(stderr, "[bayrak] giris=%d n=%d acik=%d\n", active, marker_count, overlay_shown ? 1 : 0);
    trace_last = active;
  }
  // The take-down runs once per showing, so later idle frames make no set_overlay call.
  if (active && marker_count > 0) {
    build_overlay();
  } else if (overlay_shown) {
    set_overlay(nullptr);
    overlay_shown = false;
  }
}

void flag_overlay_fade_step(int32_t goal_brightness) {
  if (marker_count == 0) return;
  brightness_max = std::max(brightness_max, goal_brightness);
  build_overlay();
}
