// The page shows the composed frame on its canvas itself, instead of through SDL's
// window surface: that path converted and copied every whole frame three times (the
// renderer's blit into the window surface, the copy into an ImageData, a loop setting
// every alpha byte) before the browser's own copy. Here only the part that changed is
// converted, once, into an RGBA buffer the canvas reads in place, and an unchanged frame
// puts nothing.
#include "web/canvas_frame.h"

#include <emscripten.h>
#include <wasm_simd128.h>

#include <vector>

namespace {

std::vector<uint32_t> rgba;  // the canvas's picture, in its own byte order
int32_t rgba_width = 0;
int32_t rgba_height = 0;

// Puts the rectangle of the RGBA buffer on the canvas; the whole picture when the page
// says the canvas was cleared (its size set, even to the same size) or the buffer is new.
// Returns 1 when the whole picture is wanted and was not given.
EM_JS(int, krv_canvas_put, (uint32_t * pixels, int width, int height, int x, int y, int w, int h, int whole),
      {
        var canvas = Module.canvas;
        var page = Module.krvCanvas || (Module.krvCanvas = {});
        if (page.cleared && !whole) return 1;
        if (!page.context || page.context.canvas != canvas) page.context = canvas.getContext("2d");
        var image = page.image;
        var moved = !image || page.buffer != HEAPU8.buffer || page.pointer != pixels;
        if (moved || image.width != width || image.height != height) {
          var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
          page.image = new ImageData(bytes, width, height);
          page.buffer = HEAPU8.buffer;
          page.pointer = pixels;
        }
        page.cleared = false;
        if (w > 0 && h > 0) page.context.putImageData(page.image, 0, 0, x, y, w, h);
        return 0;
      });

// XRGB (bytes blue, green, red, unused) to the canvas's red, green, blue, opaque.
void convert(const uint32_t* from, int32_t pitch, int32_t x, int32_t y, int32_t w, int32_t h) {
  const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
  for (int32_t r = y; r < y + h; ++r) {
    const uint32_t* s = from + static_cast<size_t>(r) * pitch + x;
    uint32_t* d = rgba.data() + static_cast<size_t>(r) * rgba_width + x;
    int32_t i = 0;
    for (; i + 4 <= w; i += 4) {
      const v128_t v = wasm_v128_load(s + i);
      const v128_t swapped = wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
      wasm_v128_store(d + i, wasm_v128_or(swapped, opaque));
    }
    for (; i < w; ++i) {
      const uint32_t p = s[i];
      d[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
}

}  // namespace

void canvas_frame_sink(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x,
                       int32_t y, int32_t w, int32_t h) {
  bool whole = false;
  if (width != rgba_width || height != rgba_height) {
    rgba.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    rgba_width = width;
    rgba_height = height;
    whole = true;
  }
  if (whole) {
    x = y = 0;
    w = width;
    h = height;
  }
  if (w > 0) convert(pixels, pitch, x, y, w, h);
  if (krv_canvas_put(rgba.data(), width, height, x, y, w, h, whole ? 1 : 0) != 0)
    krv_canvas_put(rgba.data(), width, height, 0, 0, width, height, 1);
  // The browser paints between frames only: its turn now, as SDL's own present gave it.
  emscripten_sleep(0);
}
