// The five pictures. Backgrounds use only each picture's own palette ranges (and
// the ranges its screen animates); sprites and fonts keep to the base colours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/standin_art/art.h"

namespace art {

namespace {

constexpr int W = 640, H = 480;
constexpr double PI = 3.14159265358979323846;

Rgb lerp(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (double(y) - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

void own_ramp(Palette& p, int first, int n, Rgb a, Rgb b) {
  for (int i = 0; i < n; ++i) p[first + i] = lerp(a, b, n == 1 ? 1.0 : double(i) / (n - 1));
}

// Text with a fill chosen per pixel, a dark rim and a drop shadow.
void caption(Image& im, Face* face, int cx, int baseline, const std::string& text,
             const std::function<int(int x, int y)>& fill, int rim, int shadow) {
  Image mask = make_image(W, H);
  int w = text_width(face, text);
  draw_text(mask, face, cx - w / 2, baseline, text, 1);
  auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && get(mask, x, y); };
  Image out = im;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (on(x, y)) {
        out.px[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(fill(x, y));
        continue;
      }
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = on(x + dx, y + dy);
      if (near)
        out.px[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(rim);
      else if (shadow && (on(x - 3, y - 3) || on(x - 2, y - 2)))
        out.px[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(shadow);
    }
  im = out;
}

// A bevelled brick drawn into a picture with base colours.
void picture_brick(Image& im, int x, int y, int ramp) {
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 30; ++i) {
      int s = 5 - j / 5;
      if (j == 0 || i == 0) s = 7;
      if (j == 14 || i == 29) s = 1;
      put(im, x + i, y + j, ramp + s);
    }
}

// ---- play backdrop ----------------------------------------------------------

Palette backdrop_palette() {
  Palette p = base_palette();
  own_ramp(p, OWN_A, 24, {6, 8, 30}, {26, 14, 52});          // field, top to bottom
  own_ramp(p, OWN_A + 24, 24, {10, 13, 40}, {32, 19, 62});   // lattice lines, faint behind text
  own_ramp(p, OWN_B, 10, {60, 6, 20}, {250, 70, 90});        // floor glow
  own_ramp(p, OWN_C, 8, {10, 12, 26}, {34, 40, 70});         // score panel
  own_ramp(p, OWN_C + 8, 8, {40, 44, 60}, {200, 210, 230});  // wall metal
  const Rgb lights[8] = {{255, 255, 255}, {120, 230, 255}, {40, 150, 230}, {20, 60, 120},
                         {12, 30, 70},    {12, 30, 70},    {20, 60, 120},  {40, 150, 230}};
  for (int i = 0; i < 8; ++i) p[PLAY_CYCLE + i] = lights[i];
  for (int i = 0; i < 16; ++i) p[SHIMMER + i] = lerp({20, 10, 40}, {60, 30, 110}, i / 15.0);
  for (int i = 0; i < 8; ++i) p[DOT_CYCLE + i] = lerp({20, 20, 40}, {90, 90, 160}, i / 7.0);
  p[CREDITS_CYCLE] = {200, 160, 40};
  return p;
}

void draw_wall(Image& im, int x0) {
  for (int y = 0; y < H; ++y)
    for (int i = 0; i < 20; ++i) {
      double t = 1.0 - std::abs((i + 0.5) / 20.0 - 0.38) * 1.9;
      int v = OWN_C + 8 + std::clamp(static_cast<int>(t * 8), 0, 7);
      put(im, x0 + i, y, v);
    }
  for (int y = 0; y < H; ++y) {  // the slot of running lights
    for (int i = 8; i < 12; ++i) put(im, x0 + i, y, OWN_C + 9);
    if (y % 6 != 5) {
      put(im, x0 + 9, y, PLAY_CYCLE + (y / 6) % 8);
      put(im, x0 + 10, y, PLAY_CYCLE + (y / 6) % 8);
    }
  }
  for (int y = 20; y < H; y += 60) {  // bolts
    disc(im, x0 + 4, y, 2.0, OWN_C + 15);
    disc(im, x0 + 15, y, 2.0, OWN_C + 15);
    put(im, x0 + 4, y + 1, OWN_C + 10);
    put(im, x0 + 15, y + 1, OWN_C + 10);
  }
}

Image backdrop() {
  Image im = make_image(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 20; x < 620; ++x) {
      int g = y * 24 / H;
      // A slanted lattice, faint, a little brighter toward the bottom.
      bool lattice = ((x + y) % 48 == 0) || ((x - y + 960) % 48 == 0);
      put(im, x, y, lattice ? OWN_A + 24 + g : OWN_A + g);
    }
  // Score panel under the top edge.
  for (int y = 0; y < 36; ++y)
    for (int x = 20; x < 620; ++x) put(im, x, y, OWN_C + std::clamp(7 - y / 5, 0, 7));
  hline(im, 20, 619, 36, OWN_C + 13);
  hline(im, 20, 619, 37, OWN_C + 9);
  // Glow along the floor where lost balls fall.
  for (int y = 470; y < H; ++y) hline(im, 20, 619, y, OWN_B + (y - 470));
  draw_wall(im, 0);
  draw_wall(im, 620);
  return im;
}

// ---- lightning bolt -----------------------------------------------------------

Image thunder() {
  Image im = make_image(W, H);
  Rng rng{2024};
  // A jagged main channel from the top edge to the strike point at the bottom
  // centre of the 160-pixel strip, with a few forks.
  auto bolt = [&](double x, double y, double x_end, double y_end, int width, int depth) {
    auto self = [&](auto&& me, double xa, double ya, double xb, double yb, int wd, int d) -> void {
      int steps = static_cast<int>(std::abs(yb - ya) / 8) + 1;
      double px = xa, py = ya;
      for (int s = 1; s <= steps; ++s) {
        double t = double(s) / steps;
        double nx = xa + (xb - xa) * t + (s == steps ? 0 : (rng.unit() - 0.5) * 26);
        double ny = ya + (yb - ya) * t;
        nx = std::clamp(nx, 8.0, 151.0);
        for (int g = wd + 3; g >= 0; --g) {
          int c = g > wd + 1 ? SPARK_PADDLE + 1 : (g > wd ? SPARK_PADDLE + 4 : (g > 0 ? ICE + 6 : GREY + 14));
          for (int ox = -g; ox <= g; ++ox) line(im, int(px) + ox, int(py), int(nx) + ox, int(ny), c);
        }
        if (d > 0 && rng.below(9) == 0) {
          double fx = nx + (rng.unit() - 0.5) * 90;
          me(me, nx, ny, std::clamp(fx, 10.0, 150.0), ny + 40 + rng.unit() * 60, std::max(0, wd - 1), d - 1);
        }
        px = nx;
        py = ny;
      }
    };
    self(self, x, y, x_end, y_end, width, depth);
  };
  bolt(80, 0, 80, 478, 1, 2);
  // Flash at the strike point.
  disc(im, 80, 474, 6, ICE + 6);
  disc(im, 80, 475, 3, GREY + 14);
  return im;
}

// ---- title picture -------------------------------------------------------------

Palette opening_palette() {
  Palette p = base_palette();
  own_ramp(p, OWN_A, 24, {2, 2, 14}, {40, 8, 60});             // sky
  own_ramp(p, OWN_A + 24, 12, {40, 8, 60}, {10, 4, 24});       // floor
  own_ramp(p, OWN_A + 36, 12, {80, 20, 120}, {255, 90, 220});  // grid lines
  own_ramp(p, OWN_B, 10, {255, 220, 90}, {240, 60, 120});      // sun, top to bottom
  own_ramp(p, OWN_C, 8, {4, 4, 16}, {22, 20, 52});             // logo plate
  own_ramp(p, OWN_C + 8, 8, {8, 6, 20}, {30, 24, 60});         // text bands
  for (int i = 0; i < 16; ++i) {                               // the sheen that runs round the logo plate
    double c = std::cos(2 * PI * i / 16.0);
    double b = 0.28 + 0.72 * std::pow(std::max(0.0, c), 6);
    p[SHIMMER + i] = lerp({60, 40, 10}, {255, 250, 210}, b);
  }
  for (int i = 0; i < 8; ++i) {  // the title dots' pulse
    double b = 0.5 + 0.5 * std::cos(2 * PI * i / 8.0);
    p[DOT_CYCLE + i] = lerp({30, 60, 140}, {170, 240, 255}, b);
  }
  p[CREDITS_CYCLE] = {200, 160, 40};
  for (int i = 0; i < 8; ++i) p[PLAY_CYCLE + i] = lerp({20, 20, 40}, {80, 80, 140}, i / 7.0);
  return p;
}

Image opening() {
  Image im = make_image(W, H);
  const int horizon = 330;
  for (int y = 0; y < horizon; ++y) hline(im, 0, W - 1, y, OWN_A + y * 24 / horizon);
  // Sun, cut by widening stripes toward the horizon.
  for (int y = 262; y < horizon; ++y) {
    double dy = horizon - y;
    double half = std::sqrt(std::max(0.0, 72.0 * 72.0 - dy * dy));
    int k = y - 262;
    bool gap = k > 24 && (k % 10) < (k - 24) / 6;
    if (!gap) hline(im, 320 - int(half), 320 + int(half), y, OWN_B + std::min(9, k * 10 / 68));
  }
  // Floor with a perspective grid.
  for (int y = horizon; y < 446; ++y) {
    hline(im, 0, W - 1, y, OWN_A + 24 + std::min(11, (y - horizon) * 12 / 116));
  }
  for (int k = 0; k < 12; ++k) {
    int y = horizon + static_cast<int>(2 + 1.2 * k * k);
    if (y < 446) hline(im, 0, W - 1, y, OWN_A + 36 + std::min(11, k));
  }
  for (int k = -14; k <= 14; ++k) {
    double xb = 320 + k * 60.0;
    for (int y = horizon; y < 446; ++y) {
      double t = double(y - horizon) / (446 - horizon);
      put(im, static_cast<int>(320 + (xb - 320) * t), y, OWN_A + 36 + std::min(11, static_cast<int>(t * 12)));
    }
  }
  hline(im, 0, W - 1, horizon, OWN_A + 47);
  // Band for the small lines at the bottom and the top; its chrome edge stays above
  // the first line's tallest letters.
  for (int y = 444; y < H; ++y) hline(im, 0, W - 1, y, OWN_C + 8 + std::clamp((y - 446) / 5, 0, 7));
  hline(im, 0, W - 1, 443, CHROME + 2);
  for (int y = 0; y < 14; ++y) hline(im, 0, W - 1, y, OWN_C + 8 + y / 2);
  // The logo plate under the dot field. The dots are redrawn over the whole plate
  // {112, 37, 530, 115} twenty times a second, so its inside is plain shading and
  // the running sheen frames it from outside.
  for (int y = 33; y < 119; ++y)
    for (int x = 108; x < 534; ++x) {
      const bool inside = x >= 112 && x < 530 && y >= 37 && y < 115;
      put(im, x, y, inside ? OWN_C + std::clamp(1 + (y - 37) / 13, 0, 7) : SHIMMER + ((x + y) / 4) % 16);
    }
  // Stray bricks tumbling in the sky beside the sun, below the two large lines of
  // text (baselines 210 and 250) and clear of the board-editor hint.
  const int bricks[][3] = {{40, 286, RED},     {92, 272, GOLD},    {150, 300, CYAN}, {470, 296, GREEN},
                           {528, 270, VIOLET}, {580, 292, ORANGE}, {36, 150, BLUE}};
  for (const auto& b : bricks) picture_brick(im, b[0], b[1], b[2]);
  // A ball and its trail rising from the floor.
  for (int i = 0; i < 12; ++i)
    disc(im, 120 + i * 9, 420 - i * 10, 1.0 + i * 0.25, SPARK_PADDLE + std::min(7, i / 2));
  disc(im, 232, 298, 6, STEEL + 5);
  disc(im, 230, 296, 3, GREY + 14);
  return im;
}

// ---- high scores ---------------------------------------------------------------

Palette hallfame_palette() {
  Palette p = base_palette();
  own_ramp(p, OWN_A, 24, {20, 4, 16}, {6, 4, 26});             // background
  own_ramp(p, OWN_A + 24, 2, {26, 14, 42}, {16, 10, 34});      // table bands
  own_ramp(p, OWN_A + 26, 12, {90, 50, 10}, {255, 240, 160});  // caption gold
  own_ramp(p, OWN_B, 10, {40, 20, 0}, {200, 150, 60});
  own_ramp(p, OWN_C, 16, {30, 20, 50}, {200, 180, 255});
  const Rgb rainbow[8] = {{255, 60, 60},  {255, 170, 40}, {255, 250, 80}, {80, 240, 90},
                          {60, 220, 255}, {70, 110, 255}, {190, 80, 255}, {255, 80, 200}};
  for (int i = 0; i < 8; ++i) p[DOT_CYCLE + i] = rainbow[i];
  for (int i = 0; i < 16; ++i) p[SHIMMER + i] = lerp({30, 20, 10}, {120, 100, 40}, i / 15.0);
  p[CREDITS_CYCLE] = {200, 160, 40};
  for (int i = 0; i < 8; ++i) p[PLAY_CYCLE + i] = lerp({20, 20, 40}, {80, 80, 140}, i / 7.0);
  return p;
}

void trophy(Image& im, int cx, int top) {
  for (int y = 0; y < 30; ++y) {  // cup
    double half = 16 - y * y / 60.0;
    for (int x = -int(half); x <= int(half); ++x)
      put(im, cx + x, top + y, OWN_A + 26 + std::clamp(11 - (x + 16) / 3, 2, 11));
  }
  for (int y = 0; y < 14; ++y) {  // handles
    put(im, cx - 18 - (y < 7 ? y / 3 : (13 - y) / 3), top + 3 + y, OWN_A + 30);
    put(im, cx + 18 + (y < 7 ? y / 3 : (13 - y) / 3), top + 3 + y, OWN_A + 30);
  }
  fill_rect(im, cx - 3, top + 30, cx + 4, top + 38, OWN_A + 31);
  fill_rect(im, cx - 12, top + 38, cx + 13, top + 44, OWN_A + 29);
  hline(im, cx - 12, cx + 12, top + 38, OWN_A + 36);
}

Image hallfame(bool tr) {
  Image im = make_image(W, H);
  for (int y = 0; y < H; ++y) hline(im, 0, W - 1, y, OWN_A + y * 24 / H);
  for (int i = 0; i < 15; ++i) fill_rect(im, 4, 156 + 20 * i, 637, 176 + 20 * i, OWN_A + 24 + (i % 2));
  Face* big = open_face(dejavu("DejaVuSerif-Bold.ttf"), 46);
  Face* small = open_face(dejavu("DejaVuSans-Bold.ttf"), 13);
  auto gold = [](int, int y) { return OWN_A + 26 + std::clamp(11 - (y - 40) * 11 / 50, 0, 11); };
  caption(im, big, 320, 88, tr ? "ŞEREF KÜRSÜSÜ" : "HALL OF FAME", gold, GREY + 1, OWN_B + 0);
  caption(
      im, small, 320, 124, tr ? "EN İYİ ON BEŞ OYUNCU" : "THE FIFTEEN FINEST PLAYERS",
      [](int, int) { return OWN_C + 13; }, OWN_C + 1, 0);
  draw_text(im, small, 10, 150, tr ? "İSİM" : "NAME", OWN_C + 10);
  std::string score = tr ? "PUAN" : "SCORE";
  draw_text(im, small, 630 - text_width(small, score), 150, score, OWN_C + 10);
  hline(im, 4, 636, 154, OWN_A + 33);
  trophy(im, 50, 40);
  trophy(im, 590, 40);
  close_face(big);
  close_face(small);
  return im;
}

// ---- credits picture -----------------------------------------------------------

Palette lobby_palette() {
  Palette p = base_palette();
  own_ramp(p, OWN_A, 24, {2, 2, 10}, {24, 8, 40});            // night sky
  own_ramp(p, OWN_A + 24, 12, {50, 10, 20}, {230, 90, 60});   // ribbon one
  own_ramp(p, OWN_A + 36, 12, {10, 30, 60}, {60, 160, 230});  // ribbon two
  own_ramp(p, OWN_B, 10, {60, 60, 90}, {255, 255, 255});      // stars
  own_ramp(p, OWN_C, 8, {20, 10, 0}, {255, 230, 150});        // caption rim light
  own_ramp(p, OWN_C + 8, 8, {6, 4, 28}, {60, 44, 130});       // the scroll text's ribbon
  for (int i = 0; i < 16; ++i) p[SHIMMER + i] = {0, 0, 0};    // the screen lights the bars itself
  p[CREDITS_CYCLE] = {255, 200, 60};
  for (int i = 0; i < 8; ++i) p[DOT_CYCLE + i] = lerp({20, 20, 40}, {80, 80, 140}, i / 7.0);
  for (int i = 0; i < 8; ++i) p[PLAY_CYCLE + i] = lerp({20, 20, 40}, {80, 80, 140}, i / 7.0);
  return p;
}

void ribbon(Image& im, int top, int ramp_first, Face* face, const std::string& text) {
  for (int y = 0; y < 18; ++y) {
    double t = 1.0 - std::abs((y + 0.5) / 18.0 - 0.35) * 1.6;
    hline(im, 0, W - 1, top + y, ramp_first + std::clamp(static_cast<int>(t * 12), 0, 11));
  }
  hline(im, 0, W - 1, top, ramp_first + 11);
  hline(im, 0, W - 1, top + 17, ramp_first);
  int w = text_width(face, text);
  draw_text(im, face, (W - w) / 2 + 1, top + 14, text, ramp_first);
  draw_text(im, face, (W - w) / 2, top + 13, text, OWN_B + 9);
}

// The band {36, 440, 640, 475} behind the scroll text. The screen moves it four
// pixels left each frame and shows it along a wave over the lower screen, so it
// only changes from row to row: a dark cloth, darkest where the letters sit,
// shading evenly to lighter seams.
void scroll_ribbon(Image& im) {
  for (int y = 440; y < 475; ++y) {
    const int from_middle = std::abs(y - 457);
    hline(im, 0, W - 1, y, OWN_C + 8 + std::clamp((from_middle - 3) / 2, 0, 7));
  }
}

Image lobby(bool tr) {
  Image im = make_image(W, H);
  for (int y = 19; y < 169; ++y) hline(im, 0, W - 1, y, OWN_A + (y - 19) * 24 / 150);
  Rng rng{31337};
  for (int i = 0; i < 90; ++i) {  // stars: colour, row, column in turn, not as one call's arguments
    int colour = OWN_B + rng.below(10);
    int y = 19 + rng.below(136);
    int x = rng.below(W);
    put(im, x, y, colour);
  }
  Face* big = open_face(dejavu("DejaVuSerif-Bold.ttf"), tr ? 48 : 58);
  caption(
      im, big, 320, 104, tr ? "EMEĞİ GEÇENLER" : "CREDITS", [](int, int) { return CREDITS_CYCLE; }, OWN_C + 2,
      OWN_A + 2);
  close_face(big);
  Face* small = open_face(dejavu("DejaVuSans-Bold.ttf"), 13);
  ribbon(im, 335, OWN_A + 24, small,
         tr ? "KORVAN  \xE2\x80\xA2  TUĞLA KIRMA OYUNU" : "KORVAN  \xE2\x80\xA2  A GAME OF BRICKS AND BALLS");
  ribbon(im, 362, OWN_A + 36, small, tr ? "OYNADIĞINIZ İÇİN TEŞEKKÜRLER" : "THANK YOU FOR PLAYING");
  close_face(small);
  scroll_ribbon(im);
  return im;
}

}  // namespace

std::vector<NamedFile> make_pictures(bool turkish) {
  std::vector<NamedFile> out;
  if (!turkish) {
    out.push_back({"BACKDROP.PCX", encode_pcx(backdrop(), backdrop_palette())});
    // The bolt is shown on the play screen's palette, so it carries that one.
    out.push_back({"THUNDER.PCX", encode_pcx(thunder(), backdrop_palette())});
    out.push_back({"OPENING.PCX", encode_pcx(opening(), opening_palette())});
  }
  out.push_back({"HALLFAME.PCX", encode_pcx(hallfame(turkish), hallfame_palette())});
  out.push_back({"LOBBY.PCX", encode_pcx(lobby(turkish), lobby_palette())});
  return out;
}

}  // namespace art
