// Checks the generated pictures, sprite banks and fonts of the stand-in copy
// against what the screens need, through the independent reader in art_reader.h.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/tools/standin_art/art_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace art_test;

const fs::path STANDIN = KRV_STANDIN_DIR;
const fs::path GAME = STANDIN / "game";
const fs::path TR = STANDIN / "tr-ready";

const char* const PICTURES[] = {"BACKDROP.PCX", "THUNDER.PCX", "OPENING.PCX", "HALLFAME.PCX", "LOBBY.PCX"};
const char* const BANKS[] = {"PIECES2.SBK", "LOBBY.SBK",   "LETTERS.SBK", "MINILET.SBK",
                             "GLOSSY.SBK",  "CARVED2.SBK", "PLAINLET.SBK"};
const char* const FONTS[] = {"LETTERS.SBK", "MINILET.SBK", "GLOSSY.SBK", "CARVED2.SBK", "PLAINLET.SBK"};
const char* const TRANSLATED[] = {"GLOSSY.SBK",  "CARVED2.SBK",  "HALLFAME.PCX", "LOBBY.PCX",
                                  "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK"};
// The twelve Turkish letters at their Windows-1254 code points.
const int TURKISH_CODES[] = {199, 208, 214, 220, 221, 222, 231, 240, 246, 252, 253, 254};

Picture picture(const fs::path& p) {
  auto pic = decode_picture(read_bytes(p));
  if (!pic) ADD_FAILURE() << p << " does not decode";
  return pic.value_or(Picture{});
}

std::vector<Glyph> bank(const fs::path& p) {
  auto b = decode_bank(read_bytes(p));
  if (!b) ADD_FAILURE() << p << " does not decode";
  return b.value_or(std::vector<Glyph>{});
}

// Entries the screens animate or that belong to one picture alone: no sprite or
// font pixel may use them.
bool sprite_forbidden(int i) {
  return (i >= 48 && i <= 63) || (i >= 128 && i <= 175) || (i >= 189 && i <= 231);
}

double luminance(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// ---- pictures -----------------------------------------------------------------

TEST(StandinPictures, AreFullScreenEightBitRleWithPaletteMarker) {
  std::vector<fs::path> files;
  for (const char* n : PICTURES) files.push_back(GAME / n);
  for (const char* n : {"HALLFAME.PCX", "LOBBY.PCX"}) files.push_back(TR / n);
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    Picture p = picture(f);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.planes, 1);
    EXPECT_EQ(p.encoding, 1);
    EXPECT_EQ(p.marker, 12);
    EXPECT_TRUE(p.exact) << "pixel data does not end at the palette marker";
  }
}

TEST(StandinPictures, ShareTheBaseColoursOfSpritesAndFonts) {
  std::vector<Picture> all;
  for (const char* n : PICTURES) all.push_back(picture(GAME / n));
  for (const char* n : {"HALLFAME.PCX", "LOBBY.PCX"}) all.push_back(picture(TR / n));
  for (int i = 1; i < 256; ++i) {
    if (sprite_forbidden(i)) continue;
    for (size_t k = 1; k < all.size(); ++k)
      EXPECT_EQ(all[k].palette[i], all[0].palette[i]) << "entry " << i << " picture " << k;
  }
}

TEST(StandinPictures, ParticleRampsBrightenOneIndexAtATime) {
  for (const char* n : PICTURES) {
    Picture p = picture(GAME / n);
    for (int first : {16, 95, 119, 176}) {
      for (int i = first; i < first + 7; ++i)
        EXPECT_LT(luminance(p.palette[i]), luminance(p.palette[i + 1])) << n << " entry " << i;
      EXPECT_GT(luminance(p.palette[first + 7]), 200) << n << " ramp " << first << " ends dim";
    }
  }
}

// Each screen animates some palette ranges; a picture uses the ones its screen
// animates on purpose and none of the others.
TEST(StandinPictures, UseOnlyTheAnimatedRangesTheirScreenDrives) {
  struct Rule {
    const char* name;
    std::vector<std::pair<int, int>> used;    // must appear
    std::vector<std::pair<int, int>> unused;  // must not appear
  };
  const Rule rules[] = {
      {"BACKDROP.PCX", {{224, 231}}, {{48, 63}, {189, 189}, {200, 207}}},
      {"OPENING.PCX", {{48, 63}}, {{189, 189}, {200, 207}, {224, 231}}},
      {"HALLFAME.PCX", {}, {{48, 63}, {189, 189}, {200, 207}, {224, 231}}},
      {"LOBBY.PCX", {{189, 189}}, {{48, 63}, {200, 207}, {224, 231}}},
  };
  for (const Rule& r : rules)
    for (const fs::path& dir : {GAME, TR}) {
      if (!fs::exists(dir / r.name)) continue;
      Picture p = picture(dir / r.name);
      std::set<int> seen(p.pixels.begin(), p.pixels.end());
      auto any = [&](std::pair<int, int> range) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](int v) { return v >= range.first && v <= range.second; });
      };
      for (auto range : r.used) EXPECT_TRUE(any(range)) << dir / r.name << " never uses " << range.first;
      for (auto range : r.unused) EXPECT_FALSE(any(range)) << dir / r.name << " uses " << range.first;
    }
}

TEST(StandinPictures, BoltStripUsesPlayColoursAndEndsAtTheStrikePoint) {
  // The bolt is cut from columns 0..159 and shown on the play palette, its lower
  // end at the struck brick.
  Picture p = picture(GAME / "THUNDER.PCX");
  int lit_bottom = 0, lit_top = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint8_t v = p.at(x, y);
      if (!v) continue;
      EXPECT_LT(x, 160) << "bolt pixel outside the cut strip";
      EXPECT_FALSE(sprite_forbidden(v)) << "index " << int(v);
      if (y >= 470 && x >= 70 && x < 90) ++lit_bottom;
      if (y < 10) ++lit_top;
    }
  EXPECT_GT(lit_bottom, 0);
  EXPECT_GT(lit_top, 0);
}

TEST(StandinPictures, TranslatedPicturesChangeOnlyTheirCaptions) {
  for (const char* n : {"HALLFAME.PCX", "LOBBY.PCX"}) {
    Picture en = picture(GAME / n), tr = picture(TR / n);
    EXPECT_EQ(en.palette, tr.palette) << n;
    size_t differ = 0;
    for (size_t i = 0; i < en.pixels.size() && i < tr.pixels.size(); ++i)
      differ += en.pixels[i] != tr.pixels[i];
    EXPECT_GT(differ, 500u) << n << " carries no Turkish caption";
    EXPECT_LT(differ, en.pixels.size() / 4) << n << " differs beyond its captions";
  }
}

// ---- banks ------------------------------------------------------------------------

TEST(StandinBanks, DecodeWithOnlyBaseColours) {
  for (const fs::path& dir : {GAME, TR})
    for (const char* n : BANKS) {
      if (!fs::exists(dir / n)) continue;
      std::vector<Glyph> frames = bank(dir / n);
      ASSERT_FALSE(frames.empty()) << dir / n;
      EXPECT_LE(frames.size(), 254u) << dir / n;
      for (size_t k = 0; k < frames.size(); ++k)
        for (uint8_t v : frames[k].pixels) {
          if (sprite_forbidden(v)) {
            ADD_FAILURE() << dir / n << " frame " << k + 1 << " uses index " << int(v);
            break;
          }
        }
    }
}

struct Size {
  int w, h;
};
Size size_of(const std::vector<Glyph>& f, int frame) { return {f[frame - 1].width, f[frame - 1].height}; }
bool blank(const Glyph& g) {
  return std::all_of(g.pixels.begin(), g.pixels.end(), [](uint8_t v) { return v == 0; });
}

class Pieces : public ::testing::Test {
 protected:
  void SetUp() override {
    f = bank(GAME / "PIECES2.SBK");
    ASSERT_GE(f.size(), 166u);
  }
  const Glyph& frame(int n) const { return f[n - 1]; }
  std::vector<Glyph> f;
};

TEST_F(Pieces, BricksAndTheirAnimationsAreCellSized) {
  std::vector<int> cells;
  for (int n = 3; n <= 28; ++n) cells.push_back(n);
  for (int n = 56; n <= 60; ++n) cells.push_back(n);
  for (int n : cells) {
    EXPECT_EQ(frame(n).width, 30) << "frame " << n;
    EXPECT_EQ(frame(n).height, 15) << "frame " << n;
    EXPECT_FALSE(blank(frame(n))) << "frame " << n;
  }
}

TEST_F(Pieces, EveryBrickCodeLooksDifferent) {
  // Frames of codes 1..6, 8..22 (code 7 is drawn as the flash frame in the editor).
  const int frames[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 56, 57, 58, 59, 60};
  for (size_t i = 0; i < std::size(frames); ++i)
    for (size_t j = i + 1; j < std::size(frames); ++j)
      EXPECT_NE(frame(frames[i]).pixels, frame(frames[j]).pixels) << frames[i] << " and " << frames[j];
  // Item capsules likewise, one look per power-up.
  for (int i = 35; i <= 53; ++i)
    for (int j = i + 1; j <= 53; ++j) EXPECT_NE(frame(i).pixels, frame(j).pixels) << i << " and " << j;
}

TEST_F(Pieces, SmallSpritesHavePlausibleSizes) {
  struct Want {
    int frame, min_w, max_w, min_h, max_h;
  };
  const Want wants[] = {
      {1, 6, 14, 6, 14},   {55, 6, 14, 6, 14}, {61, 6, 14, 6, 14},  // balls
      {31, 10, 22, 6, 16},                                          // spare-life icon
      {32, 2, 8, 6, 20},                                            // laser shot
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.frame);
    EXPECT_GE(frame(w.frame).width, w.min_w);
    EXPECT_LE(frame(w.frame).width, w.max_w);
    EXPECT_GE(frame(w.frame).height, w.min_h);
    EXPECT_LE(frame(w.frame).height, w.max_h);
    EXPECT_FALSE(blank(frame(w.frame)));
  }
  // A ball keeps its size when it turns into the alternative or the fire ball.
  EXPECT_EQ(size_of(f, 55).w, size_of(f, 1).w);
  EXPECT_EQ(size_of(f, 61).h, size_of(f, 1).h);
  for (int n = 35; n <= 53; ++n) {
    EXPECT_EQ(size_of(f, n).w, size_of(f, 35).w) << n;
    EXPECT_EQ(size_of(f, n).h, size_of(f, 35).h) << n;
    EXPECT_GE(size_of(f, n).w, 16);
    EXPECT_LE(size_of(f, n).h, 16);
  }
}

TEST_F(Pieces, PaddlesComeInFiveWidthsAndFourPhases) {
  const int unit = frame(68).width;
  ASSERT_GE(unit, 32);
  for (int group : {64, 84, 104, 124}) {
    for (int step = 0; step < 5; ++step) {
      const int want = step == 0 ? unit / 2 : unit * step;
      std::set<std::vector<uint8_t>> phases;
      for (int phase = 0; phase < 4; ++phase) {
        const Glyph& g = frame(group + phase + 4 * step);
        EXPECT_EQ(g.width, want) << "frame " << group + phase + 4 * step;
        EXPECT_FALSE(blank(g));
        phases.insert(g.pixels);
      }
      EXPECT_GT(phases.size(), 1u) << "group " << group << " step " << step << " does not animate";
    }
  }
}

TEST_F(Pieces, PaddleLiftsKeepEveryPaddleOnTheSameFloor) {
  // Plain paddles are drawn at the paddle top; holding ones lifted by their height
  // minus 14, laser ones by 15: all must end on the same bottom row.
  for (int k = 0; k < 20; ++k) {
    const int plain = frame(64 + k).height, hold = frame(84 + k).height, laser = frame(104 + k).height;
    EXPECT_EQ(plain, 14) << k;
    EXPECT_GE(hold, 14) << k;
    EXPECT_EQ(-(hold - 14) + hold, plain) << k;
    EXPECT_EQ(-15 + laser, plain) << k;
    EXPECT_LE(frame(124 + k).height, 28) << "glue reaches below the paddle";
  }
}

TEST_F(Pieces, ExplosionsAnimateAndFade) {
  int first_ink = 0, last_ink = 0;
  for (int n = 145; n <= 166; ++n) {
    const Glyph& g = frame(n);
    EXPECT_GE(g.width, 40) << n;
    EXPECT_LE(g.width, 48) << n;
    EXPECT_GE(g.height, 39) << n;
    EXPECT_LE(g.height, 47) << n;
    EXPECT_FALSE(blank(g)) << n;
    if (n > 145) {
      EXPECT_NE(g.pixels, frame(n - 1).pixels) << n;
    }
    int ink =
        static_cast<int>(std::count_if(g.pixels.begin(), g.pixels.end(), [](uint8_t v) { return v != 0; }));
    if (n == 145) first_ink = ink;
    if (n == 166) last_ink = ink;
  }
  EXPECT_LT(first_ink, 600) << "the explosion should start small";
  EXPECT_LT(last_ink, 300) << "the explosion should end as a few embers";
}

// ---- fonts ---------------------------------------------------------------------

struct FontRule {
  const char* name;
  int max_above;  // rows above the baseline for printable ASCII
  int max_below;  // rows below it
  int max_width;
  int max_lower_advance;  // mean advance of a..z with one pixel spacing
};
// From the screens: the score at baseline 31, ten-pixel mini lines, twenty-pixel
// table rows, and the credits scroll band whose characters enter at x 600 in rows
// 440..474 around baseline 470.
const FontRule FONT_RULES[] = {
    {"LETTERS.SBK", 31, 10, 44, 30}, {"MINILET.SBK", 10, 4, 12, 6},   {"GLOSSY.SBK", 13, 4, 24, 14},
    {"CARVED2.SBK", 30, 4, 39, 30},  {"PLAINLET.SBK", 16, 5, 20, 10},
};

TEST(StandinFonts, CarryPrintableAsciiThatFitsTheScreens) {
  for (const fs::path& dir : {GAME, TR})
    for (const FontRule& r : FONT_RULES) {
      SCOPED_TRACE((dir / r.name).string());
      std::vector<Glyph> font = bank(dir / r.name);
      ASSERT_GE(font.size(), 95u);
      int lower = 0;
      for (int c = 33; c <= 126; ++c) {
        const Glyph* g = find_glyph(font, c);
        if (!g) {
          ADD_FAILURE() << "no glyph for " << char(c);
          continue;
        }
        EXPECT_FALSE(blank(*g)) << char(c);
        EXPECT_LE(g->height + g->y_offset, r.max_above) << char(c);
        EXPECT_LE(-g->y_offset, r.max_below) << char(c);
        EXPECT_LE(g->width, r.max_width) << char(c);
        if (c >= 'a' && c <= 'z') lower += g->width + 1;
      }
      EXPECT_LE(lower / 26, r.max_lower_advance);
      // The score's background is restored 35 pixels per digit.
      for (int c = '0'; c <= '9'; ++c) EXPECT_LE(find_glyph(font, c)->width + 1, 35) << char(c);
      // Frame 1 sets the space: half its width.
      EXPECT_GE(font[0].width / 2, 2);
      EXPECT_LE(font[0].width / 2, r.max_width / 2 + 1);
      EXPECT_EQ(find_glyph(font, ' '), nullptr) << "a space glyph would override the frame-1 rule";
      // Capitals share one baseline.
      for (int c = 'A'; c <= 'Z'; ++c)
        if (c != 'J' && c != 'Q') {
          EXPECT_EQ(find_glyph(font, c)->y_offset, find_glyph(font, 'H')->y_offset) << char(c);
        }
    }
}

TEST(StandinFonts, TurkishVersionsAddTheTwelveLetters) {
  for (const char* n : FONTS) {
    SCOPED_TRACE(n);
    std::vector<Glyph> en = bank(GAME / n), tr = bank(TR / n);
    for (int code : TURKISH_CODES) {
      EXPECT_EQ(find_glyph(en, code), nullptr) << code << " already in the game's font";
      const Glyph* g = find_glyph(tr, code);
      ASSERT_NE(g, nullptr) << code;
      EXPECT_FALSE(blank(*g)) << code;
    }
    // Dotted and dotless i differ, and so do the letters and their plain forms.
    EXPECT_NE(find_glyph(tr, 221)->pixels, find_glyph(tr, 'I')->pixels);
    EXPECT_NE(find_glyph(tr, 253)->pixels, find_glyph(tr, 'i')->pixels);
    EXPECT_NE(find_glyph(tr, 199)->pixels, find_glyph(tr, 'C')->pixels);
    EXPECT_NE(find_glyph(tr, 254)->pixels, find_glyph(tr, 's')->pixels);
    // The ASCII letters keep their look (the carved face redraws its small i).
    for (int c = 33; c <= 126; ++c)
      if (!(c == 'i' && std::string(n) == "CARVED2.SBK")) {
        EXPECT_EQ(*find_glyph(tr, c), *find_glyph(en, c)) << char(c);
      }
  }
}

// A glyph's pixel at column x and row `row` counted from the baseline (negative
// above it), placed as the game renderer places it; 0 outside the frame.
int at_row(const Glyph& g, int x, int row) {
  const int y = row + g.height + g.y_offset;
  return x >= 0 && x < g.width && y >= 0 && y < g.height ? g.at(x, y) : 0;
}

struct InkRows {
  int first = 0, last = -1;  // rows from the baseline, as at_row counts them
};
InkRows ink_rows(const Glyph& g) {
  InkRows r{INT32_MAX, INT32_MIN};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y)) {
        r.first = std::min(r.first, y - g.height - g.y_offset);
        r.last = std::max(r.last, y - g.height - g.y_offset);
      }
  return r;
}

struct AccentPair {
  int accented, plain;
  bool below;  // the accent hangs under the body (a cedilla)
};
// The dotted small i stands on the dotless one as the dotted capital on I.
const AccentPair ACCENT_PAIRS[] = {
    {221, 'I', false}, {214, 'O', false}, {220, 'U', false}, {208, 'G', false},
    {199, 'C', true},  {222, 'S', true},  {246, 'o', false}, {252, 'u', false},
    {240, 'g', false}, {231, 'c', true},  {254, 's', true},  {'i', 253, false},
};

TEST(StandinFonts, TurkishAccentsSitOnTheBodyOfTheirPlainLetter) {
  for (const char* n : FONTS) {
    SCOPED_TRACE(n);
    std::vector<Glyph> tr = bank(TR / n);
    for (const AccentPair& p : ACCENT_PAIRS) {
      const Glyph* a = find_glyph(tr, p.accented);
      const Glyph* b = find_glyph(tr, p.plain);
      ASSERT_TRUE(a && b) << p.accented;
      const InkRows body = ink_rows(*b);
      ASSERT_LE(body.first, body.last) << p.plain;
      // Within the plain letter's rows the accented one repeats it, pixel for
      // pixel, but for where a cedilla joins it.
      int differ = 0, ink = 0;
      for (int row = body.first; row <= body.last; ++row)
        for (int x = 0; x < std::max(a->width, b->width); ++x) {
          ink += at_row(*b, x, row) != 0;
          differ += at_row(*a, x, row) != at_row(*b, x, row);
        }
      EXPECT_LE(differ, ink / 16) << p.accented << " strays from the body of " << char(p.plain);
      // The accent lies wholly on its own side of the body, and is there.
      int above = 0, under = 0;
      for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
          const int row = y - a->height - a->y_offset;
          if (a->at(x, y) && row < body.first) ++above;
          if (a->at(x, y) && row > body.last) ++under;
        }
      EXPECT_GT(p.below ? under : above, 0) << p.accented << " has no accent";
      EXPECT_EQ(p.below ? above : under, 0) << p.accented << " reaches past the wrong side of its body";
    }
  }
}

TEST(StandinFonts, LookDifferentFromEachOther) {
  std::vector<std::vector<uint8_t>> a_glyphs;
  for (const char* n : FONTS) a_glyphs.push_back(find_glyph(bank(GAME / n), 'A')->pixels);
  for (size_t i = 0; i < a_glyphs.size(); ++i)
    for (size_t j = i + 1; j < a_glyphs.size(); ++j)
      EXPECT_NE(a_glyphs[i], a_glyphs[j]) << FONTS[i] << " " << FONTS[j];
}

TEST(StandinBanks, LobbyBankHoldsTheTitleDotAndThePointers) {
  std::vector<Glyph> f = bank(GAME / "LOBBY.SBK");
  ASSERT_GE(f.size(), 6u);
  EXPECT_LE(f[0].width, 10);
  EXPECT_LE(f[0].height, 10);
  EXPECT_FALSE(blank(f[0]));
  for (int n : {4, 6}) {
    const Glyph& g = f[n - 1];
    EXPECT_GE(g.width, 8) << n;
    EXPECT_LE(g.width, 32) << n;
    EXPECT_GE(g.height, 8) << n;
    EXPECT_LE(g.height, 32) << n;
    // The pointer is drawn with its top-left corner at the mouse: its tip is there.
    bool tip = false;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) tip = tip || g.at(x, y) != 0;
    EXPECT_TRUE(tip) << n;
  }
  EXPECT_NE(f[3].pixels, f[5].pixels);
}

// ---- whole copy ----------------------------------------------------------------

std::vector<fs::path> all_outputs(const fs::path& root) {
  std::vector<fs::path> out;
  for (const char* n : PICTURES) out.push_back(root / "game" / n);
  for (const char* n : BANKS) out.push_back(root / "game" / n);
  for (const char* n : TRANSLATED) out.push_back(root / "tr-ready" / n);
  return out;
}

TEST(StandinArt, FitsItsShareOfTheInstaller) {
  uLong total = 0;
  for (const fs::path& p : all_outputs(STANDIN)) {
    std::vector<uint8_t> b = read_bytes(p);
    ASSERT_FALSE(b.empty()) << p;
    uLongf len = compressBound(static_cast<uLong>(b.size()));
    std::vector<uint8_t> z(len);
    ASSERT_EQ(compress2(z.data(), &len, b.data(), static_cast<uLong>(b.size()), 9), Z_OK);
    total += len;
  }
  EXPECT_LT(total, 350u * 1024u);
}

TEST(StandinArt, GeneratesTheSameBytesEveryRun) {
  const fs::path out = fs::temp_directory_path() / ("krv_art_rerun_" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string cmd = std::string("\"") + KRV_STANDIN_ART_TOOL + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<fs::path> fresh = all_outputs(out), built = all_outputs(STANDIN);
  for (size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(read_bytes(fresh[i]), read_bytes(built[i])) << fresh[i];
  // Nothing but finished files is left behind.
  for (const auto& e : fs::recursive_directory_iterator(out))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  fs::remove_all(out);
}

}  // namespace
