// PIECES2.SBK: every sprite the play screens draw (balls, bricks, flashes,
// capsules, paddles, explosions).
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "tools/standin_art/art.h"

namespace art {

namespace {

// Draws the sprites as palette-indexed images and packs them into one bank of 166 numbered frames.
// Small painters build on shared shapes: most bricks start from bevel_brick, balls from sphere,
// the three paddle kinds from paddle_body, and both explosions turn a noise field into heat and
// then into fire colours. A colour is a ramp's first index plus a step, and 0 stands for an empty
// pixel. Random detail comes from fixed seeds, so adding, removing or reordering a draw changes
// the sprite that uses it. make_pieces runs the painters and ties each result to its frame number.
constexpr int BRICK_W = 30, BRICK_H = 15;
constexpr int PADDLE_UNIT = 64;  // width of frame 68, one paddle size step
constexpr int PADDLE_H = 14;     // plain paddle; the holding and laser lifts build on it
constexpr int HOLD_H = 20;       // lift 6 above the plain paddle top
constexpr int LASER_H = 29;      // lift 15, as the laser paddle is drawn
constexpr int GLUE_H = 14;
// Gun barrels sit this fraction of the paddle width either side of its centre.
constexpr double GUN_FRACTION = 0.35;

// Smooth value noise in 0..1, deterministic from the seed.
struct Noise {
  // The lattice holds n by n random values in row order. It is declared before n, so it has to be
  // sized in the constructor body, where n already has its value.
  std::vector<double> grid;
  int n = 16;
  explicit Noise(uint32_t seed) {
    Rng rng{seed};
    grid.resize(static_cast<size_t>(n) * n);
    for (double& v : grid) v = rng.unit();
  }
  double at(double x, double y) const {
    auto g = [&](int i, int j) {
      // Wraps the lattice in both directions. The second modulo is for negative coordinates, which
      // big_explosion produces: -1 % 16 is -1 in C++, and adding 16 before taking the modulo again
      // gives 15.
      return grid[static_cast<size_t>(((j % n) + n) % n) * n + ((i % n) + n) % n];
    };
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    // Smoothstep weights: the slope is zero at both ends of a cell, so neighbouring cells join
    // without a visible crease. Plain linear weights would show the lattice.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * fx;
    double b = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }
  // Sums three layers of finer and finer detail. The weights 0.6, 0.3 and 0.1 add up to 1, so the
  // result keeps the range of at().
  double fractal(double x, double y) const {
    return 0.6 * at(x, y) + 0.3 * at(x * 2.1, y * 2.1) + 0.1 * at(x * 4.3, y * 4.3);
  }
};

// A bevelled block: light top/left rim, dark bottom/right rim, a shaded face and a
// black mortar line at the right and bottom so neighbours stay apart.
Image bevel_brick(int ramp, int face_hi = 5, int face_lo = 3) {
  Image im = make_image(BRICK_W, BRICK_H, 0);
  // Number of shades this brick uses from the ramp. It must not exceed the ramp's length, or idx
  // would run into the colours of the next ramp.
  int n = ramp == GREY ? 15 : (ramp == CHROME ? 5 : (ramp == VIOLET ? 7 : 8));
  // Maps the common shade scale 0..7 onto the ramp's n shades. For CHROME with n = 5, shade 7
  // becomes 7 * 4 / 7 = 4 and shade 4 becomes 16 / 7 = 2.
  auto idx = [&](int s) { return ramp + std::clamp(s * (n - 1) / 7, 0, n - 1); };
  // Both loops stop one pixel short, which leaves the last row and column at 0 as the mortar line.
  for (int y = 0; y < BRICK_H - 1; ++y)
    for (int x = 0; x < BRICK_W - 1; ++x) {
      // Steps the face from face_hi at the top down to face_lo. With 5 and 3, rows 2 to 4 get 5,
      // rows 5 to 9 get 4 and rows 10 and 11 get 3. The rim tests below override this, light edges
      // first, so the corners shared with a dark edge stay light.
      int s = face_hi - (y * (face_hi - face_lo + 1)) / (BRICK_H - 1);
      if (y == 0 || x == 0)
        s = 7;
      else if (y == 1 || x == 1)
        s = 6;
      else if (y == BRICK_H - 2 || x == BRICK_W - 2)
        s = 1;
      else if (y == BRICK_H - 3 || x == BRICK_W - 3)
        s = 2;
      put(im, x, y, idx(s));
    }
  // Glint in the upper left of the face.
  put(im, 3, 3, idx(7));
  put(im, 4, 3, idx(7));
  put(im, 3, 4, idx(6));
  return im;
}

void rivet(Image& im, int x, int y) {
  put(im, x, y, STEEL + 7);
  put(im, x + 1, y, STEEL + 5);
  put(im, x, y + 1, STEEL + 4);
  put(im, x + 1, y + 1, STEEL + 1);
}

// Draws a random walk of len pixels. The generator is passed by reference, so a second crack
// carries on with new numbers instead of repeating the first.
void crack(Image& im, Rng& rng, int x, int y, int len, int colour) {
  for (int i = 0; i < len; ++i) {
    put(im, x, y, colour);
    // Even steps move x by -1 to 1 and odd steps by 0 to 2, so the crack drifts to the right on
    // average.
    x += rng.below(3) - 1 + (i % 2);
    y += rng.below(3) - 1;
    // Holds the walk to columns 3..25 and rows 3..10, so the crack never cuts the bevelled rim.
    x = std::clamp(x, 3, BRICK_W - 5);
    y = std::clamp(y, 3, BRICK_H - 5);
  }
}

Image steel_plate() {
  Image im = bevel_brick(STEEL, 5, 3);
  for (int x = 4; x < BRICK_W - 4; ++x)  // brushed lines
    for (int y = 4; y < BRICK_H - 4; y += 3) put(im, x, y, ((x + y) % 5 == 0) ? STEEL + 6 : STEEL + 4);
  // The rivets come after the brushed lines, because the line in row 4 would otherwise run through
  // the upper pair.
  rivet(im, 3, 3);
  rivet(im, BRICK_W - 6, 3);
  rivet(im, 3, BRICK_H - 6);
  rivet(im, BRICK_W - 6, BRICK_H - 6);
  return im;
}

// Shows the hits left as blue studs and the hits taken as cracks. With hits_left 3 there are studs
// at x 9, 15 and 21 and no crack; with 1 there is a single stud and two cracks.
Image reinforced(int hits_left, uint32_t seed) {
  Image im = bevel_brick(CHROME, 6, 4);
  frame_rect(im, 3, 3, BRICK_W - 4, BRICK_H - 4, CHROME + 1);
  for (int i = 0; i < hits_left; ++i) disc(im, 9.0 + 6.0 * i, 7.0, 1.6, BLUE + 6);
  Rng rng{seed};
  for (int c = 0; c < 3 - hits_left; ++c) {
    // Draws in named steps: the order of a call's arguments is up to the compiler.
    int y = 3 + rng.below(8);
    int x = 5 + rng.below(20);
    crack(im, rng, x, y, 9, GREY + 2);
  }
  return im;
}

Image glass_brick() {
  Image im = bevel_brick(SPARK_GLASS, 4, 2);
  for (int i = 0; i < 10; ++i) {  // diagonal sheen
    // Two parallel diagonals six pixels apart, rising from row 11 to row 2: one from x 6 to 15,
    // the other from x 12 to 21.
    put(im, 6 + i, 11 - i, SPARK_GLASS + 7);
    put(im, 12 + i, 11 - i, SPARK_GLASS + 6);
  }
  Rng rng{77};
  crack(im, rng, 21, 4, 10, SPARK_GLASS + 7);
  return im;
}

Image explosive_brick() {
  Image im = make_image(BRICK_W, BRICK_H, 0);
  for (int y = 0; y < BRICK_H - 1; ++y)
    for (int x = 0; x < BRICK_W - 1; ++x) {
      // Diagonal stripes three pixels wide: x + y of 0..2 is gold, 3..5 is dark, and so on.
      bool stripe = ((x + y) / 3) % 2 == 0;
      put(im, x, y, stripe ? GOLD + 5 : GREY + 2);
    }
  fill_rect(im, 5, 2, BRICK_W - 6, BRICK_H - 3, RED + 3);
  frame_rect(im, 5, 2, BRICK_W - 6, BRICK_H - 3, RED + 1);
  disc(im, 14.5, 7.5, 3.6, GREY + 2);  // the bomb
  put(im, 13, 6, GREY + 9);
  line(im, 16, 4, 18, 2, GOLD + 6);
  put(im, 19, 2, GREY + 14);
  // The light top and left edges go on last, since the stripes reach the border and would break
  // them up.
  hline(im, 0, BRICK_W - 2, 0, GOLD + 7);
  vline(im, 0, 0, BRICK_H - 2, GOLD + 7);
  return im;
}

Image rusty_plate() {
  Image im = bevel_brick(BRONZE, 4, 2);
  Rng rng{4242};
  for (int i = 0; i < 26; ++i) {
    // Colour, row and column are drawn in separate statements, so their order is fixed and the
    // rust pattern comes out the same with any compiler.
    int colour = rng.below(2) ? ORANGE + 2 : BRONZE + 1;
    int y = 3 + rng.below(9);
    int x = 3 + rng.below(24);
    put(im, x, y, colour);
  }
  rivet(im, 3, 3);
  rivet(im, BRICK_W - 6, BRICK_H - 6);
  return im;
}

Image coated_plate() {
  // Starts from the finished steel plate, so changes to steel_plate show here too. The three green
  // rims cover its bevel but leave the rivets, which begin at pixel 3, in view.
  Image im = steel_plate();
  frame_rect(im, 0, 0, BRICK_W - 1, BRICK_H - 1, LIME + 7);
  frame_rect(im, 1, 1, BRICK_W - 2, BRICK_H - 2, LIME + 5);
  frame_rect(im, 2, 2, BRICK_W - 3, BRICK_H - 3, LIME + 3);
  return im;
}

Image gem_brick() {
  Image im = bevel_brick(VIOLET, 2, 1);
  for (int y = 2; y < 13; ++y)
    for (int x = 5; x < 25; ++x) {
      // Distances scaled so that dx + dy <= 1 is a diamond 9.5 pixels to each side and 5.5 up and
      // down. Its four quarters are facets: upper left and lower right are brightest, the other
      // two darker.
      double dx = std::abs(x - 14.5) / 9.5, dy = std::abs(y - 7.0) / 5.5;
      if (dx + dy <= 1.0) put(im, x, y, (x < 14.5) == (y < 7) ? PINK + 7 : (x < 14.5 ? PINK + 4 : PINK + 5));
    }
  put(im, 11, 5, GREY + 14);
  return im;
}

Image frost_brick() {
  Image im = bevel_brick(ICE, 6, 4);
  for (int k = -4; k <= 4; ++k) {  // a snow crystal
    put(im, 14 + k, 7, GREY + 14);
    // k / 2 truncates towards zero, so the upright arm covers only rows 5 to 9 while the level one
    // spans columns 10 to 18. This keeps the crystal inside the low brick.
    put(im, 14, 7 + k / 2, GREY + 14);
    put(im, 14 + k, 7 + k / 2, ICE + 7);
    put(im, 14 + k, 7 - k / 2, ICE + 7);
  }
  return im;
}

Image gold_bar() {
  Image im = bevel_brick(GOLD, 6, 4);
  const char* star[] = {"..#..", ".###.", "#####", ".###.", ".#.#."};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (star[y][x] == '#') put(im, 12 + x, 5 + y, GOLD + 1);
  return im;
}

Image outline_flash() {
  Image im = make_image(BRICK_W, BRICK_H, 0);
  frame_rect(im, 0, 0, BRICK_W - 1, BRICK_H - 1, GREY + 14);
  for (int x = 2; x < BRICK_W - 3; x += 2) {
    put(im, x, 1, SPARK_GLASS + 6);
    put(im, x, BRICK_H - 3, SPARK_GLASS + 6);
  }
  for (int y = 2; y < BRICK_H - 3; y += 2) {
    put(im, 1, y, SPARK_GLASS + 6);
    put(im, BRICK_W - 3, y, SPARK_GLASS + 6);
  }
  return im;
}

Image burst(int stage) {
  Image im = make_image(BRICK_W, BRICK_H, 0);
  // Each stage has its own seed, so changing one stage's draws leaves the other's pattern alone.
  Rng rng{static_cast<uint32_t>(900 + stage)};
  if (stage == 0) {
    for (int y = 0; y < BRICK_H; ++y)
      for (int x = 0; x < BRICK_W; ++x) {
        double d = std::hypot((x - 14.5) / 15.0, (y - 7.0) / 7.5);
        // The random part moves the edge of the ellipse between 0.75 and 1.0 for each pixel, which
        // makes it ragged. The white core ends at 0.45, well inside that edge.
        if (d < 0.75 + 0.25 * rng.unit()) put(im, x, y, d < 0.45 ? GREY + 14 : GOLD + 7);
      }
  } else {
    for (int i = 0; i < 22; ++i) {
      // Declarators are evaluated from left to right, so x is drawn before y. The reduced ranges
      // leave room for the extra pixels at x + 1 and y + 1.
      int x = rng.below(BRICK_W - 2), y = rng.below(BRICK_H - 2);
      int c = i % 3 == 0 ? GREY + 14 : (i % 3 == 1 ? GOLD + 6 : GREY + 10);
      put(im, x, y, c);
      put(im, x + 1, y, c);
      if (i % 2) put(im, x, y + 1, c);
    }
  }
  return im;
}

// Heat 0..1 to fire colours; below the smoke threshold nothing (or black when opaque).
int fire_colour(double heat, bool smoke) {
  // The tests run from hottest to coolest and the first match wins, so they must stay in falling
  // order. Heat 0.7 gives GOLD + 5; heat 0.10 gives GREY + 2 with smoke and 0 without.
  if (heat > 0.86) return GREY + 14;
  if (heat > 0.74) return GOLD + 7;
  if (heat > 0.62) return GOLD + 5;
  if (heat > 0.50) return ORANGE + 5;
  if (heat > 0.38) return ORANGE + 3;
  if (heat > 0.28) return RED + 4;
  if (heat > 0.20) return RED + 2;
  if (smoke && heat > 0.12) return GREY + 4;
  if (smoke && heat > 0.07) return GREY + 2;
  return 0;
}

Image cell_blast(int step, const Noise& noise) {
  Image im = make_image(BRICK_W, BRICK_H, 0);
  double t = step / 6.0;
  // Full power for steps 0 and 1, then a fall of 0.22 a step: 0.71 at step 2 and -0.17 at step 6,
  // where only strong noise still leaves a mark.
  double power = step < 2 ? 1.0 : 1.15 - 0.22 * step;
  for (int y = 0; y < BRICK_H; ++y)
    for (int x = 0; x < BRICK_W; ++x) {
      double d = std::hypot((x - 14.5) / 15.0, (y - 7.0) / 7.5);
      // The step shifts the sampling point through one shared noise field, so the texture drifts
      // from frame to frame instead of jumping to an unrelated pattern.
      double n = noise.fractal(x * 0.35 + step * 0.7, y * 0.35 + step * 0.4);
      double heat = (1.2 - d * (1.3 - 0.5 * t)) * power + (n - 0.5) * 0.6;
      put(im, x, y, fire_colour(heat, true));
    }
  return im;
}

Image big_explosion(int step, const Noise& noise) {
  const int W = 44, H = 43;
  Image im = make_image(W, H, 0);
  double t = step / 21.0;
  // Grows from 5 to 22 pixels and reaches full size once t passes 0.4, which is step 9 of 0..21.
  // After that the blast only cools and breaks up.
  double radius = 5.0 + 17.0 * std::sqrt(std::min(1.0, t * 2.5));
  double power = t < 0.25 ? 1.1 : 1.25 - t * 1.05;
  double holes = std::max(0.0, (t - 0.45) * 1.6);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double dx = x + 0.5 - W / 2.0, dy = y + 0.5 - H / 2.0;
      double d = std::hypot(dx, dy) / radius;
      if (d > 1.25) continue;
      double n = noise.fractal(x * 0.16 + t * 3.0, y * 0.16 - t * 2.0);
      double heat = (1.15 - d) * power + (n - 0.5) * 0.55;
      // From step 10 on, holes rises above 0 and pixels with noise below it go out. At step 21 the
      // limit is 0.88, so only scattered remnants survive.
      if (n < holes) heat = 0;
      put(im, x, y, fire_colour(heat, true));
    }
  // Flying sparks in the later frames.
  Rng rng{static_cast<uint32_t>(3000 + step)};
  if (step > 4)
    for (int i = 0; i < 10; ++i) {
      // The distance goes up to 1.15 times the radius. At the full 22 pixels that is about 25,
      // beyond the image's half width, so put must accept coordinates outside the image.
      double a = rng.unit() * 6.2832, r = radius * (0.9 + 0.25 * rng.unit());
      put(im, static_cast<int>(W / 2.0 + std::cos(a) * r), static_cast<int>(H / 2.0 + std::sin(a) * r),
          i % 2 ? GOLD + 7 : ORANGE + 6);
    }
  return im;
}

// Shades a disc by distance from a highlight set towards the upper left. For size 10 the centre is
// 5, the highlight sits at 3.25 and the light reaches zero 6.5 pixels away. The rim colour is
// applied last, so the outline wins over the highlight.
Image sphere(int size, int ramp, int rim) {
  Image im = make_image(size, size);
  double c = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy) / c;
      if (d > 1.0) continue;
      double hx = x + 0.5 - c * 0.65, hy = y + 0.5 - c * 0.65;
      double light = 1.0 - std::sqrt(hx * hx + hy * hy) / (c * 1.3);
      int v = light > 0.78 ? GREY + 14 : shade(ramp, 0.15 + 0.85 * light);
      if (d > 0.86) v = rim;
      put(im, x, y, v);
    }
  return im;
}

Image fire_ball() {
  Image im = sphere(10, ORANGE, RED + 3);
  const char* flame[] = {"..y..y....", ".yY.yYy.y.", "yYYyYYYyY."};
  // The flame rows replace the top of the ball, including corner pixels outside its circle, so the
  // outline itself looks like tongues of fire.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      if (flame[y][x] == 'y') put(im, x, y, GOLD + 5);
      if (flame[y][x] == 'Y') put(im, x, y, GOLD + 7);
    }
  put(im, 4, 4, GREY + 14);
  return im;
}

Image alt_ball() {
  Image im = sphere(10, PINK, VIOLET + 1);
  for (int x = 1; x < 9; ++x) put(im, x, 5, PINK + 7);  // an energy ring across it
  put(im, 0, 5, VIOLET + 6);
  put(im, 9, 5, VIOLET + 6);
  return im;
}

Image life_icon() {
  Image im = make_image(20, 12);
  Image ball = sphere(6, STEEL, STEEL + 2);
  blit_keyed(im, ball, 7, 0);
  for (int y = 7; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      bool cap = x < 3 || x > 16;
      // Skips the four corner pixels to round the little paddle. The ball above fills rows 0 to 5,
      // which leaves row 6 as a gap.
      if ((x == 0 || x == 19) && (y == 7 || y == 11)) continue;
      int v = cap ? RED + (y == 7 ? 7 : (y == 11 ? 2 : 5)) : CHROME + (y == 7 ? 4 : (y == 11 ? 0 : 2));
      put(im, x, y, v);
    }
  return im;
}

Image laser_shot() {
  Image im = make_image(4, 12);
  for (int y = 0; y < 12; ++y) {
    int edge = (y < 2 || y > 9) ? PINK + 4 : PINK + 6;
    // The outer columns stay clear in the top two and bottom two rows, so the shot narrows from
    // four pixels to two at its ends.
    put(im, 0, y, y > 1 && y < 10 ? edge : 0);
    put(im, 1, y, y == 0 ? PINK + 6 : GREY + 14);
    put(im, 2, y, y == 0 ? PINK + 6 : GREY + 14);
    put(im, 3, y, y > 1 && y < 10 ? edge : 0);
  }
  return im;
}

// Look of one item capsule. The first code point of label decides in capsule() whether it is drawn
// by hand, with the symbol font or with the letter font, so the label must not be empty.
struct CapsuleLook {
  const char* label;  // UTF-8
  int ramp;
};

// Item types 0..18 in frame order 35..53. Warm reds mark the items that hurt.
constexpr CapsuleLook CAPSULES[19] = {
    {"\xE2\x99\xA5", PINK},    // extra life: heart
    {"N", VIOLET},             // next board
    {"W", CYAN},               // weaken bricks
    {"S", GREEN},              // slow balls
    {"X", ORANGE},             // spread explosives
    {"B", GOLD},               // break through
    {"D", ORANGE},             // detonate
    {"F", RED},                // fire balls
    {"L", BLUE},               // lasers
    {"C", GREEN},              // catch
    {"E", BLUE},               // expand paddle
    {"><", STEEL},             // shrink paddle
    {"M", CYAN},               // multiple balls
    {"\xE2\x98\xA0", RED},     // kill: skull
    {"?", STEEL},              // never released
    {"\xC2\xBB", RED},         // fast balls
    {"T", RED},                // tiny paddle
    {"\xE2\x86\x93", BRONZE},  // lowering bricks
    {"A", PINK},               // alternative ball
};

Image capsule(const CapsuleLook& look, Face* face, Face* symbols) {
  const int W = 26, H = 13;
  Image im = make_image(W, H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Rounded ends: distance from the capsule's spine.
      double cx = std::clamp(x + 0.5, 6.5, W - 6.5);
      // Distance from the spine, with 1.0 at the outline. Between the round ends only the height
      // counts: row 0 gives 6 / 6.5 = 0.92 and falls in the dark rim above 0.84, row 1 gives 0.77
      // and is lit normally.
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - H / 2.0) / (H / 2.0);
      if (d > 1.0) continue;
      // Cylinder light: bright band a third of the way down.
      double band = 1.0 - std::abs((y + 0.5) / H - 0.32) * 2.2;
      int v = shade(look.ramp, 0.2 + 0.75 * band);
      if (d > 0.84) v = shade(look.ramp, 0.05);
      put(im, x, y, v);
    }
  std::vector<uint32_t> cps = decode_utf8(look.label);
  // The label gets a layer of its own, so the shadow can be worked out from the letter's pixels
  // alone and not from the capsule body.
  Image text = make_image(W, H);
  if (cps[0] == 0x2620) {
    // The skull is too fine for the font at this size: drawn by hand.
    const char* skull[] = {"..#####..", ".#######.", "##..#..##", "##..#..##",
                           ".#######.", "..##.##..", "..#.#.#.."};
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x)
        if (skull[y][x] == '#') put(text, 8 + x, 3 + y, GREY + 14);
  } else {
    // Labels that start beyond ASCII, such as the heart or the arrow, use the symbol font;
    // letters, \"?\" and \"><\" use the bold one.
    Face* f = cps[0] > 0x7F ? symbols : face;
    int tw = text_width(f, look.label);
    draw_text(text, f, (W - tw) / 2, 10, look.label, GREY + 14);
  }
  for (int y = 0; y < H; ++y)  // dark shadow below-right, then the letter
    for (int x = 0; x < W; ++x)
      if (get(text, x, y) && x + 1 < W && y + 1 < H && !get(text, x + 1, y + 1))
        put(im, x + 1, y + 1, GREY + 1);
  blit_keyed(im, text, 0, 0);
  return im;
}

// Step 0 is half a unit, 32 pixels; steps 1 to 4 are 64, 128, 192 and 256.
int paddle_width(int step) { return step == 0 ? PADDLE_UNIT / 2 : PADDLE_UNIT * step; }

// The paddle body: red end caps, a chrome barrel and a light that runs along a
// groove, moved on by the animation phase.
void paddle_body(Image& im, int top, int w, int phase) {
  // The paddle widths of 32 to 256 all give 7. The w / 4 limit takes over only below 28 pixels.
  const int cap = std::min(7, w / 4);
  for (int y = 0; y < PADDLE_H; ++y)
    for (int x = 0; x < w; ++x) {
      double fy = (y + 0.5) / PADDLE_H;
      bool end = x < cap || x >= w - cap;
      // Round off the corners of the caps.
      int ex = x < cap ? cap - 1 - x : x - (w - cap);
      // ex counts outwards from the cap's inner edge. With cap 7, the outermost column loses rows
      // 0..3 and 10..13, and the next one loses rows 0, 1, 12 and 13.
      if (end &&
          ((ex >= cap - 2 && (y < 2 || y > PADDLE_H - 3)) || (ex == cap - 1 && (y < 4 || y > PADDLE_H - 5))))
        continue;
      double light = 1.0 - std::abs(fy - 0.3) * 2.0;
      int v = end ? shade(RED, 0.15 + 0.85 * light) : shade(CHROME, 0.1 + 0.9 * light);
      if (!end && (y == 0)) v = CHROME + 4;
      if (!end && (y == PADDLE_H - 1)) v = STEEL + 1;
      put(im, x, top + y, v);
    }
  // Groove lights.
  for (int x = cap + 1; x < w - cap - 1; ++x) {
    // The lights repeat every 16 pixels and each phase shifts them 4 to the left, so four phases
    // make one period and the animation loops without a jump. The three lit pixels fade towards
    // the right, as a tail.
    int k = ((x - cap) + phase * 4) % 16;
    int v = k < 3 ? ICE + 7 - k : CYAN + 2;
    put(im, x, top + 8, v);
    put(im, x, top + 9, k < 3 ? ICE + 5 : CYAN + 1);
  }
}

Image plain_paddle(int step, int phase) {
  int w = paddle_width(step);
  Image im = make_image(w, PADDLE_H);
  paddle_body(im, 0, w, phase);
  return im;
}

Image holding_paddle(int step, int phase) {
  int w = paddle_width(step);
  Image im = make_image(w, HOLD_H);
  // The body sits at the bottom of the taller image, which leaves the six rows above it for the
  // prongs and sparks.
  paddle_body(im, HOLD_H - PADDLE_H, w, phase);
  // Magnet prongs at both ends with a pulsing tip.
  const int lift = HOLD_H - PADDLE_H;
  for (int side = 0; side < 2; ++side) {
    int x = side == 0 ? 1 : w - 4;
    for (int y = 0; y < lift; ++y) {
      put(im, x, y, GREEN + 3);
      put(im, x + 1, y, GREEN + 5);
      put(im, x + 2, y, GREEN + 2);
    }
    put(im, x + 1, 0, phase % 2 ? LIME + 7 : GREEN + 7);
  }
  // Sparks of the holding field along the top, moving with the phase.
  for (int x = 5 + phase; x < w - 5; x += 7) put(im, x, lift - 1 - (x / 7 + phase) % 3, LIME + 6);
  return im;
}

Image laser_paddle(int step, int phase) {
  int w = paddle_width(step);
  Image im = make_image(w, LASER_H);
  const int lift = LASER_H - PADDLE_H;
  paddle_body(im, lift, w, phase);
  for (int side = 0; side < 2; ++side) {
    // Truncation towards zero keeps both guns equally far from the middle: at width 64 the offset
    // 22.4 becomes 22 and the guns stand at x 10 and 54.
    int cx = w / 2 + static_cast<int>(std::trunc(w * (side == 0 ? -GUN_FRACTION : GUN_FRACTION)));
    // Turret base.
    for (int y = lift - 4; y < lift; ++y)
      for (int x = cx - 3; x <= cx + 2; ++x) put(im, x, y, y == lift - 4 ? STEEL + 6 : STEEL + 3);
    // Barrel.
    for (int y = 1; y < lift - 4; ++y) {
      put(im, cx - 1, y, STEEL + 6);
      put(im, cx, y, STEEL + 4);
      put(im, cx + 1, y, STEEL + 1);
    }
    // Muzzle light, charging with the phase.
    int glow = phase == 3 ? GREY + 14 : PINK + 3 + phase;
    put(im, cx - 1, 0, glow);
    put(im, cx, 0, glow);
    put(im, cx + 1, 0, PINK + 3);
  }
  return im;
}

Image glue(int step, int variant) {
  int w = paddle_width(step);
  Image im = make_image(w, GLUE_H);
  // With 31 between steps and variants 0 to 3, no two pairs share a seed. The noise below depends
  // on the variant alone, so all widths of a variant share one surface outline.
  Rng rng{static_cast<uint32_t>(5000 + 31 * step + variant)};
  Noise noise(static_cast<uint32_t>(77 + variant));
  for (int x = 0; x < w; ++x) {
    double n = noise.at(x * 0.25, variant * 1.7);
    // Top row of the glue in this column: 10 where the noise is 0, 8 where it is 0.5.
    int top = GLUE_H - 4 - static_cast<int>(n * 4);
    for (int y = top; y < GLUE_H; ++y)
      put(im, x, y, y == top ? LIME + 6 : (y == top + 1 ? GREEN + 5 : GREEN + 3));
  }
  for (int i = 0; i < std::max(2, w / 12); ++i) {  // strands and bubbles
    // The inner max keeps the range at 1 or more, however narrow the paddle is.
    int x = 2 + rng.below(std::max(1, w - 4));
    int len = 2 + rng.below(5);
    for (int y = GLUE_H - 5; y > GLUE_H - 5 - len; --y) put(im, x, y, GREEN + 4);
    // A strand is 2 to 6 pixels long, so its bubble lands between rows 7 and 3 and stays inside
    // the image.
    put(im, x, GLUE_H - 5 - len, LIME + 7);
  }
  return im;
}

}  // namespace

// Fills a map keyed by frame number, then copies it into a gapless list for encode_sbk. The
// numbers are fixed positions in the bank, so a new sprite must take a free number and not shift
// the others.
NamedFile make_pieces() {
  std::map<int, Image> f;
  f[1] = sphere(10, GREY, GREY + 6);
  f[3] = bevel_brick(RED);
  f[4] = steel_plate();
  f[5] = reinforced(3, 11);
  f[6] = reinforced(2, 12);
  f[7] = reinforced(1, 13);
  f[8] = glass_brick();
  f[9] = explosive_brick();
  const int plain[] = {ORANGE, GOLD, GREEN, CYAN, BLUE, VIOLET, PINK, BRONZE, LIME};
  for (int i = 0; i < 9; ++i) f[10 + i] = bevel_brick(plain[i]);
  f[19] = outline_flash();
  f[20] = burst(0);
  f[21] = burst(1);
  Noise blast(12345);
  for (int s = 0; s < 7; ++s) f[22 + s] = cell_blast(s, blast);
  f[31] = life_icon();
  f[32] = laser_shot();
  Face* letters = open_face(dejavu("DejaVuSans-Bold.ttf"), 11);
  Face* symbols = open_face(dejavu("DejaVuSans.ttf"), 12);
  for (int t = 0; t < 19; ++t) f[35 + t] = capsule(CAPSULES[t], letters, symbols);
  // The fonts can be closed here because each capsule is already rendered to pixels.
  close_face(letters);
  close_face(symbols);
  f[55] = alt_ball();
  f[56] = frost_brick();
  f[57] = gem_brick();
  f[58] = rusty_plate();
  f[59] = coated_plate();
  f[60] = gold_bar();
  f[61] = fire_ball();
  for (int step = 0; step < 5; ++step)
    for (int phase = 0; phase < 4; ++phase) {
      // Each paddle kind takes a block of 20 frames, 5 sizes by 4 phases, and the blocks follow
      // one another from 64 to 143. Step 2 with phase 3 gives k = 11, so frames 75, 95, 115 and
      // 135.
      int k = phase + 4 * step;
      f[64 + k] = plain_paddle(step, phase);
      f[84 + k] = holding_paddle(step, phase);
      f[104 + k] = laser_paddle(step, phase);
      f[124 + k] = glue(step, phase);
    }
  Noise fire(999);
  // The 22 steps fill frames 145 to 166, the end of the bank. A longer explosion also needs a
  // larger count in the lines below, or its last steps are left out.
  for (int s = 0; s < 22; ++s) f[145 + s] = big_explosion(s, fire);
  std::vector<Frame> frames(166);
  for (int i = 1; i <= 166; ++i) {
    auto it = f.find(i);
    // Unused numbers such as 2 or 144 get a blank 1 by 1 image, which keeps later frames in place.
    // Frame i is stored at index i - 1.
    frames[i - 1].image = it != f.end() ? it->second : make_image(1, 1);
  }
  return {"PIECES2.SBK", encode_sbk(frames)};
}

}  // namespace art
