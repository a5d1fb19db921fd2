/*
 * Exercises surfaces of one byte per pixel, three copy routines, the 256-entry palette and the
 * fixed primary and back surfaces. Most tests fill a surface through make so that a pixel's value
 * tells its position, run one call, then compare single pixels or a whole snapshot. The copy
 * routines differ in how they treat what does not fit: blit and blit_fast refuse it and draw
 * nothing, while blit_clipped trims a copy of equal size. Surfaces from make belong to their test,
 * but the palette and the primary surface are shared by the whole process.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Lets a surface be freed even when a failed ASSERT leaves the test early.
struct SurfaceDeleter {
  void operator()(Surface* s) const { destroy_surface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

// Pixel i, counted row by row, gets base + i cut to a byte, so values repeat after 256 pixels;
// base 0 leaves the surface as created. The flat index relies on the pitch being equal to the
// width. A refused size comes back as an empty pointer.
SurfacePtr make(int32_t w, int32_t h, uint8_t base = 0) {
  SurfacePtr s(create_surface(w, h));
  if (s && base)
    for (int32_t i = 0; i < w * h; ++i) s->pixels[i] = static_cast<uint8_t>(base + i);
  return s;
}

uint8_t at(const Surface* s, int32_t x, int32_t y) { return s->pixels[y * s->pitch + x]; }

std::vector<uint8_t> snapshot(const Surface* s) {
  return std::vector<uint8_t>(s->pixels, s->pixels + static_cast<size_t>(s->pitch) * s->height);
}

TEST(Surface, CreateIsZeroedWithoutKeyAndRejectsBadSizes) {
  SurfacePtr s = make(7, 5);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width, 7);
  EXPECT_EQ(s->height, 5);
  EXPECT_EQ(s->pitch, 7);
  EXPECT_EQ(s->key_enabled, 0);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(s->pixels[i], 0);
  EXPECT_EQ(create_surface(-1, 10), nullptr);
  EXPECT_EQ(create_surface(10, -1), nullptr);
  // Each side fits in 32 bits but the product, 2^40, does not: cut to 32 bits it would be 0 and
  // look like a small, valid size.
  EXPECT_EQ(create_surface(1 << 20, 1 << 20), nullptr);
  destroy_surface(nullptr);
}

TEST(Surface, ColourKeySetAndRemove) {
  SurfacePtr s = make(2, 2);
  set_colour_key(s.get(), 0x1A5);
  EXPECT_EQ(s->key_enabled, 1);
  EXPECT_EQ(s->key, 0xA5);
  // A negative value removes the key, so it has to be recognised before the cut to the low byte,
  // which would turn -1 into index 0xFF.
  set_colour_key(s.get(), -1);
  EXPECT_EQ(s->key_enabled, 0);
}

// Rectangles that blit must refuse, against a 640 x 480 destination and a 30 x 30 source.
struct RejectCase {
  const char* name;
  // Left, top, right, bottom, the last two exclusive: {5, 5, 5, 35} is 0 wide.
  Rect dest;
  // False passes a null rectangle, which means the whole source.
  bool has_source_rect;
  Rect source;
};

TEST(Blit, InvalidRectanglesFailAndDrawNothing) {
  const RejectCase cases[] = {
      {"dest wider than surface", {0, 0, 641, 10}, false, {}},
      {"dest taller than surface", {0, 0, 30, 481}, false, {}},
      {"dest negative left", {-1, 0, 29, 30}, false, {}},
      {"dest negative top", {0, -1, 30, 29}, false, {}},
      {"dest empty width", {5, 5, 5, 35}, false, {}},
      {"dest inverted height", {5, 40, 35, 10}, false, {}},
      {"source beyond width", {0, 0, 31, 30}, true, {0, 0, 31, 30}},
      {"source negative left", {0, 0, 30, 30}, true, {-1, 0, 29, 30}},
      {"source empty", {0, 0, 30, 30}, true, {3, 3, 3, 9}},
  };
  SurfacePtr dest = make(640, 480, 1);
  SurfacePtr source = make(30, 30, 100);
  const std::vector<uint8_t> before = snapshot(dest.get());
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blit(dest.get(), &c.dest, source.get(), c.has_source_rect ? &c.source : nullptr, 0, 0), -1);
    // Rows with a bad source have a valid destination, so the same call that fails as a copy
    // succeeds as a fill; rows with a bad destination fail both ways.
    EXPECT_EQ(
        blit(dest.get(), &c.dest, source.get(), c.has_source_rect ? &c.source : nullptr, BLIT_COLOUR_FILL, 7),
        c.has_source_rect ? 0 : -1)
        << "a fill never looks at the source";
    if (c.has_source_rect) {
      // Undo the valid fill so the next case starts from the same picture.
      std::memcpy(dest->pixels, before.data(), before.size());
    }
  }
  EXPECT_EQ(snapshot(dest.get()), before);
}

TEST(Blit, FillUsesLowByteAndIgnoresSource) {
  SurfacePtr dest = make(10, 10, 1);
  const Rect r{2, 3, 5, 4};
  EXPECT_EQ(blit(dest.get(), &r, nullptr, nullptr, BLIT_COLOUR_FILL | BLIT_WAIT, 0x1F3), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Right and bottom are exclusive, so {2, 3, 5, 4} covers columns 2 to 4 of row 3 only. The
      // colour 0x1F3 is cut to 0xF3.
      const bool inside = x >= 2 && x < 5 && y == 3;
      EXPECT_EQ(at(dest.get(), x, y), inside ? 0xF3 : static_cast<uint8_t>(1 + y * 10 + x)) << x << "," << y;
    }
  EXPECT_EQ(blit(dest.get(), nullptr, nullptr, nullptr, 0, 0), -1) << "no source and no fill";
}

TEST(Blit, SameSizeCopyAndOverlapSafe) {
  SurfacePtr s = make(8, 8, 1);
  const std::vector<uint8_t> orig = snapshot(s.get());
  const Rect from{0, 0, 6, 8};
  const Rect to{2, 0, 8, 8};
  // Source and destination share pixels, shifted right by 2. A plain left-to-right byte copy would
  // overwrite column 2 before reading it, and column 4 would then get the old column 0 instead of
  // the old column 2.
  ASSERT_EQ(blit(s.get(), &to, s.get(), &from, 0, 0), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 2; x < 8; ++x) EXPECT_EQ(at(s.get(), x, y), orig[y * 8 + x - 2]);
}

TEST(Blit, StretchDoublesAndHalves) {
  SurfacePtr small = make(10, 10, 1);
  SurfacePtr big = make(20, 20);
  ASSERT_EQ(blit(big.get(), nullptr, small.get(), nullptr, 0, 0), 0);
  // Nearest pixel, rounding down: column 19 of 20 takes source column 9. When halving, column 9
  // takes column 18, so odd columns and rows are never read.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(at(big.get(), x, y), at(small.get(), x / 2, y / 2));

  SurfacePtr src = make(20, 20, 3);
  SurfacePtr half = make(10, 10);
  ASSERT_EQ(blit(half.get(), nullptr, src.get(), nullptr, 0, 0), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(at(half.get(), x, y), at(src.get(), 2 * x, 2 * y));
}

TEST(Blit, StretchUsesRectangleOriginsAndSkipsKey) {
  SurfacePtr src = make(6, 6, 10);
  // The key is 10 + 2 * 6 + 3 = 25, a value found once in the source. Stretched 3 times across and
  // 2 times down, that pixel covers destination columns 3 to 5 of rows 3 and 4, which must keep
  // 0xEE.
  set_colour_key(src.get(), at(src.get(), 3, 2));
  SurfacePtr dest = make(9, 9);
  std::memset(dest->pixels, 0xEE, 81);
  const Rect s{2, 2, 5, 5};  // 3 x 3
  const Rect d{0, 3, 9, 9};  // 9 x 6
  ASSERT_EQ(blit(dest.get(), &d, src.get(), &s, BLIT_SOURCE_KEY, 0), 0);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) {
      const uint8_t v = at(src.get(), 2 + c * 3 / 9, 2 + r * 3 / 6);
      EXPECT_EQ(at(dest.get(), c, 3 + r), v == src->key ? 0xEE : v) << c << "," << r;
    }
  // The three rows above the destination rectangle, 27 bytes, stay untouched.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(dest->pixels[i], 0xEE);
}

// The flag alone must skip nothing: while key_enabled is 0 the stored key value does not count, so
// zeros replace the values 50 to 65.
TEST(Blit, SourceKeyFlagWithoutKeyCopiesEverything) {
  SurfacePtr src = make(4, 4);  // all zero
  SurfacePtr dest = make(4, 4, 50);
  ASSERT_EQ(blit(dest.get(), nullptr, src.get(), nullptr, BLIT_SOURCE_KEY, 0), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dest->pixels[i], 0);
}

TEST(BlitFast, KeyedLeavesDestinationWhereSourceIsKey) {
  SurfacePtr src = make(4, 4);
  src->pixels[5] = 9;
  src->pixels[10] = 8;
  set_colour_key(src.get(), 0);
  SurfacePtr dest = make(10, 10, 100);
  const std::vector<uint8_t> before = snapshot(dest.get());
  ASSERT_EQ(blit_fast(dest.get(), 3, 2, src.get(), nullptr, FAST_SOURCE_KEY | FAST_WAIT), 0);
  std::vector<uint8_t> expect = before;
  // Source pixel 5 is (1, 1) and pixel 10 is (2, 2); drawn at (3, 2) they land on (4, 3) and (5,
  // 4).
  expect[(2 + 1) * 10 + 3 + 1] = 9;
  expect[(2 + 2) * 10 + 3 + 2] = 8;
  EXPECT_EQ(snapshot(dest.get()), expect);
  // Without the flag the zeros are copied.
  ASSERT_EQ(blit_fast(dest.get(), 0, 0, src.get(), nullptr, 0), 0);
  EXPECT_EQ(at(dest.get(), 0, 0), 0);
}

TEST(BlitFast, RefusesPositionsThatDoNotFit) {
  struct Case {
    int32_t x, y;
    int expect;
  } cases[] = {{-1, 0, -1}, {0, -1, -1}, {7, 0, -1}, {0, 7, -1}, {6, 6, 0}, {0, 0, 0}, {0x7FFFFFFF, 0, -1}};
  SurfacePtr src = make(4, 4, 1);
  for (const Case& c : cases) {
    SurfacePtr dest = make(10, 10);
    EXPECT_EQ(blit_fast(dest.get(), c.x, c.y, src.get(), nullptr, 0), c.expect) << c.x << "," << c.y;
    if (c.expect != 0) {
      EXPECT_EQ(snapshot(dest.get()), std::vector<uint8_t>(100, 0));
    }
  }
  SurfacePtr dest = make(10, 10);
  // The fit is judged by the 2 x 1 part, not the whole 4 x 4 source: 8 + 2 and 9 + 1 both reach
  // exactly 10.
  const Rect sub{1, 1, 3, 2};
  ASSERT_EQ(blit_fast(dest.get(), 8, 9, src.get(), &sub, 0), 0);
  EXPECT_EQ(at(dest.get(), 8, 9), at(src.get(), 1, 1));
  EXPECT_EQ(at(dest.get(), 9, 9), at(src.get(), 2, 1));
}

// The same width of 641 makes blit fail. Source and destination pitches differ here, 641 against
// 640, so using one for both would skew the rows.
TEST(BlitClipped, CutsWideRectangleToVisibleColumns) {
  SurfacePtr dest = make(640, 480);
  SurfacePtr src = make(641, 10, 1);
  const Rect d{0, 0, 641, 10};
  ASSERT_EQ(blit_clipped(dest.get(), &d, src.get(), nullptr, 0), 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 640; x += 37) EXPECT_EQ(at(dest.get(), x, y), at(src.get(), x, y));
  EXPECT_EQ(at(dest.get(), 639, 9), at(src.get(), 639, 9));
  EXPECT_EQ(at(dest.get(), 0, 10), 0);
}

TEST(BlitClipped, NegativeOriginTakesLowerRightOfSource) {
  SurfacePtr dest = make(64, 64);
  SurfacePtr src = make(30, 30, 1);
  // The 10 columns and rows cut off move the source start as well, so destination (0, 0) shows
  // source (10, 10) and 20 x 20 pixels remain.
  const Rect d{-10, -10, 20, 20};
  ASSERT_EQ(blit_clipped(dest.get(), &d, src.get(), nullptr, 0), 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(at(dest.get(), x, y), (x < 20 && y < 20) ? at(src.get(), x + 10, y + 10) : 0)
          << x << "," << y;
}

TEST(BlitClipped, OffSurfaceDrawsNothingAndSucceeds) {
  SurfacePtr dest = make(64, 64);
  SurfacePtr src = make(30, 30, 1);
  // The second and third rectangles only touch an edge: a bottom of 0 and a left of 64 already
  // leave nothing visible.
  const Rect cases[] = {{-40, 0, -10, 30}, {0, -30, 30, 0}, {64, 0, 94, 30}, {0, 70, 30, 100}};
  for (const Rect& d : cases) {
    EXPECT_EQ(blit_clipped(dest.get(), &d, src.get(), nullptr, 0), 0);
    EXPECT_EQ(snapshot(dest.get()), std::vector<uint8_t>(64 * 64, 0));
  }
}

TEST(BlitClipped, DifferentSizesGoUnclippedAndFillRules) {
  SurfacePtr dest = make(64, 64);
  SurfacePtr src = make(10, 10, 1);
  const Rect off{-5, 0, 15, 20};  // 20 x 20 from 10 x 10: not clipped, so refused
  EXPECT_EQ(blit_clipped(dest.get(), &off, src.get(), nullptr, 0), -1);
  const Rect fine{0, 0, 20, 20};
  EXPECT_EQ(blit_clipped(dest.get(), &fine, src.get(), nullptr, 0), 0);
  EXPECT_EQ(at(dest.get(), 19, 19), at(src.get(), 9, 9));
  // Without a source only a fill is accepted, and it always uses index 0.
  SurfacePtr filled = make(8, 8, 5);
  const Rect r{1, 1, 3, 3};
  EXPECT_EQ(blit_clipped(filled.get(), &r, nullptr, nullptr, 0), -1);
  EXPECT_EQ(blit_clipped(filled.get(), &r, nullptr, nullptr, BLIT_COLOUR_FILL), 0);
  EXPECT_EQ(at(filled.get(), 1, 1), 0);
  EXPECT_EQ(at(filled.get(), 2, 2), 0);
  EXPECT_EQ(at(filled.get(), 3, 3), static_cast<uint8_t>(5 + 27));
  // A fill is not clipped: one column outside makes the whole call fail, though part of the
  // rectangle is visible.
  const Rect negative{-1, 0, 3, 3};
  EXPECT_EQ(blit_clipped(filled.get(), &negative, nullptr, nullptr, BLIT_COLOUR_FILL), -1);
}

TEST(BlitClipped, ExtremeRectanglesDoNotOverflow) {
  SurfacePtr dest = make(16, 16);
  SurfacePtr src = make(16, 16, 1);
  // The size is a plain 16 x 16, but the distance cut off on the left, 0 - INT32_MIN, does not fit
  // in 32 bits.
  const Rect d{INT32_MIN, INT32_MIN, INT32_MIN + 16, INT32_MIN + 16};
  EXPECT_EQ(blit_clipped(dest.get(), &d, src.get(), nullptr, 0), 0);
  // The width is 2^32 - 1, which 32 bits would wrap to -1. It differs from the source's 16, so
  // nothing is clipped and the rectangle is refused.
  const Rect huge{INT32_MIN, 0, INT32_MAX, 16};
  EXPECT_EQ(blit_clipped(dest.get(), &huge, src.get(), nullptr, 0), -1);
}

// The palette as it is before any test (or any other static initialiser) runs.
struct StartPalette {
  uint8_t entries[256 * 4];
  uint32_t colours[256];
  StartPalette() {
    get_palette_entries(0, 256, entries);
    std::memcpy(colours, palette_display_colours(), sizeof colours);
  }
};
// Built before main. The order of initialisers across translation units is not fixed, so the
// palette must hold its ramp without waiting for a dynamic initialiser of its own.
const StartPalette start_palette;

// The ramp is checked on the early copy because the live palette is shared, and this test leaves
// entries 250 to 255 changed.
TEST(Palette, StartsAsGreyRampAndStaysInBounds) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(start_palette.entries[4 * i + 0], i);
    EXPECT_EQ(start_palette.entries[4 * i + 1], i);
    EXPECT_EQ(start_palette.entries[4 * i + 2], i);
    EXPECT_EQ(start_palette.entries[4 * i + 3], 0);
    EXPECT_EQ(start_palette.colours[i], 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u);
  }

  uint8_t in[10 * 4];
  for (int i = 0; i < 40; ++i) in[i] = static_cast<uint8_t>(200 + i);
  const uint32_t before249 = palette_display_colours()[249];
  // Only 6 of the 10 entries fit before the end, so 24 of the 40 bytes are used and the rest are
  // dropped.
  set_palette_entries(250, 10, in);
  EXPECT_EQ(palette_display_colours()[249], before249);
  for (int i = 0; i < 6; ++i) {
    const uint8_t* e = in + 4 * i;
    EXPECT_EQ(palette_display_colours()[250 + i], display_colour(e[0], e[1], e[2]));
  }
  uint8_t out[10 * 4];
  std::memset(out, 0xAB, sizeof out);
  get_palette_entries(250, 10, out);
  EXPECT_EQ(std::memcmp(out, in, 24), 0) << "entries 250..255 with their flags bytes";
  for (int i = 24; i < 40; ++i) EXPECT_EQ(out[i], 0xAB) << "nothing past entry 255";
  // A negative start touches nothing.
  const uint32_t before0 = palette_display_colours()[0];
  // The whole call is ignored, not trimmed to the entries from 0 up; otherwise entry 0 would take
  // the fourth input colour.
  set_palette_entries(-3, 5, in);
  EXPECT_EQ(palette_display_colours()[0], before0);
  get_palette_entries(-3, 5, out);
  EXPECT_EQ(std::memcmp(out, in, 24), 0) << "a negative start reads nothing either";
}

TEST(FixedSurfaces, FlipExchangesPixelsAndHandlesAreDistinct) {
  Surface* primary = create_primary_surface();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary_surface(), primary);
  Surface* back = back_buffer();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back_buffer(), back);
  EXPECT_EQ(back->width, 640);
  EXPECT_EQ(back->height, 480);
  std::memset(primary->pixels, 1, 640 * 480);
  std::memset(back->pixels, 2, 640 * 480);
  // The Surface pointers stay the same while the pixels seen through them trade places, so pixels
  // must be read through the surface again after a flip.
  flip();  // no window: presenting does nothing
  EXPECT_EQ(primary->pixels[12345], 2);
  EXPECT_EQ(back->pixels[12345], 1);
  present_primary();
  EXPECT_EQ(primary->pixels[0], 2);
  // After this the pointer in primary must not be used; primary_surface reports null until a new
  // one is created.
  release_primary_surface();
  EXPECT_EQ(primary_surface(), nullptr);

  EXPECT_NE(display_object(), nullptr);
  EXPECT_NE(palette_object(), nullptr);
  EXPECT_NE(clipper_object(), nullptr);
  EXPECT_NE(display_object(), palette_object());
  EXPECT_NE(palette_object(), clipper_object());
  EXPECT_NE(display_object(), clipper_object());
  EXPECT_EQ(display_object(), display_object());
}

}  // namespace
