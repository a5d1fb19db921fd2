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

// Writes every pixel of the width x height output (XRGB, rows `pitch` pixels apart).
void compose_frame(const ComposeInput& in, uint32_t* out, int32_t pitch);

// Rows of the output are split over this many threads (1 = the calling thread only).
void set_compose_threads(int32_t count);
int32_t compose_threads();
