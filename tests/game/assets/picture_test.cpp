/*
 * Tests the decoding of run-length encoded pictures onto 8-bit surfaces, the reading of their
 * palettes, and the choice of folder for a data file name. Helpers build small files byte by byte
 * from a header, an encoded pixel stream and a palette tail, and the tests store them in the
 * fixture's folders. A surface is usually filled with 0xEE first, so that a pixel the loader left
 * alone can be told from one it wrote. The last two tests open and probe files directly and decode
 * no picture.
 */
#include <array>
#include <functional>

#include "asset_test_support.h"
#include "game/assets/picture.h"
#include "platform/surface.h"

namespace {

using namespace asset_test;

// Lets unique_ptr release a surface through destroy_surface, also when a failed ASSERT leaves the
// test early.
struct SurfaceDeleter {
  void operator()(Surface* s) const { destroy_surface(s); }
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

// Sets w * h bytes in one block; like the y * w + x indexing in the tests, this relies on rows
// lying back to back without padding.
SurfacePtr filled_surface(int32_t w, int32_t h, uint8_t colour) {
  SurfacePtr s(create_surface(w, h));
  std::memset(s->pixels, colour, static_cast<size_t>(w * h));
  return s;
}

// The maxima are the last column and row, not sizes: a 640-wide picture passes 639, stored low
// byte first as 7F 02. The minimum corner stays 0 from the zero fill. Negative values are kept as
// their 16-bit pattern, so -5 gives FB FF.
Bytes pcx_header(int16_t x_max, int16_t y_max) {
  Bytes h(128, 0);
  h[0] = 10;
  h[3] = 8;
  h[8] = static_cast<uint8_t>(x_max);
  h[9] = static_cast<uint8_t>(static_cast<uint16_t>(x_max) >> 8);
  h[10] = static_cast<uint8_t>(y_max);
  h[11] = static_cast<uint8_t>(static_cast<uint16_t>(y_max) >> 8);
  // BytesPerLine is deliberately wrong: the decoder must not consult it.
  h[66] = 3;
  return h;
}

// Run-length encodes the whole pixel stream (runs may cross row ends).
Bytes encode_pixels(const Bytes& pixels) {
  Bytes out;
  size_t i = 0;
  while (i < pixels.size()) {
    size_t run = 1;
    while (i + run < pixels.size() && pixels[i + run] == pixels[i] && run < 63) ++run;
    // A byte of 192 or more would be read as a run token, so even a single pixel of such a value
    // needs a run of one: 200 becomes C1 C8. The count has six bits, hence the limit of 63; 100
    // pixels of 7 become FF 07 E5 07.
    if (run == 1 && pixels[i] < 192) {
      out.push_back(pixels[i]);
    } else {
      out.push_back(static_cast<uint8_t>(192 + run));
      out.push_back(pixels[i]);
    }
    i += run;
  }
  return out;
}

// Marker byte 12 and 256 colour triples, 769 bytes in all. The seed is the first value and each
// further byte adds 7 modulo 256, so seed 3 gives 3, 10, 17 for entry 0.
Bytes palette_tail(uint8_t seed) {
  Bytes tail{12};
  for (int i = 0; i < 768; ++i) tail.push_back(static_cast<uint8_t>(seed + i * 7));
  return tail;
}

// The palette must come last, because a PCX file keeps it in its final 769 bytes whatever the
// length of the pixel stream.
Bytes make_pcx(int16_t x_max, int16_t y_max, const Bytes& encoded, uint8_t palette_seed = 1) {
  Bytes file = pcx_header(x_max, y_max);
  file.insert(file.end(), encoded.begin(), encoded.end());
  Bytes tail = palette_tail(palette_seed);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

class PictureTest : public AssetTest {};

TEST_F(PictureTest, FullScreenPictureDecodesEveryPixelIncludingTheBottomRow) {
  Bytes pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = static_cast<uint8_t>((x / 5 + y * 3) % 256);
  // A bottom row of one value makes a lost last row easy to tell; its 640 pixels encode as ten
  // runs of 63 and one of 10.
  for (int x = 0; x < 640; ++x) pixels[479 * 640 + x] = 77;
  game_file("FULL.PCX", make_pcx(639, 479, encode_pixels(pixels)));
  SurfacePtr surface = filled_surface(640, 480, 0xEE);

  ASSERT_EQ(load_picture(surface.get(), "full.pcx", PALETTE_NOT_READ, 0, 0), 0);

  EXPECT_EQ(0, std::memcmp(surface->pixels, pixels.data(), pixels.size()));
  EXPECT_EQ(surface->pixels[479 * 640 + 639], 77);
  EXPECT_EQ(loader_stream.get(), nullptr);
}

// Reference placement: picture pixel (px, py) lands at (x + px, y + py) if inside.
struct OffsetCase {
  const char* label;
  int x;
  int y;
};

TEST_F(PictureTest, OffsetPicturesDropPixelsOutsideInsteadOfWrapping) {
  const int pw = 4, ph = 3, sw = 6, sh = 4;
  Bytes pixels(pw * ph);
  for (int i = 0; i < pw * ph; ++i) pixels[i] = static_cast<uint8_t>(10 + i);
  game_file("SMALL.PCX", make_pcx(pw - 1, ph - 1, encode_pixels(pixels)));

  // At offset (3, 2) picture column 3 falls on surface column 6, and a check of the linear index
  // alone would let it wrap to index 18, the start of the next row. At (-2, -1) the surface corner
  // shows picture pixel (2, 1), whose value is 16.
  const OffsetCase cases[] = {{"origin", 0, 0},
                              {"inside", 1, 1},
                              {"right and bottom edge", 3, 2},
                              {"above and left", -2, -1},
                              {"far off", 6, 0}};
  for (const OffsetCase& c : cases) {
    SCOPED_TRACE(c.label);
    SurfacePtr surface = filled_surface(sw, sh, 0xEE);
    load_picture(surface.get(), "SMALL.PCX", PALETTE_NOT_READ, c.x, c.y);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x) {
        const int px = x - c.x, py = y - c.y;
        const uint8_t expected = (px >= 0 && px < pw && py >= 0 && py < ph) ? pixels[py * pw + px] : 0xEE;
        EXPECT_EQ(surface->pixels[y * sw + x], expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST_F(PictureTest, RunTokensOfLengthZeroProduceNothing) {
  // 3 x 1: a run of 0, a literal, a run of 0 at the very end of the stream's need,
  // then a run of two.
  game_file("ZERO.PCX", make_pcx(2, 0, Bytes{0xC0, 0x55, 0x07, 0xC0, 0x66, 0xC2, 0x09}));
  SurfacePtr surface = filled_surface(4, 1, 0xEE);
  load_picture(surface.get(), "ZERO.PCX", PALETTE_NOT_READ, 0, 0);
  // A zero run still takes its colour byte: if 0x55 or 0x66 were left in the stream, it would be
  // drawn as a literal.
  EXPECT_EQ((Bytes{surface->pixels, surface->pixels + 4}), (Bytes{0x07, 0x09, 0x09, 0xEE}));
}

TEST_F(PictureTest, LastRunIsCutAtTheEndOfThePicture) {
  // 2 x 2 picture, but the run would give 10 pixels; the surface is larger so that
  // overflowing pixels would be visible.
  game_file("CUT.PCX", make_pcx(1, 1, Bytes{0xCA, 0x21}));
  // Token CA asks for 10 pixels where 4 are needed, and the run also has to pass from the first
  // row to the second.
  SurfacePtr surface = filled_surface(3, 3, 0xEE);
  load_picture(surface.get(), "CUT.PCX", PALETTE_NOT_READ, 0, 0);
  const Bytes expected{0x21, 0x21, 0xEE, 0x21, 0x21, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ((Bytes{surface->pixels, surface->pixels + 9}), expected);
}

TEST_F(PictureTest, EarlyEndKeepsDecodedPixelsAndLeavesTheRest) {
  struct Case {
    const char* label;
    Bytes data;  // whole file after the header; no palette tail
    Bytes expected;
  };
  const Case cases[] = {
      {"stream stops after two pixels", {0x01, 0x02}, {0x01, 0x02, 0xEE, 0xEE}},
      {"run token without its colour byte", {0x03, 0xC5}, {0x03, 0xEE, 0xEE, 0xEE}},
      {"no pixel data at all", {}, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes file = pcx_header(3, 0);
    // Nothing is appended after the short data, since palette bytes here would be decoded as
    // further pixels.
    file.insert(file.end(), c.data.begin(), c.data.end());
    game_file("SHORT.PCX", file);
    SurfacePtr surface = filled_surface(4, 1, 0xEE);
    EXPECT_EQ(load_picture(surface.get(), "SHORT.PCX", PALETTE_NOT_READ, 0, 0), 0);
    EXPECT_EQ((Bytes{surface->pixels, surface->pixels + 4}), c.expected);
  }
}

TEST_F(PictureTest, BrokenHeadersDrawNothing) {
  struct Case {
    const char* label;
    Bytes file;
  };
  // A maximum of -5 means a width and a height of -4, whose product is a plausible 16. The 40
  // bytes appended give a decoder that looked at the area alone something to draw, so the signs of
  // the sides matter.
  Bytes negative = pcx_header(-5, -5);
  negative.insert(negative.end(), 40, 0x07);
  const Case cases[] = {{"header shorter than 128 bytes", Bytes(100, 0x07)}, {"negative extents", negative}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    game_file("BAD.PCX", c.file);
    SurfacePtr surface = filled_surface(4, 4, 0xEE);
    load_picture(surface.get(), "BAD.PCX", PALETTE_NOT_READ, 0, 0);
    EXPECT_EQ(Bytes(surface->pixels, surface->pixels + 16), Bytes(16, 0xEE));
  }
}

TEST_F(PictureTest, MissingPictureReportsFailureAndLeavesTheSurface) {
  SurfacePtr surface = filled_surface(4, 4, 0xEE);
  EXPECT_EQ(load_picture(surface.get(), "NONE.PCX", PALETTE_TO_TARGET, 0, 0), -1);
  EXPECT_EQ(Bytes(surface->pixels, surface->pixels + 16), Bytes(16, 0xEE));
  EXPECT_EQ(load_picture_palette("NONE.PCX"), -1);
}

TEST_F(PictureTest, PaletteModeTwoFillsOnlyTheTargetPalette) {
  game_file("PAL.PCX", make_pcx(0, 0, Bytes{0x05}, 3));
  // Marks what a palette load must leave alone: the flags of the target palette and the reds of
  // the current one.
  for (uint32_t i = 0; i < 256; ++i) {
    target_palette.flags(i).set(0x44);
    current_palette.red(i).set(0x99);
  }
  SurfacePtr surface = filled_surface(1, 1, 0);
  uint8_t display_before[1024];
  get_palette_entries(0, 256, display_before);

  load_picture(surface.get(), "PAL.PCX", PALETTE_NOT_READ, 0, 0);
  EXPECT_EQ(target_palette.red(0).get(), 0) << "mode 0 must not read the palette";

  load_picture(surface.get(), "PAL.PCX", PALETTE_TO_TARGET, 0, 0);
  const Bytes tail = palette_tail(3);
  for (uint32_t i = 0; i < 256; ++i) {
    // Index 0 of the tail is the marker, so entry i starts at 1 + 3 * i; entry 1 is 24, 31, 38.
    EXPECT_EQ(target_palette.red(i).get(), tail[1 + 3 * i]);
    EXPECT_EQ(target_palette.green(i).get(), tail[2 + 3 * i]);
    EXPECT_EQ(target_palette.blue(i).get(), tail[3 + 3 * i]);
    EXPECT_EQ(target_palette.flags(i).get(), 0x44);
    EXPECT_EQ(current_palette.red(i).get(), 0x99);
  }
  uint8_t display_after[1024];
  get_palette_entries(0, 256, display_after);
  EXPECT_EQ(0, std::memcmp(display_before, display_after, sizeof display_after));
  EXPECT_EQ(surface->pixels[0], 0x05);
}

TEST_F(PictureTest, PaletteOfAFileTooShortIsNotRead) {
  // Marker and colours need 769 bytes, more than the 300 here.
  game_file("TINY.PCX", Bytes(300, 0x11));
  EXPECT_EQ(load_picture_palette("TINY.PCX"), -1);
  EXPECT_EQ(target_palette.red(0).get(), 0);
}

// Which folder a name reaches: the same file name exists in both folders with
// different contents.
TEST_F(PictureTest, DataFileRoutingSendsHighScoresAndBoardSetsToTheUserFolder) {
  struct Case {
    const char* file;  // stored under this name in both folders
    const char* asked;
    char expected;
  };
  // As spelled here, tally.dat and the endings .BDS and .bds lead to the user folder, while
  // TALLY.DAT and Mixed.Bds go to the game folder. A leading parent folder in the name does not
  // change the result.
  const Case cases[] = {
      {"tally.dat", "tally.dat", 'U'},       {"TALLY.DAT", "TALLY.DAT", 'G'},
      {"STANDARD.BDS", "STANDARD.BDS", 'U'}, {"STANDARD.BDS", "..\\STANDARD.BDS", 'U'},
      {"mine.bds", "mine.bds", 'U'},         {"Mixed.Bds", "Mixed.Bds", 'G'},
      {"TITLE.PCX", "title.pcx", 'G'},
  };
  // Files of earlier cases stay in place without disturbing later ones: whatever the name, the
  // game folder's copy holds G and the user folder's holds U.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    game_file(c.file, Bytes{'G'});
    user_file(c.file, Bytes{'U'});
    FILE* f = open_data_file(c.asked, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), c.expected);
    std::fclose(f);
  }
}

TEST_F(PictureTest, WritingABoardSetCreatesItInTheUserFolderOnly) {
  FILE* f = open_data_file("..\\NEW.BDS", "wb");
  ASSERT_NE(f, nullptr);
  std::fputc('x', f);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(user_dir / "NEW.BDS"));
  EXPECT_FALSE(fs::exists(game_dir / "NEW.BDS"));
  // A board set the user folder lacks is still read from the game folder.
  game_file("OLD.BDS", Bytes{'G'});
  // The result is 0 for a file that exists and -1 for one that does not, so it cannot be used as a
  // truth value.
  EXPECT_EQ(data_file_exists("OLD.BDS"), 0);
  EXPECT_EQ(data_file_exists("NONE.BDS"), -1);
  EXPECT_EQ(data_file_exists("NONE.PCX"), -1);
}

}  // namespace
