// The whole window picture composed on the processor, for the software renderer:
// letterboxed enlargement, side decorations and the CRT filter in one pass over the
// output, written straight into the frame that is shown.
#pragma once

#include <cstdint>

#include "platform/video.h"

struct ComposeInput {
  const uint32_t* picture;  // 640 x 480 XRGB, rows 640 pixels apart
  int32_t width;            // output size in pixels
  int32_t height;
  PresentLayout layout;  // where the picture lands; layout.k is the enlargement factor
  int crt;
  int side_style;
};

struct ComposeRect {
  int32_t x, y, w, h;  // w == 0: nothing changed
};

// Composes the width x height output (XRGB, rows `pitch` pixels apart). When the same
// buffer still holds the previous composition, only the parts whose game pixels or
// settings changed are written again; the rectangle returned covers them.
ComposeRect compose_frame(const ComposeInput& in, uint32_t* out, int32_t pitch);
// The parts the last compose_frame wrote, inside its rectangle: bands of rows, each as
// wide as its changed tiles. Writes at most `capacity` (the last then also covering the
// rest) and returns how many it wrote; none when nothing changed.
int32_t compose_changed_parts(ComposeRect* out, int32_t capacity);
// The same area as the runs of changed tiles, each joined with a run of the same columns
// right below it: many more rectangles, far less area when the changes lie scattered.
// More than `capacity`, or than COMPOSE_MOST_RUNS: the parts above instead.
constexpr int32_t COMPOSE_MOST_RUNS = 256;  // runs kept per composition
int32_t compose_changed_runs(ComposeRect* out, int32_t capacity);
// compose_changed_runs' rectangles for a map of tiles_x x tiles_y tiles (nonzero:
// changed), row by row, each tile tile_w x tile_h pixels, clipped to width x height.
// Returns how many it wrote to out, or -1 when there are more than `most` (out then
// holds no answer).
int32_t join_changed_runs(const uint8_t* tiles, int32_t tiles_x, int32_t tiles_y, int32_t tile_w,
                          int32_t tile_h, int32_t width, int32_t height, ComposeRect* out, int32_t most);
// The buffer given last no longer holds the previous composition: the next one is whole.
void compose_forget();

// Rows of the output are split over this many threads (1 = the calling thread only).
void set_compose_threads(int32_t count);
int32_t compose_threads();

// Filtered pixels made per step of the inner loop: 8 and 2 need AVX2 (8 is the default
// where the processor has it), 4 needs the baseline SIMD only (the default elsewhere, the
// web page too), 1 is the plain loop the others are checked against. All give the same
// bytes. Returns what is in effect.
int32_t set_compose_pixels_per_step(int32_t count);
