/*
 * Checks two text renderers and the small helpers around them. GameTextTest loads a tiny font as a
 * sprite bank, draws onto an 8-bit surface and recognises glyphs by their colour index, since the
 * glyphs in a bank have different colours. The GlyphText tests build 32-bit glyphs in memory, draw
 * them into a FRONT_WIDTH by FRONT_HEIGHT buffer and compare it with an untouched copy or with a
 * second renderer's result. Letter spacing, the selected bank and the draw target are shared
 * state, so a test whose positions depend on spacing sets it before drawing or measuring. Number,
 * tint and code-page conversion are checked through tables of input and expected output.
 */
#include <cmath>
#include <string>

#include "asset_test_support.h"
#include "game/assets/text.h"
#include "platform/surface.h"

namespace {

using namespace asset_test;

// Font bank used by the game-renderer tests. Frame 5 is the bank's last frame and so
// never a glyph.
std::vector<FrameSpec> font_frames() {
  // The first pixel of 'A' is 0, which is transparent, so a drawn 'A' adds 14 pixels of colour 1
  // and not 15. Its width of 5 also fixes the gap for a missing character: half of frame 1, 5 / 2
  // = 2.
  return {
      FrameSpec{5, 3, 'A', 0, {0, 1, 1, 1, 1, /**/ 1, 1, 1, 1, 1, /**/ 1, 1, 1, 1, 1}},
      solid(2, 1, 'B', 2, 1),
      FrameSpec{0, 2, '0', 0, {}},
      solid(1, 2, 'g', 4, -1),
      solid(7, 1, '~', 5),
  };
}

// Each test starts with the font selected from bank 1 and an empty 40 x 12 surface as draw target.
// A test that loads its own font puts it in bank 0 and selects that.
class GameTextTest : public AssetTest {
 protected:
  Surface* target = nullptr;
  void SetUp() override {
    AssetTest::SetUp();
    game_file("FONT.SBK", make_bank(font_frames()));
    load_sprite_bank(1, "FONT.SBK");
    select_font_bank(1);
    target = create_surface(40, 12);
    set_draw_target(target);
  }
  void TearDown() override {
    // The draw target is detached before the surface is destroyed, so the shared target never
    // points at freed memory.
    set_draw_target(nullptr);
    destroy_surface(target);
    AssetTest::TearDown();
  }
  // Rows are addressed by width, not by pitch, so this needs a surface whose rows have no padding.
  uint8_t at(int x, int y) const { return target->pixels[y * target->width + x]; }
  int count_colour(uint8_t colour) const {
    int n = 0;
    for (int i = 0; i < target->width * target->height; ++i) n += target->pixels[i] == colour;
    return n;
  }
  // Leftmost column holding `colour`, or -1.
  int leftmost(uint8_t colour) const {
    // Columns are the outer loop, so the first match is the leftmost one whatever row it lies in.
    for (int x = 0; x < target->width; ++x)
      for (int y = 0; y < target->height; ++y)
        if (at(x, y) == colour) return x;
    return -1;
  }
};

TEST_F(GameTextTest, GlyphLookupNeverChoosesTheLastFrame) {
  // Each glyph has its own colour and size, so the pixel counts below tell which were drawn: 2 x 2
  // = 4 for X, 3 x 2 = 6 for Y, none for Z.
  game_file("XYZ.SBK", make_bank({solid(2, 2, 'X', 1), solid(3, 2, 'Y', 2), solid(4, 2, 'Z', 3)}));
  load_sprite_bank(0, "XYZ.SBK");
  select_font_bank(0);
  letter_spacing.set(1);

  EXPECT_NE(find_glyph('X'), nullptr);
  EXPECT_NE(find_glyph('Y'), nullptr);
  EXPECT_EQ(find_glyph('Z'), nullptr);
  draw_text(0, 5, 3, "XYZ");
  EXPECT_EQ(count_colour(1), 4);
  EXPECT_EQ(count_colour(2), 6);
  EXPECT_EQ(count_colour(3), 0);
  // X takes 2 columns plus 1 of spacing, so Y starts at 3.
  EXPECT_EQ(leftmost(2), 3);
  // Z advances by half the width of frame 1.
  EXPECT_EQ(text_width(3, "XYZ"), 3 + 4 + 1);
}

TEST_F(GameTextTest, TextWidthAddsSpacingAfterEveryGlyph) {
  struct Case {
    int32_t spacing;
    const char* text;
    int32_t width;
  };
  // A found glyph adds its width plus the spacing; a character without a usable glyph adds half of
  // frame 1 and no spacing. "A B" at spacing 2 is (5 + 2) + 2 + (2 + 2) = 13. The '~' is the last
  // frame and '0' has width zero, so both count as such gaps. A negative spacing pulls glyphs
  // together: "AB" at -1 is 4 + 1 = 5.
  const Case cases[] = {
      {2, "", 0},  {2, "A", 7},    {2, "AB", 11}, {2, "A B", 13}, {2, "~", 2},
      {2, "0", 2}, {2, "A0B", 13}, {0, "AB", 7},  {0, "A B", 9},  {-1, "AB", 5},
  };
  for (const Case& c : cases) {
    letter_spacing.set(c.spacing);
    EXPECT_EQ(text_width(static_cast<int32_t>(std::strlen(c.text)), c.text), c.width)
        << "\"" << c.text << "\" spacing " << c.spacing;
  }
  // The length counts, not the NUL.
  letter_spacing.set(0);
  EXPECT_EQ(text_width(1, "AB"), 5);
  // A negative length measures as empty text.
  EXPECT_EQ(text_width(-3, "AB"), 0);
}

// Glyphs that claim the widest side a bank can hold: the width stops at
// TEXT_WIDTH_LIMIT, so a screen position plus it (the credits' flags, the name caret)
// stays in range.
TEST_F(GameTextTest, TheWidthOfHugeGlyphsStopsWhereAPositionCanStillBeAdded) {
  // A height of 0 lets a frame claim a width of INT32_MAX without any pixel data. The 'z' takes
  // the last place, which is never a glyph, so that '.' can be one.
  game_file("WIDE.SBK", make_bank({FrameSpec{INT32_MAX, 0, 'W', 0, {}}, FrameSpec{INT32_MAX, 0, 'M', 0, {}},
                                   solid(1, 1, '.', 1), solid(1, 1, 'z', 1)}));
  load_sprite_bank(0, "WIDE.SBK");
  select_font_bank(0);
  letter_spacing.set(1);
  // INT32_MAX plus a spacing of 1 no longer fits 32 bits, so a single glyph is enough to need the
  // limit.
  EXPECT_EQ(text_width(1, "W"), TEXT_WIDTH_LIMIT);
  EXPECT_EQ(text_width(4, "WMWM"), TEXT_WIDTH_LIMIT);
  // The limit holds downwards too: each '.' adds 1 - 1073741824, and four of them come to
  // -4294967292, below the 32-bit range.
  letter_spacing.set(INT32_MIN / 2);
  EXPECT_EQ(text_width(4, "...."), -TEXT_WIDTH_LIMIT);
}

TEST_F(GameTextTest, GlyphsSitOnTheBaselineRaisedByTheirOffset) {
  letter_spacing.set(1);
  // 'A' (5 x 3, offset 0) from pen 2; 'B' (2 x 1, offset 1) at 2 + 5 + 1; 'g' hangs
  // one row below the baseline.
  draw_text(2, 8, 3, "ABg");
  // The whole surface is compared, so a stray pixel outside the three glyphs fails as well.
  for (int y = 0; y < target->height; ++y) {
    for (int x = 0; x < target->width; ++x) {
      uint8_t expected = 0;
      // The top row of a glyph is baseline - height - offset: 8 - 3 - 0 = 5 for 'A', 8 - 1 - 1 = 6
      // for 'B' and 8 - 2 + 1 = 7 for 'g'. The excluded pixel (2, 5) is the transparent corner of
      // 'A'.
      if (x >= 2 && x < 7 && y >= 5 && y < 8 && !(x == 2 && y == 5)) expected = 1;
      if (x >= 8 && x < 10 && y == 6) expected = 2;
      if (x == 11 && y >= 7 && y < 9) expected = 4;
      EXPECT_EQ(at(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(GameTextTest, ZeroWidthGlyphAdvancesLikeAMissingCharacter) {
  letter_spacing.set(2);
  draw_text(0, 10, 3, "A0B");
  // 'A' 5 + 2, then the zero-width glyph moves half of frame 1 (2) without spacing.
  EXPECT_EQ(leftmost(2), 9);
}

TEST_F(GameTextTest, ClippedGlyphIsSkippedWholeAndTheNextStillLands) {
  letter_spacing.set(0);
  draw_text(0, 2, 2, "AB");  // 'A' would reach row -1
  EXPECT_EQ(count_colour(1), 0);
  EXPECT_EQ(count_colour(2), 2);
  // The skipped 'A' still moves the pen by its width of 5.
  EXPECT_EQ(leftmost(2), 5);

  // 38 + 5 = 43 exceeds the width of 40; the two columns that would fit are not drawn either.
  draw_text(38, 10, 1, "A");  // would reach past the right edge
  EXPECT_EQ(count_colour(1), 0);
}

TEST_F(GameTextTest, NothingIsDrawnForEmptyTextOrWithoutATarget) {
  draw_text(0, 8, 0, "AB");
  draw_text(0, 8, 2, nullptr);
  set_draw_target(nullptr);
  draw_text(0, 8, 2, "AB");
  // The width comes back even when there is no target to draw on, so a caller's pen keeps moving.
  EXPECT_EQ(draw_char('A', 0, 8), 5);
  set_draw_target(target);
  EXPECT_EQ(count_colour(0), target->width * target->height);
}

TEST_F(GameTextTest, CentringTruncatesTheHalfWidth) {
  letter_spacing.set(0);
  draw_text_centred(10, 8, 1, "A");  // width 5: starts at 10 - 2
  EXPECT_EQ(leftmost(1), 8);
}

TEST_F(GameTextTest, DrawCharReturnsTheGlyphWidthOrZero) {
  EXPECT_EQ(draw_char('A', 4, 8), 5);
  EXPECT_EQ(leftmost(1), 4);
  // For a missing character draw_char reports 0, unlike text_width, which counts half of frame 1
  // for it.
  EXPECT_EQ(draw_char('Q', 0, 8), 0);
  EXPECT_EQ(draw_char('~', 20, 8), 0);
  EXPECT_EQ(count_colour(5), 0);
}

TEST_F(GameTextTest, GameTextsAreDrawnByOffsetAndLength) {
  letter_spacing.set(0);
  put_string(3000, "ABA");
  // The length of 2 cuts "ABA" to "AB", 5 + 2 wide. The counts below confirm it: 14 pixels is one
  // 'A', where a second would give 28.
  EXPECT_EQ(game_text_width(3000, 2), 7);
  draw_game_text(0, 8, 3000, 2);
  EXPECT_EQ(count_colour(1), 14);
  EXPECT_EQ(count_colour(2), 2);
}

TEST(FormatNumber, WritesPlainDecimalDigits) {
  struct Case {
    uint32_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"}, {7, "7"}, {10, "10"}, {150, "150"}, {1000000, "1000000"}, {4294967295u, "4294967295"}};
  for (const Case& c : cases) {
    char buffer[NUMBER_TEXT_CAPACITY];
    // Filling with 'x' first means a missing terminator shows up as extra characters in the
    // comparison.
    std::memset(buffer, 'x', sizeof buffer);
    format_number(c.value, buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(TintColour, FollowsTheFourTints) {
  struct Case {
    uint32_t colour;
    int tint;
    uint32_t result;
  };
  // The expected values fit these rules. Tint 1 takes the largest channel m and gives m, m * 200 /
  // 255, m * 60 / 255. Tint 2 moves red and green half of the way to 255 and blue a third: 51 +
  // 204 / 3 = 119. Tint 3 keeps two fifths, so 153 becomes 61. These three force alpha to FF,
  // while tint 0 and values outside the range return the colour with its alpha as it was.
  const Case cases[] = {
      {0x80996633u, 1, 0xFF997824u},  // m = 153: 153, 120, 36
      {0x000010FFu, 1, 0xFFFFC83Cu},  {0x80996633u, 0, 0x80996633u}, {0x80996633u, 2, 0xFFCCB277u},
      {0x80996633u, 3, 0xFF3D2814u},  {0xFFFFFFFFu, 2, 0xFFFFFFFFu}, {0x80996633u, 7, 0x80996633u},
      {0x80996633u, -1, 0x80996633u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tint_colour(c.colour, c.tint), c.result) << std::hex << c.colour << " tint " << c.tint;
}

// --- Front-end renderer ---

struct OwnedGlyphs {
  // Runs parallel to glyphs: entry i holds the pixels that glyphs[i] points to.
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<Glyph> glyphs;
  // The result is a view into this object, valid until the next add() or the end of the object's
  // life.
  GlyphSet set() { return GlyphSet{glyphs.data(), static_cast<int32_t>(glyphs.size())}; }
  void add(uint8_t code, int32_t w, int32_t h, int32_t y_offset, std::vector<uint32_t> p) {
    pixels.push_back(std::move(p));
    glyphs.push_back(Glyph{w, h, y_offset, code, nullptr});
    // The pointers lead into the inner vectors. Moving the struct keeps those buffers, but a copy
    // would still point at the original's pixels.
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i].pixels = pixels[i].data();
  }
};

// 'A' comes first, so its width of 3 sets the gap for missing characters. It contains both 0 and
// 0xFF000000, which tells transparent from opaque black.
OwnedGlyphs sample_glyphs() {
  OwnedGlyphs g;
  g.add('A', 3, 3, 0,
        {0xFF102030u, 0, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0, 0xFFFFFFFFu, 0xFF000000u, 0xFF123456u});
  g.add('b', 2, 4, -1, {0xFF111111u, 0xFF222222u, 0, 0xFF444444u, 0xFF555555u, 0, 0xFF777777u, 0xFF888888u});
  return g;
}

std::vector<uint32_t> background() {
  std::vector<uint32_t> buffer(FRONT_WIDTH * FRONT_HEIGHT);
  // Scattered colours with alpha FF make a pixel that was wrongly written or shifted stand out
  // from its neighbours.
  for (size_t i = 0; i < buffer.size(); ++i)
    buffer[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  return buffer;
}

TEST(GlyphText, WidthUsesGlyphWidthPlusOneAndHalfTheFirstGlyphForGaps) {
  OwnedGlyphs g = sample_glyphs();
  const GlyphSet set = g.set();
  EXPECT_EQ(glyph_text_width(set, ""), 0u);
  EXPECT_EQ(glyph_text_width(set, "A"), 4u);
  EXPECT_EQ(glyph_text_width(set, "Ab"), 7u);
  EXPECT_EQ(glyph_text_width(set, "A b"), 8u);  // gap: 3 / 2 = 1
  const GlyphSet empty{};
  // Without any glyph there is no first width to halve, and each character counts 8: 3 * 8 = 24.
  EXPECT_EQ(glyph_text_width(empty, "xyz"), 24u);
}

TEST(GlyphText, DrawsTintedOpaquePixelsAndSkipsPositionsOffTheBuffer) {
  OwnedGlyphs g = sample_glyphs();
  const GlyphSet set = g.set();
  std::vector<uint32_t> buffer = background();
  const std::vector<uint32_t> before = buffer;
  // 'A' at pen -1 with its top row at y - 3 = -1: only columns 1, 2 and rows 1, 2
  // of the glyph reach the buffer.
  draw_glyph_text(set, buffer.data(), -1, 2, "A", TINT_DIM);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The glyph's top left corner lies at (-1, -1), so buffer pixel (x, y) shows glyph pixel (x
      // + 1, y + 1). Transparent source pixels must leave the background.
      const int q = x + 1, r = y + 1;
      uint32_t expected = before[y * FRONT_WIDTH + x];
      if (q < 3 && r < 3 && g.pixels[0][r * 3 + q] != 0)
        expected = tint_colour(g.pixels[0][r * 3 + q], TINT_DIM);
      EXPECT_EQ(buffer[y * FRONT_WIDTH + x], expected) << x << "," << y;
    }
  }
  // The untouched rest of the buffer.
  for (int y = 4; y < FRONT_HEIGHT; y += 97)
    EXPECT_EQ(buffer[y * FRONT_WIDTH + 5], before[y * FRONT_WIDTH + 5]);
  // Far outside: nothing happens and nothing faults.
  draw_glyph_text(set, buffer.data(), 100000, -100000, "AbA", TINT_NONE);
  draw_glyph_text(set, buffer.data(), 638, 481, "AbA", TINT_NONE);
}

TEST(GlyphText, ScaleOneReproducesTheUnscaledRenderer) {
  OwnedGlyphs g = sample_glyphs();
  const GlyphSet set = g.set();
  struct Case {
    int32_t x;
    int32_t y;
    const char* text;
  };
  // The cases cover a gap inside the text, clipping at the left and top, a pen near the far
  // corner, and a character the set lacks.
  const Case cases[] = {{10, 20, "AbA b"}, {-2, 2, "bA"}, {636, 479, "Ab"}, {300, 240, "A?A"}};
  for (const Case& c : cases) {
    for (int tint = 0; tint <= 3; ++tint) {
      SCOPED_TRACE(std::string(c.text) + " tint " + std::to_string(tint));
      std::vector<uint32_t> plain = background(), scaled = background();
      draw_glyph_text(set, plain.data(), c.x, c.y, c.text, tint);
      draw_glyph_text_scaled(set, scaled.data(), c.x, c.y, c.text, tint, 1.0f);
      // Without this, two renderers that both drew nothing would pass as equal.
      EXPECT_NE(plain, background()) << "the case must draw something";
      EXPECT_TRUE(plain == scaled);
    }
  }
  std::vector<uint32_t> plain = background(), scaled = background();
  draw_glyph_text_centred(set, plain.data(), 320, 100, "AbbA", TINT_AMBER);
  draw_glyph_text_scaled_centred(set, scaled.data(), 320, 100, "AbbA", TINT_AMBER, 1.0f);
  EXPECT_TRUE(plain == scaled);
}

TEST(GlyphText, HalfTransparentCoverageBlendsHalfway) {
  OwnedGlyphs g;
  // The left column is opaque white and the right one transparent. At scale 0.5 the result is one
  // pixel in row 10 - 1 = 9, half covered, with fractions dropped: (0x20 + 0xFF) / 2 = 143 = 0x8F.
  g.add('h', 2, 2, 0, {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0});
  const GlyphSet set = g.set();
  std::vector<uint32_t> buffer(FRONT_WIDTH * FRONT_HEIGHT, 0xFF204060u);
  draw_glyph_text_scaled(set, buffer.data(), 5, 10, "h", TINT_NONE, 0.5f);
  // One destination pixel covers the four source pixels, two of them opaque.
  EXPECT_EQ(buffer[9 * FRONT_WIDTH + 5], 0xFF8F9FAFu);
  EXPECT_EQ(buffer[9 * FRONT_WIDTH + 6], 0xFF204060u);
  EXPECT_EQ(buffer[8 * FRONT_WIDTH + 5], 0xFF204060u);
  EXPECT_EQ(buffer[10 * FRONT_WIDTH + 5], 0xFF204060u);

  // A wholly transparent source leaves the destination alone.
  OwnedGlyphs clear;
  clear.add('c', 2, 2, 0, {0, 0, 0, 0});
  const std::vector<uint32_t> before = buffer;
  draw_glyph_text_scaled(clear.set(), buffer.data(), 20, 10, "c", TINT_NONE, 0.7f);
  EXPECT_TRUE(buffer == before);
}

TEST(GlyphText, UnusableScalesDrawNothing) {
  OwnedGlyphs g = sample_glyphs();
  const std::vector<uint32_t> before = background();
  // NaN compares false with any number, so a plain test for scale <= 0 would let it through. At
  // 1e30 the scaled sizes do not fit an integer.
  for (float scale : {0.0f, -1.0f, 1e30f, std::nanf("")}) {
    std::vector<uint32_t> buffer = before;
    draw_glyph_text_scaled(g.set(), buffer.data(), 10, 10, "AbA", TINT_NONE, scale);
    EXPECT_TRUE(buffer == before) << scale;
  }
}

TEST(GlyphText, ScaledCentringRoundsTheScaledWidth) {
  OwnedGlyphs g;
  g.add('A', 9, 2, 0, std::vector<uint32_t>(18, 0xFFFFFFFFu));
  g.add('B', 8, 2, 0, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  const GlyphSet set = g.set();
  struct Case {
    const char* text;
    int32_t left;
  };
  // 'A' advances (9 + 1) * 0.5 = 5, 'B' 4.5: "AAA" spans 15 (half of it 7), "BBB"
  // 13.5, rounded to 14.
  const Case cases[] = {{"AA", 95}, {"AAA", 93}, {"BBB", 93}, {"B", 98}};
  for (const Case& c : cases) {
    std::vector<uint32_t> buffer(FRONT_WIDTH * FRONT_HEIGHT, 0);
    draw_glyph_text_scaled_centred(set, buffer.data(), 100, 50, c.text, TINT_NONE, 0.5f);
    int left = -1;
    // Either of the two rows above the baseline counts, so the result depends on the column alone.
    for (int x = 0; x < FRONT_WIDTH && left < 0; ++x)
      if (buffer[48 * FRONT_WIDTH + x] != 0 || buffer[49 * FRONT_WIDTH + x] != 0) left = x;
    EXPECT_EQ(left, c.left) << c.text;
  }
}

TEST(ToFontText, ConvertsUtf8ToTheFontCodePage) {
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  const std::string long_input(200, 'x');
  // A well-formed sequence without a font letter gives one '?', while a malformed or unsupported
  // one gives a '?' for each of its bytes. The literal "\x80" is kept apart from "a" because a hex
  // escape would swallow the 'a' as another digit. The 200-character input stops at 159, leaving
  // room for the terminator in 160 bytes.
  const Case cases[] = {
      {"Ayarlar 1.0", "Ayarlar 1.0"},
      {"\xC3\x87\xC4\xB1\xC4\x9F", "\xC7\xFD\xF0"},
      {"\xC3\x87\xC3\x96\xC3\x9C\xC3\xA7\xC3\xB6\xC3\xBC\xC4\x9E\xC4\x9F\xC4\xB0\xC4\xB1\xC5\x9E\xC5\x9F",
       "\xC7\xD6\xDC\xE7\xF6\xFC\xD0\xF0\xDD\xFD\xDE\xFE"},
      {"\xF0\x9F\x98\x80", "????"},
      {"\x80"
       "a",
       "?a"},
      {"a\xC3", "a?"},
      {"\xE2\x82", "??"},
      {"\xC3\xA9", "?"},         // a letter the fonts lack
      {"\xE2\x82\xAC!", "?!"},   // three-byte, unmapped
      {"\xE0\x84\xB1", "\xFD"},  // over-long form: continuation bytes are not checked further
      {long_input.c_str(), std::string(159, 'x')},
      {nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(to_font_text(c.utf8)), c.bytes) << (c.utf8 ? c.utf8 : "null");
}

TEST(ToFontText, EightBuffersAreUsedInTurn) {
  const char* results[9];
  // The argument is a temporary that dies with the statement, so the text must live in the
  // function's own buffers. A result stays valid for seven more calls; the ninth call here reuses
  // the first buffer.
  for (int i = 0; i < 9; ++i) results[i] = to_font_text(std::to_string(i).c_str());
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) EXPECT_NE(results[i], results[j]);
  EXPECT_EQ(results[8], results[0]);
  EXPECT_STREQ(results[0], "8");
  for (int i = 1; i < 8; ++i) EXPECT_STREQ(results[i], std::to_string(i).c_str());
}

}  // namespace
