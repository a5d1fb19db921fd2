// Shared pieces of the stand-in art generator: 8-bit images, the palette plan,
// drawing helpers, FreeType rasterising and the PCX / SBK writers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace art {

// ---- palette plan -------------------------------------------------------------
// Every picture carries the same base colours; sprites and fonts use nothing else,
// so a bank looks the same on every screen that loads it. The remaining entries
// belong to each picture or are animated by the screens.

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

// Base ramps, eight shades each, dark (0) to light (7).
inline constexpr int GREY = 1;           // 1..15: fifteen greys, 15 is white
inline constexpr int SPARK_DEBRIS = 16;  // 16..23 brightening sparks (items, lightning)
inline constexpr int RED = 24;
inline constexpr int ORANGE = 32;
inline constexpr int GOLD = 40;
inline constexpr int SHIMMER = 48;  // 48..63 animated: title sheen, credits bars
inline constexpr int GREEN = 64;
inline constexpr int CYAN = 72;
inline constexpr int BLUE = 80;
inline constexpr int VIOLET = 88;      // 88..94, seven shades
inline constexpr int SPARK_FIRE = 95;  // 95..102
inline constexpr int PINK = 103;
inline constexpr int BRONZE = 111;
inline constexpr int SPARK_GLASS = 119;  // 119..126
inline constexpr int WHITE = 127;
inline constexpr int OWN_A = 128;          // 128..175 picture's own colours
inline constexpr int SPARK_PADDLE = 176;   // 176..183
inline constexpr int CHROME = 184;         // 184..188
inline constexpr int CREDITS_CYCLE = 189;  // cycled by the credits screen
inline constexpr int OWN_B = 190;          // 190..199
inline constexpr int DOT_CYCLE = 200;      // 200..207 title dots, high-score frame
inline constexpr int OWN_C = 208;          // 208..223
inline constexpr int PLAY_CYCLE = 224;     // 224..231 rotated during play
inline constexpr int LIME = 232;
inline constexpr int ICE = 240;
inline constexpr int STEEL = 248;

// True for indices a sprite or font pixel may use.
bool is_base_index(int index);
Palette base_palette();

// ---- images ---------------------------------------------------------------------
struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // row-major, top row first
};

Image make_image(int w, int h, uint8_t fill = 0);
inline uint8_t get(const Image& im, int x, int y) { return im.px[static_cast<size_t>(y) * im.w + x]; }
void put(Image& im, int x, int y, int c);                          // clipped
void fill_rect(Image& im, int x0, int y0, int x1, int y1, int c);  // exclusive ends, clipped
void frame_rect(Image& im, int x0, int y0, int x1, int y1, int c);
void hline(Image& im, int x0, int x1, int y, int c);
void vline(Image& im, int x, int y0, int y1, int c);
void line(Image& im, int x0, int y0, int x1, int y1, int c);
void disc(Image& im, double cx, double cy, double r, int c);
void blit_keyed(Image& dst, const Image& src, int x, int y);
// Ramp colour for a shade 0..1 over an 8-shade ramp (or GREY over 15).
int shade(int ramp, double t);

// ---- text -----------------------------------------------------------------------
// A rasterised glyph: coverage 0..255, top row first.
struct Coverage {
  int w = 0, h = 0;
  int left = 0;     // pen to bitmap left
  int top = 0;      // baseline to bitmap top (positive up)
  int advance = 0;  // whole pixels
  std::vector<uint8_t> a;
};

struct Face;  // FreeType face wrapper
Face* open_face(const char* file, int pixel_size);
void close_face(Face* face);
Coverage render_glyph(Face* face, uint32_t code_point);
int face_ascender(Face* face);

// Draws UTF-8 text with one colour where coverage passes half; returns the advance.
int draw_text(Image& im, Face* face, int x, int baseline, std::string_view utf8, int colour);
int text_width(Face* face, std::string_view utf8);
std::vector<uint32_t> decode_utf8(std::string_view s);

// ---- files ----------------------------------------------------------------------
struct Frame {
  Image image;
  uint8_t code = 0;
  int32_t y_offset = 0;
};

std::vector<uint8_t> encode_pcx(const Image& im, const Palette& pal);
std::vector<uint8_t> encode_sbk(const std::vector<Frame>& frames);
void write_file_atomic(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Deterministic generator of our own (xorshift), so every run gives the same art.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// ---- the content ----------------------------------------------------------------
struct NamedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Pictures and banks; `turkish` selects the translated captions and glyph sets.
std::vector<NamedFile> make_pictures(bool turkish);
std::vector<NamedFile> make_fonts(bool turkish);
std::vector<uint8_t> make_minilet(bool turkish);  // the hand-drawn small font
NamedFile make_pieces();
NamedFile make_lobby_bank();

const char* dejavu(const char* file);  // full path of a DejaVu font file

}  // namespace art
