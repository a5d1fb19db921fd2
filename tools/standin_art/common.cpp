/*
 * Draws into 8-bit indexed images in memory and turns them into PCX and SBK bytes. Drawing deals
 * in palette indices, not colours: base_palette fixes how the shared indices look, shade picks an
 * index within a ramp, and the primitives clip at the image edge. Text goes from UTF-8 to code
 * points to FreeType coverage, which is cut to one solid index because the images have no alpha. A
 * Face has to stay open for as long as text is measured or drawn with it. The encoders only return
 * bytes; write_file_atomic puts them on disk.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tools/standin_art/art.h"

namespace art {

namespace {

// t must lie in 0..1, since nothing clamps the result before the cast to a byte. Rounds to
// nearest: 110 towards 230 at t = 4/7 is 178.57, stored as 179.
Rgb mix(Rgb a, Rgb b, double t) {
  auto m = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (static_cast<double>(y) - x) * t));
  };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Fills n entries from `first` along dark -> mid -> light.
void ramp(Palette& p, int first, int n, Rgb dark, Rgb mid, Rgb light) {
  for (int i = 0; i < n; ++i) {
    // A single entry gets the light colour, which also avoids dividing by zero. With eight entries
    // none lands exactly on mid (i = 3 and 4 fall either side of it); with seven or five the
    // centre one does.
    double t = n == 1 ? 1.0 : static_cast<double>(i) / (n - 1);
    p[first + i] = t < 0.5 ? mix(dark, mid, t * 2) : mix(mid, light, (t - 0.5) * 2);
  }
}

}  // namespace

bool is_base_index(int i) {
  return (i >= 1 && i <= 47) || (i >= 64 && i <= 127) || (i >= 176 && i <= 188) || (i >= 232 && i <= 255);
}

Palette base_palette() {
  // Starts all black. The entries left black here are exactly those is_base_index rejects: 0,
  // 48..63, 128..175 and 189..231.
  Palette p{};
  for (int i = 1; i <= 15; ++i) {
    auto v = static_cast<uint8_t>(i * 17);
    p[i] = {v, v, v};
  }
  ramp(p, SPARK_DEBRIS, 8, {110, 40, 0}, {230, 130, 20}, {255, 255, 225});
  ramp(p, RED, 8, {60, 0, 10}, {205, 32, 36}, {255, 175, 165});
  ramp(p, ORANGE, 8, {70, 25, 0}, {235, 115, 20}, {255, 215, 150});
  ramp(p, GOLD, 8, {60, 40, 0}, {225, 175, 30}, {255, 248, 180});
  ramp(p, GREEN, 8, {0, 45, 12}, {40, 180, 60}, {195, 255, 185});
  ramp(p, CYAN, 8, {0, 40, 52}, {20, 172, 192}, {185, 250, 255});
  ramp(p, BLUE, 8, {6, 12, 72}, {45, 95, 225}, {185, 212, 255});
  // Only 88..94, as 95 belongs to the next ramp. shade must use the same count, and likewise five
  // for CHROME.
  ramp(p, VIOLET, 7, {36, 0, 62}, {142, 62, 212}, {232, 195, 255});
  ramp(p, SPARK_FIRE, 8, {130, 12, 0}, {240, 110, 0}, {255, 255, 205});
  ramp(p, PINK, 8, {62, 0, 42}, {222, 62, 152}, {255, 195, 232});
  ramp(p, BRONZE, 8, {52, 26, 10}, {165, 105, 52}, {245, 205, 155});
  ramp(p, SPARK_GLASS, 8, {12, 62, 84}, {70, 180, 210}, {255, 255, 255});
  p[WHITE] = {255, 250, 236};
  ramp(p, SPARK_PADDLE, 8, {24, 34, 130}, {70, 140, 255}, {255, 255, 255});
  ramp(p, CHROME, 5, {72, 82, 104}, {172, 182, 202}, {252, 253, 255});
  ramp(p, LIME, 8, {26, 52, 0}, {142, 202, 22}, {232, 255, 165});
  ramp(p, ICE, 8, {12, 32, 64}, {92, 162, 232}, {225, 242, 255});
  ramp(p, STEEL, 8, {30, 32, 42}, {112, 118, 134}, {225, 229, 238});
  return p;
}

Image make_image(int w, int h, uint8_t fill) {
  Image im;
  im.w = w;
  im.h = h;
  im.px.assign(static_cast<size_t>(w) * h, fill);
  return im;
}

void put(Image& im, int x, int y, int c) {
  if (x < 0 || y < 0 || x >= im.w || y >= im.h) return;
  im.px[static_cast<size_t>(y) * im.w + x] = static_cast<uint8_t>(c);
}

void fill_rect(Image& im, int x0, int y0, int x1, int y1, int c) {
  for (int y = std::max(0, y0); y < std::min(im.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(im.w, x1); ++x) im.px[static_cast<size_t>(y) * im.w + x] = c;
}

void hline(Image& im, int x0, int x1, int y, int c) {
  for (int x = x0; x <= x1; ++x) put(im, x, y, c);
}
void vline(Image& im, int x, int y0, int y1, int c) {
  for (int y = y0; y <= y1; ++y) put(im, x, y, c);
}

// Takes exclusive ends like fill_rect and converts them for hline and vline, which include both
// ends: 0,0,10,5 draws columns 0 and 9, rows 0 and 4.
void frame_rect(Image& im, int x0, int y0, int x1, int y1, int c) {
  hline(im, x0, x1 - 1, y0, c);
  hline(im, x0, x1 - 1, y1 - 1, c);
  vline(im, x0, y0, y1 - 1, c);
  vline(im, x1 - 1, y0, y1 - 1, c);
}

void line(Image& im, int x0, int y0, int x1, int y1, int c) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
  for (;;) {
    put(im, x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Both tests must see the error from before this step, so that x and y can move together.
    // (0,0) to (2,1) gives (0,0), (1,1), (2,1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void disc(Image& im, double cx, double cy, double r, int c) {
  for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
    for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
      // Measured from pixel centres, so radius 1 around (5,5) fills the four pixels that meet at
      // that corner.
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) put(im, x, y, c);
    }
}

void blit_keyed(Image& dst, const Image& src, int x, int y) {
  for (int j = 0; j < src.h; ++j)
    for (int i = 0; i < src.w; ++i)
      if (uint8_t v = get(src, i, j)) put(dst, x + i, y + j, v);
}

int shade(int ramp_first, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // These lengths mirror the ramp calls in base_palette. shade(RED, 0.5) is 24 + lround(3.5) = 28.
  int n = ramp_first == GREY ? 15 : (ramp_first == VIOLET ? 7 : (ramp_first == CHROME ? 5 : 8));
  return ramp_first + static_cast<int>(std::lround(t * (n - 1)));
}

// ---- FreeType -------------------------------------------------------------------

struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

const char* dejavu(const char* file) {
  // The returned pointer refers to this per-thread buffer, so the next call on the same thread
  // invalidates it.
  static thread_local std::string path;
  path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
  return path.c_str();
}

Face* open_face(const char* file, int pixel_size) {
  auto* f = new Face;
  if (FT_Init_FreeType(&f->lib) != 0) throw std::runtime_error("FreeType did not start");
  if (FT_New_Face(f->lib, file, 0, &f->face) != 0) throw std::runtime_error(std::string("no font ") + file);
  FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixel_size));
  return f;
}

void close_face(Face* f) {
  if (!f) return;
  // The face goes before its library, because FT_Done_FreeType also destroys the faces that belong
  // to it.
  FT_Done_Face(f->face);
  FT_Done_FreeType(f->lib);
  delete f;
}

int face_ascender(Face* f) { return static_cast<int>(f->face->size->metrics.ascender >> 6); }

Coverage render_glyph(Face* f, uint32_t cp) {
  Coverage c;
  // A failed load gives an empty glyph with no advance, so text drawing skips it. The light target
  // still yields one coverage byte per pixel, which the copy below relies on.
  if (FT_Load_Char(f->face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return c;
  FT_GlyphSlot g = f->face->glyph;
  c.w = static_cast<int>(g->bitmap.width);
  c.h = static_cast<int>(g->bitmap.rows);
  c.left = g->bitmap_left;
  c.top = g->bitmap_top;
  // Advances are in 64ths of a pixel; adding 32 rounds to nearest, so 672 (10.5) becomes 11.
  c.advance = static_cast<int>((g->advance.x + 32) >> 6);
  c.a.resize(static_cast<size_t>(c.w) * c.h);
  // The glyph slot is reused by the next load, hence the copy. Source rows are pitch bytes apart,
  // the copy is packed to w.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      c.a[static_cast<size_t>(y) * c.w + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
  return c;
}

std::vector<uint32_t> decode_utf8(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
      // Bytes C5 9F give 5 << 6 | 1F = U+015F.
      out.push_back(((b & 0x1Fu) << 6) | (static_cast<uint8_t>(s[i + 1]) & 0x3Fu));
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
      out.push_back(((b & 0x0Fu) << 12) | ((static_cast<uint8_t>(s[i + 1]) & 0x3Fu) << 6) |
                    (static_cast<uint8_t>(s[i + 2]) & 0x3Fu));
      i += 3;
    } else {
      // Takes one byte at a time, so a sequence cut off by the end of the text gives one '?' per
      // byte and the loop still ends.
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

int text_width(Face* f, std::string_view utf8) {
  int w = 0;
  for (uint32_t cp : decode_utf8(utf8)) w += render_glyph(f, cp).advance;
  return w;
}

int draw_text(Image& im, Face* f, int x, int baseline, std::string_view utf8, int colour) {
  int pen = x;
  for (uint32_t cp : decode_utf8(utf8)) {
    Coverage c = render_glyph(f, cp);
    // top counts upwards from the baseline: with baseline 30 and top 9 the first glyph row lands
    // on y = 21.
    for (int y = 0; y < c.h; ++y)
      for (int i = 0; i < c.w; ++i)
        if (c.a[static_cast<size_t>(y) * c.w + i] >= 128)
          put(im, pen + c.left + i, baseline - c.top + y, colour);
    pen += c.advance;
  }
  return pen - x;
}

// ---- file formats -------------------------------------------------------------

namespace {
void put16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = static_cast<uint8_t>(x & 0xFF);
  v[at + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
}
void push32(std::vector<uint8_t>& v, int32_t x) {
  auto u = static_cast<uint32_t>(x);
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> encode_pcx(const Image& im, const Palette& pal) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // ZSoft
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // RLE
  out[3] = 8;
  // The header holds the last column and row, not the size: 640 is stored as 639. The minimum
  // corner stays zero.
  put16(out, 8, im.w - 1);
  put16(out, 10, im.h - 1);
  put16(out, 12, 72);
  put16(out, 14, 72);
  out[65] = 1;
  put16(out, 66, im.w);
  put16(out, 68, 1);
  for (int y = 0; y < im.h; ++y) {
    int x = 0;
    while (x < im.w) {
      uint8_t v = get(im, x, y);
      int run = 1;
      while (x + run < im.w && run < 63 && get(im, x + run, y) == v) ++run;
      // A byte of 192 or more announces a run, so a lone pixel of such a value is written as a run
      // of one: 200 becomes 193, 200. Runs stop at 63 because 192 + 63 is the largest byte, and at
      // the end of the row.
      if (run > 1 || v >= 192) {
        out.push_back(static_cast<uint8_t>(192 + run));
        out.push_back(v);
      } else {
        out.push_back(v);
      }
      x += run;
    }
  }
  // Marks the 768 palette bytes that end the file; readers find them by counting back from the
  // end.
  out.push_back(12);
  for (const Rgb& c : pal) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

std::vector<uint8_t> encode_sbk(const std::vector<Frame>& frames) {
  std::vector<uint8_t> out;
  push32(out, static_cast<int32_t>(frames.size()));
  for (const Frame& f : frames) {
    push32(out, f.image.w);
    push32(out, f.image.h);
    out.push_back(f.code);
    push32(out, f.y_offset);
    for (int y = f.image.h - 1; y >= 0; --y)  // bottom row first
      for (int x = 0; x < f.image.w; ++x) out.push_back(get(f.image, x, y));
  }
  return out;
}

void write_file_atomic(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + tmp.string());
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed even after a short write; buffered data may also
  // fail only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + tmp.string());
  // The temporary file sits beside the target, so the rename replaces it in one step and a failed
  // write leaves the old file as it was.
  std::filesystem::rename(tmp, path);
}

}  // namespace art
