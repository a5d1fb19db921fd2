#include "platform/compose.h"

#include <immintrin.h>

// The wider registers exist on x86-64 processors only (not in the web page's wasm).
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define KRV_WIDE_PIXELS 1
#else
#define KRV_WIDE_PIXELS 0
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/crt.h"
#include "platform/surface.h"

namespace {

// Fixed point: coordinates carry 16 fraction bits, weights 8 (the sampling precision of
// the texture units this stands in for).
constexpr int32_t ONE = 1 << 16;

int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr int32_t TILE_W = 64, TILE_H = 16;  // output tiles
constexpr int32_t GAME_TILE = 8;             // change tracking on the game picture
constexpr int32_t GAME_TILES_X = SCREEN_WIDTH / GAME_TILE, GAME_TILES_Y = SCREEN_HEIGHT / GAME_TILE;

struct Span {
  int32_t begin;
  int32_t end;
  int32_t triangle;
  // Fixed-point texture coordinates at the span's first pixel: intermediate and glow.
  int32_t sx, sy, gx, gy;
};

// Per-pixel steps of a triangle's fixed-point coordinates.
struct Steps {
  int32_t sx, sy, gx, gy;
};

// Texture coordinate of a triangle as an affine function of the pixel index:
// value = a * X + b * Y + c, already in the sampled texture's pixel units.
struct Affine {
  double a, b, c;
  double at(double x, double y) const { return a * x + b * y + c; }
};

struct TriangleMap {
  Affine sx, sy;  // intermediate picture, minus half a texel, plus one (table offset)
  Affine gx, gy;  // glow picture, the same convention
};

// Everything that depends only on the output size, the layout and the filter setting.
struct Setup {
  int32_t width = -1, height = -1, k = 0, crt = -1, style = -1;
  float dx = 0, dy = 0, dw = 0, dh = 0;
  // Pixels whose centres lie inside the destination rectangle.
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // Plain picture: per output column / row the two game pixels and the second's weight.
  std::vector<int32_t> col_a, col_b, row_a, row_b;
  std::vector<uint8_t> col_w, row_w;
  std::vector<uint16_t> col_lanes;  // col_w in four 16-bit lanes per column, for SIMD blends
  // Filtered picture.
  std::vector<Span> spans;
  std::vector<int32_t> row_first;  // spans of row Y: [row_first[Y], row_first[Y + 1])
  std::vector<TriangleMap> triangles;
  std::vector<Steps> steps;                   // per triangle
  std::vector<int32_t> inter_col, inter_row;  // intermediate texel index + 1 -> game column / row
  std::vector<uint8_t> inter_class;           // stripe class of the column, 3 = none
  std::vector<int32_t> inter_combo;           // offset into pair_weights for the column's two taps
  // Per texel: all ones when it and the next texel lie in the same game pixel, else 0.
  // Padded like inter_col.
  std::vector<uint32_t> inter_same;
  std::vector<uint16_t> inter_keep;  // scanline factor of the row, 256 = untouched
  // Vignette and ambient: per output column / row, texel index and 8-bit fraction.
  std::vector<int32_t> vig_col, vig_row, amb_col, amb_row;
  std::vector<uint8_t> vig_col_f, vig_row_f, amb_col_f, amb_row_f;
  // Output tiles and, for each, the game pixels it is made from (inclusive; empty when
  // x0 > x1), so that a frame recomposes only the tiles whose game pixels changed.
  int32_t tiles_x = 0, tiles_y = 0;
  std::vector<int16_t> tile_deps;  // 4 per tile: x0, y0, x1, y1
  bool changed = true;             // set when the tables were rebuilt
  // 255 - vignette alpha over the destination, row by row.
  std::vector<uint16_t> vig_keep;  // as a factor of 256 (a vignette of 255 stands for 256)
  // Copper bars fill [0, copper_left_end) and [copper_right_begin, width).
  int32_t copper_left_end = 0, copper_right_begin = 0;
};

// Linear sampling of a texture n texels across at output pixel centres 0..count-1 of
// a stretch that starts at `start` and is `length` pixels long: texel index and fraction.
void stretch_table(int32_t count, double start, double length, int32_t n, std::vector<int32_t>& index,
                   std::vector<uint8_t>& fraction) {
  index.resize(static_cast<size_t>(count));
  fraction.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    double s = (i + 0.5 - start) / length * n - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(n - 1));
    const int32_t f = static_cast<int32_t>(std::lround(s * 256));
    index[static_cast<size_t>(i)] = std::min(f >> 8, n - 1);
    fraction[static_cast<size_t>(i)] = static_cast<uint8_t>(f >> 8 >= n - 1 ? 0 : f & 255);
  }
}

// The enlarged picture has constant k x k blocks, so linear sampling of it is a blend of
// at most two game pixels per axis: the second one's weight is zero inside a block.
void plain_table(int32_t first, int32_t count, double start, double length, int32_t k, int32_t n,
                 std::vector<int32_t>& a, std::vector<int32_t>& b, std::vector<uint8_t>& w) {
  a.resize(static_cast<size_t>(count));
  b.resize(static_cast<size_t>(count));
  w.resize(static_cast<size_t>(count));
  const int32_t texels = n * k;
  for (int32_t i = 0; i < count; ++i) {
    const double s = (first + i + 0.5 - start) / length * texels - 0.5;
    const int32_t f = static_cast<int32_t>(std::floor(s * 256));
    const int32_t t0 = clamp_i(f >> 8, 0, texels - 1), t1 = clamp_i((f >> 8) + 1, 0, texels - 1);
    a[static_cast<size_t>(i)] = t0 / k;
    b[static_cast<size_t>(i)] = t1 / k;
    w[static_cast<size_t>(i)] = t0 / k == t1 / k ? 0 : static_cast<uint8_t>(f & 255);
  }
}

// Triangle t's vertex positions and texture coordinates.
void triangle_vertices(const Setup& s, int32_t t, double px[3], double py[3], double tu[3], double tv[3]) {
  const int32_t cell = t / 2, i = cell / (MESH_COLUMNS - 1), j = cell % (MESH_COLUMNS - 1);
  const int32_t p = MESH_COLUMNS * i + j;
  const int32_t lower[3] = {p, p + 1, p + MESH_COLUMNS};
  const int32_t upper[3] = {p + 1, p + MESH_COLUMNS + 1, p + MESH_COLUMNS};
  const int32_t* v = t % 2 == 0 ? lower : upper;
  const FloatRect dest{s.dx, s.dy, s.dw, s.dh};
  for (int n = 0; n < 3; ++n) {
    const int32_t row = v[n] / MESH_COLUMNS, column = v[n] % MESH_COLUMNS;
    float x, y;
    mesh_vertex_position(dest, row, column, &x, &y);
    px[n] = x;
    py[n] = y;
    tu[n] = column / 32.0;
    tv[n] = row / 24.0;
  }
}

void build_mesh_spans(Setup& s) {
  const int32_t count = 2 * (MESH_COLUMNS - 1) * (MESH_ROWS - 1);
  s.triangles.resize(static_cast<size_t>(count));
  std::vector<int32_t> owner(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), -1);
  const double iw = SCREEN_WIDTH * s.k, ih = SCREEN_HEIGHT * s.k;
  for (int32_t t = 0; t < count; ++t) {
    double px[3], py[3], tu[3], tv[3];
    triangle_vertices(s, t, px, py, tu, tv);
    // Solve u = a x + b y + c over the three vertices (x, y at pixel centres).
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    const auto affine = [&](const double val[3], double scale, double offset) {
      const double a = ((val[1] - val[0]) * (py[2] - py[0]) - (val[2] - val[0]) * (py[1] - py[0])) / det;
      const double b = ((px[1] - px[0]) * (val[2] - val[0]) - (px[2] - px[0]) * (val[1] - val[0])) / det;
      const double c = val[0] - a * px[0] - b * py[0];
      // The pixel index X has its centre at X + 0.5.
      return Affine{a * scale, b * scale, (c + 0.5 * a + 0.5 * b) * scale + offset};
    };
    TriangleMap& m = s.triangles[static_cast<size_t>(t)];
    m.sx = affine(tu, iw, 0.5);
    m.sy = affine(tv, ih, 0.5);
    m.gx = affine(tu, GLOW_WIDTH, 0.5);
    m.gy = affine(tv, GLOW_HEIGHT, 0.5);
    // Pixel centres inside the triangle (edges included, so neighbours leave no gap).
    const int32_t bx0 = std::max(0, static_cast<int32_t>(std::floor(std::min({px[0], px[1], px[2]}))) - 1);
    const int32_t bx1 =
        std::min(s.width - 1, static_cast<int32_t>(std::ceil(std::max({px[0], px[1], px[2]}))) + 1);
    const int32_t by0 = std::max(0, static_cast<int32_t>(std::floor(std::min({py[0], py[1], py[2]}))) - 1);
    const int32_t by1 =
        std::min(s.height - 1, static_cast<int32_t>(std::ceil(std::max({py[0], py[1], py[2]}))) + 1);
    const double eps = 1e-7 * std::fabs(det);
    for (int32_t y = by0; y <= by1; ++y)
      for (int32_t x = bx0; x <= bx1; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double e0 = (px[1] - px[0]) * (cy - py[0]) - (py[1] - py[0]) * (cx - px[0]);
        const double e1 = (px[2] - px[1]) * (cy - py[1]) - (py[2] - py[1]) * (cx - px[1]);
        const double e2 = (px[0] - px[2]) * (cy - py[2]) - (py[0] - py[2]) * (cx - px[2]);
        const bool inside =
            det > 0 ? (e0 >= -eps && e1 >= -eps && e2 >= -eps) : (e0 <= eps && e1 <= eps && e2 <= eps);
        int32_t& o = owner[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
        if (inside && o < 0) o = t;
      }
  }
  s.spans.clear();
  s.row_first.assign(static_cast<size_t>(s.height) + 1, 0);
  for (int32_t y = 0; y < s.height; ++y) {
    s.row_first[static_cast<size_t>(y)] = static_cast<int32_t>(s.spans.size());
    const int32_t* row = &owner[static_cast<size_t>(y) * static_cast<size_t>(s.width)];
    for (int32_t x = 0; x < s.width;) {
      if (row[x] < 0) {
        ++x;
        continue;
      }
      int32_t e = x + 1;
      while (e < s.width && row[e] == row[x]) ++e;
      const TriangleMap& m = s.triangles[static_cast<size_t>(row[x])];
      const double bx = x, fy = y;
      const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * ONE)); };
      s.spans.push_back(Span{x, e, row[x], fixed(m.sx.at(bx, fy)), fixed(m.sy.at(bx, fy)),
                             fixed(m.gx.at(bx, fy)), fixed(m.gy.at(bx, fy))});
      x = e;
    }
  }
  s.row_first[static_cast<size_t>(s.height)] = static_cast<int32_t>(s.spans.size());
  s.steps.resize(s.triangles.size());
  for (size_t t = 0; t < s.triangles.size(); ++t) {
    const TriangleMap& m = s.triangles[t];
    const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * ONE)); };
    s.steps[t] = Steps{fixed(m.sx.a), fixed(m.sy.a), fixed(m.gx.a), fixed(m.gy.a)};
  }

  // Intermediate texel tables, indexed by texel + 1 so that the texel left of the first
  // one (reached at the very edge) reads the edge again.
  const int32_t tw = SCREEN_WIDTH * s.k, th = SCREEN_HEIGHT * s.k;
  const ScanlinePlan plan = scanline_plan(s.k);
  // inter_col reaches 16 past the last texel read, for the eight-pixel loop's block loads.
  s.inter_col.resize(static_cast<size_t>(tw) + 20);
  for (int32_t i = 0; i < tw + 20; ++i) s.inter_col[static_cast<size_t>(i)] = clamp_i(i - 1, 0, tw - 1) / s.k;
  s.inter_class.resize(static_cast<size_t>(tw) + 4);
  for (int32_t i = 0; i < tw + 4; ++i) {
    const int32_t t = clamp_i(i - 1, 0, tw - 1);
    // The mask covers at most 2,560 columns of each colour.
    s.inter_class[static_cast<size_t>(i)] =
        static_cast<uint8_t>(plan.stripe_mask && t < 3 * 2560 ? t % 3 : 3);
  }
  s.inter_combo.assign(static_cast<size_t>(tw) + 20, 0);  // padded like inter_col
  for (int32_t i = 0; i < tw + 3; ++i) {
    const int32_t c0 = s.inter_class[static_cast<size_t>(i)], c1 = s.inter_class[static_cast<size_t>(i) + 1];
    const bool same = s.inter_col[static_cast<size_t>(i)] == s.inter_col[static_cast<size_t>(i) + 1];
    s.inter_combo[static_cast<size_t>(i)] = (((c0 * 4 + c1) * 2) + (same ? 1 : 0)) * 256;
  }
  s.inter_same.assign(static_cast<size_t>(tw) + 20, 0xFFFFFFFFu);
  for (int32_t i = 0; i < tw + 3; ++i)
    s.inter_same[static_cast<size_t>(i)] =
        s.inter_col[static_cast<size_t>(i)] == s.inter_col[static_cast<size_t>(i) + 1] ? 0xFFFFFFFFu : 0u;
  s.inter_row.resize(static_cast<size_t>(th) + 4);
  s.inter_keep.resize(static_cast<size_t>(th) + 4);
  for (int32_t i = 0; i < th + 4; ++i) {
    const int32_t t = clamp_i(i - 1, 0, th - 1);
    s.inter_row[static_cast<size_t>(i)] = t / s.k;
    const bool dark = t % s.k >= s.k - plan.thickness;
    s.inter_keep[static_cast<size_t>(i)] =
        static_cast<uint16_t>(dark ? std::lround((255 - plan.alpha) * 256.0 / 255.0) : 256);
  }
}

void add_dependency(Setup& s, int32_t x, int32_t y, int32_t gx0, int32_t gy0, int32_t gx1, int32_t gy1) {
  int16_t* d = &s.tile_deps[4 * static_cast<size_t>((y / TILE_H) * s.tiles_x + x / TILE_W)];
  if (d[0] > d[2]) {
    d[0] = static_cast<int16_t>(gx0);
    d[1] = static_cast<int16_t>(gy0);
    d[2] = static_cast<int16_t>(gx1);
    d[3] = static_cast<int16_t>(gy1);
    return;
  }
  d[0] = static_cast<int16_t>(std::min<int32_t>(d[0], gx0));
  d[1] = static_cast<int16_t>(std::min<int32_t>(d[1], gy0));
  d[2] = static_cast<int16_t>(std::max<int32_t>(d[2], gx1));
  d[3] = static_cast<int16_t>(std::max<int32_t>(d[3], gy1));
}

// Game pixels behind the plain picture: the two sampled game pixels of each column and row.
void plain_dependencies(Setup& s) {
  for (int32_t ty = 0; ty < s.tiles_y; ++ty)
    for (int32_t tx = 0; tx < s.tiles_x; ++tx) {
      const int32_t xa = std::max(tx * TILE_W, s.x0), xb = std::min((tx + 1) * TILE_W, s.x1);
      const int32_t ya = std::max(ty * TILE_H, s.y0), yb = std::min((ty + 1) * TILE_H, s.y1);
      if (xa >= xb || ya >= yb) continue;
      int32_t gx0 = SCREEN_WIDTH, gx1 = -1, gy0 = SCREEN_HEIGHT, gy1 = -1;
      for (int32_t x = xa; x < xb; ++x) {
        gx0 = std::min(gx0, s.col_a[static_cast<size_t>(x - s.x0)]);
        gx1 = std::max(gx1, s.col_b[static_cast<size_t>(x - s.x0)]);
      }
      for (int32_t y = ya; y < yb; ++y) {
        gy0 = std::min(gy0, s.row_a[static_cast<size_t>(y - s.y0)]);
        gy1 = std::max(gy1, s.row_b[static_cast<size_t>(y - s.y0)]);
      }
      add_dependency(s, xa, ya, gx0, gy0, gx1, gy1);
    }
}

// Game pixels behind the filtered picture: both taps of the intermediate picture and the
// game pixels of both glow texels. The coordinates are affine along a span, so its ends
// within each tile bound them.
void crt_dependencies(Setup& s) {
  const int32_t tw = SCREEN_WIDTH * s.k, th = SCREEN_HEIGHT * s.k;
  const auto inter = [&](double v, int32_t n) {
    const int32_t i = static_cast<int32_t>(std::floor(v));
    return std::pair{clamp_i(i - 1, 0, n - 1) / s.k, clamp_i(i, 0, n - 1) / s.k};
  };
  const auto glow = [&](double v, int32_t n) {
    const int32_t i = static_cast<int32_t>(std::floor(v));
    return std::pair{4 * clamp_i(i - 1, 0, n - 1) + 1, 4 * clamp_i(i, 0, n - 1) + 2};
  };
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t n = s.row_first[static_cast<size_t>(y)]; n < s.row_first[static_cast<size_t>(y) + 1]; ++n) {
      const Span& sp = s.spans[static_cast<size_t>(n)];
      const TriangleMap& m = s.triangles[static_cast<size_t>(sp.triangle)];
      for (int32_t a = sp.begin; a < sp.end; a = (a / TILE_W + 1) * TILE_W) {
        const int32_t b = std::min(sp.end, (a / TILE_W + 1) * TILE_W) - 1;
        int32_t gx0 = SCREEN_WIDTH, gx1 = -1, gy0 = SCREEN_HEIGHT, gy1 = -1;
        for (const int32_t x : {a, b}) {
          const auto [c0, c1] = inter(m.sx.at(x, y), tw);
          const auto [r0, r1] = inter(m.sy.at(x, y), th);
          const auto [gc0, gc1] = glow(m.gx.at(x, y), GLOW_WIDTH);
          const auto [gr0, gr1] = glow(m.gy.at(x, y), GLOW_HEIGHT);
          gx0 = std::min({gx0, c0, gc0});
          gx1 = std::max({gx1, c1, gc1});
          gy0 = std::min({gy0, r0, gr0});
          gy1 = std::max({gy1, r1, gr1});
        }
        add_dependency(s, a, y, gx0, gy0, gx1, gy1);
      }
    }
}

void prepare(Setup& s, const ComposeInput& in) {
  const PresentLayout& l = in.layout;
  const int crt = in.crt ? 1 : 0;
  if (s.width == in.width && s.height == in.height && s.k == l.k && s.crt == crt && s.dx == l.x &&
      s.dy == l.y && s.dw == l.w && s.dh == l.h)
    return;
  s.width = in.width;
  s.height = in.height;
  s.k = l.k;
  s.crt = crt;
  s.dx = l.x;
  s.dy = l.y;
  s.dw = l.w;
  s.dh = l.h;
  // Pixel X is covered when dest.x <= X + 0.5 < dest.x + dest.w.
  s.x0 = clamp_i(static_cast<int32_t>(std::ceil(l.x - 0.5)), 0, in.width);
  s.x1 = clamp_i(static_cast<int32_t>(std::ceil(l.x + l.w - 0.5)), s.x0, in.width);
  s.y0 = clamp_i(static_cast<int32_t>(std::ceil(l.y - 0.5)), 0, in.height);
  s.y1 = clamp_i(static_cast<int32_t>(std::ceil(l.y + l.h - 0.5)), s.y0, in.height);
  plain_table(s.x0, s.x1 - s.x0, l.x, l.w, l.k, SCREEN_WIDTH, s.col_a, s.col_b, s.col_w);
  plain_table(s.y0, s.y1 - s.y0, l.y, l.h, l.k, SCREEN_HEIGHT, s.row_a, s.row_b, s.row_w);
  s.col_lanes.resize(4 * s.col_w.size());
  for (size_t i = 0; i < s.col_w.size(); ++i) std::fill_n(&s.col_lanes[4 * i], 4, s.col_w[i]);
  stretch_table(in.width, 0, in.width, AMBIENT_WIDTH, s.amb_col, s.amb_col_f);
  stretch_table(in.height, 0, in.height, AMBIENT_HEIGHT, s.amb_row, s.amb_row_f);
  stretch_table(in.width, l.x, l.w, VIGNETTE_WIDTH, s.vig_col, s.vig_col_f);
  stretch_table(in.height, l.y, l.h, VIGNETTE_HEIGHT, s.vig_row, s.vig_row_f);
  // A pixel shows copper when its centre lies in a margin but not within 3 pixels of the picture.
  const double right = static_cast<double>(l.x) + l.w;
  s.copper_left_end = clamp_i(static_cast<int32_t>(std::ceil(l.x - 3 - 0.5)), 0, in.width);
  s.copper_right_begin = clamp_i(static_cast<int32_t>(std::ceil(right + 3 - 0.5)), 0, in.width);
  s.tiles_x = (in.width + TILE_W - 1) / TILE_W;
  s.tiles_y = (in.height + TILE_H - 1) / TILE_H;
  s.tile_deps.assign(4 * static_cast<size_t>(s.tiles_x) * static_cast<size_t>(s.tiles_y), 0);
  for (size_t t = 0; t < s.tile_deps.size(); t += 4) s.tile_deps[t] = 1;  // empty: x0 > x1
  if (crt) {
    // The vignette over the destination, which only the filtered picture has.
    uint8_t vkeep[VIGNETTE_HEIGHT][VIGNETTE_WIDTH];
    for (int32_t i = 0; i < VIGNETTE_HEIGHT; ++i)
      for (int32_t j = 0; j < VIGNETTE_WIDTH; ++j)
        vkeep[i][j] = static_cast<uint8_t>(255 - vignette_alpha(i, j));
    s.vig_keep.resize(static_cast<size_t>(s.x1 - s.x0) * static_cast<size_t>(s.y1 - s.y0));
    for (int32_t y = s.y0; y < s.y1; ++y) {
      const int32_t vy = s.vig_row[static_cast<size_t>(y)], vy1 = std::min(vy + 1, VIGNETTE_HEIGHT - 1);
      const uint32_t fy = s.vig_row_f[static_cast<size_t>(y)];
      for (int32_t x = s.x0; x < s.x1; ++x) {
        const int32_t vx = s.vig_col[static_cast<size_t>(x)], vx1 = std::min(vx + 1, VIGNETTE_WIDTH - 1);
        const uint32_t fx = s.vig_col_f[static_cast<size_t>(x)];
        const uint32_t top = vkeep[vy][vx] * (256 - fx) + vkeep[vy][vx1] * fx;
        const uint32_t bottom = vkeep[vy1][vx] * (256 - fx) + vkeep[vy1][vx1] * fx;
        const uint32_t v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        s.vig_keep[static_cast<size_t>(y - s.y0) * static_cast<size_t>(s.x1 - s.x0) +
                   static_cast<size_t>(x - s.x0)] = static_cast<uint16_t>(v + (v >> 7));
      }
    }
    build_mesh_spans(s);
    crt_dependencies(s);
  } else {
    s.vig_keep.clear();
    plain_dependencies(s);
  }
  s.changed = true;
}

// Per-frame pictures derived from the game picture.
struct Frame {
  // Glow: 160 x 120 plus a border of one texel on every side, for edge clamping.
  uint32_t glow[(GLOW_HEIGHT + 2) * (GLOW_WIDTH + 2) + 8];  // + 8: room for block loads
  uint32_t ambient[AMBIENT_HEIGHT * AMBIENT_WIDTH];
  // The previous frame's picture and decorations, to find what changed.
  uint32_t previous[SCREEN_WIDTH * SCREEN_HEIGHT];
  uint32_t previous_ambient[AMBIENT_HEIGHT * AMBIENT_WIDTH];
  bool have_previous = false;
  // Which rows of the picture differ from `previous`; all of them when it is unknown.
  bool row_changed[SCREEN_HEIGHT];
  bool glow_valid = false;  // glow and padded follow `previous`
  int32_t previous_style = -1;
  const uint32_t* previous_out = nullptr;
  int32_t previous_pitch = 0;
  int32_t dirty[(GAME_TILES_Y + 1) * (GAME_TILES_X + 1)];  // prefix sums of changed game tiles
  std::vector<uint8_t> tiles;
  // The picture with room after its last pixel, so that pixel pairs (and blocks of eight)
  // are read in one load.
  uint32_t padded[SCREEN_WIDTH * SCREEN_HEIGHT + 8];
};

uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum =
        ((a >> shift) & 255) + ((b >> shift) & 255) + ((c >> shift) & 255) + ((d >> shift) & 255);
    out |= ((sum + 2) / 4) << shift;
  }
  return out;
}

// A linear downscale by a whole factor f samples halfway between the two middle texels
// of each f x f cell: the average of those 2 x 2 pixels.
// Only the rows of `out` whose two source rows changed are made again.
void downscale(const uint32_t* picture, const bool* changed, int32_t factor, int32_t w, int32_t h,
               uint32_t* out, int32_t pitch) {
  for (int32_t j = 0; j < h; ++j) {
    const int32_t source = j * factor + factor / 2 - 1;
    if (!changed[source] && !changed[source + 1]) continue;
    const uint32_t* r0 = picture + static_cast<size_t>(source) * SCREEN_WIDTH;
    const uint32_t* r1 = r0 + SCREEN_WIDTH;
    int32_t i = 0;
#if defined(__SSE2__)
    // average4 on the two pixel pairs, read in one load each.
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    for (; i < w; ++i) {
      const int32_t x = i * factor + factor / 2 - 1;
      const __m128i pair =
          _mm_add_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x)), zero),
                        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x)), zero));
      const __m128i sum = _mm_add_epi16(pair, _mm_srli_si128(pair, 8));
      const __m128i average = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
      out[j * pitch + i] =
          static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(average, average))) & 0xFFFFFFu;
    }
#endif
    for (; i < w; ++i) {
      const int32_t x = i * factor + factor / 2 - 1;
      out[j * pitch + i] = average4(r0[x], r0[x + 1], r1[x], r1[x + 1]);
    }
  }
}

// Copies the rows of a 640-wide picture that `changed` marks, each run of them in one
// copy (row by row, the copies were a fifth of the calling thread's share).
void copy_changed_rows(uint32_t* to, const uint32_t* from, const bool* changed) {
  for (int32_t y = 0; y < SCREEN_HEIGHT;) {
    if (!changed[y]) {
      ++y;
      continue;
    }
    int32_t e = y + 1;
    while (e < SCREEN_HEIGHT && changed[e]) ++e;
    const size_t at = static_cast<size_t>(y) * SCREEN_WIDTH;
    std::memcpy(to + at, from + at, static_cast<size_t>(e - y) * SCREEN_WIDTH * 4);
    y = e;
  }
}

// Marks the rows that differ from the previous picture (all when it is not known).
void find_changed_rows(Frame& f, const uint32_t* picture) {
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
    f.row_changed[y] = !f.have_previous ||
                       std::memcmp(picture + static_cast<size_t>(y) * SCREEN_WIDTH,
                                   f.previous + static_cast<size_t>(y) * SCREEN_WIDTH, SCREEN_WIDTH * 4) != 0;
}

// The pictures derived from the game picture, remade only where their source rows changed.
void build_frame(Frame& f, const uint32_t* picture, bool crt) {
  downscale(picture, f.row_changed, SCREEN_WIDTH / AMBIENT_WIDTH, AMBIENT_WIDTH, AMBIENT_HEIGHT, f.ambient,
            AMBIENT_WIDTH);
  if (!crt) {
    f.glow_valid = false;
    return;
  }
  static const std::array<bool, SCREEN_HEIGHT> all = [] {
    std::array<bool, SCREEN_HEIGHT> a{};
    a.fill(true);
    return a;
  }();
  const bool* changed = f.glow_valid ? f.row_changed : all.data();
  copy_changed_rows(f.padded, picture, changed);
  f.glow_valid = true;
  constexpr int32_t P = GLOW_WIDTH + 2;
  downscale(picture, changed, SCREEN_WIDTH / GLOW_WIDTH, GLOW_WIDTH, GLOW_HEIGHT, f.glow + P + 1, P);
  for (int32_t j = 1; j <= GLOW_HEIGHT; ++j) {
    f.glow[j * P] = f.glow[j * P + 1];
    f.glow[j * P + P - 1] = f.glow[j * P + P - 2];
  }
  std::memcpy(f.glow, f.glow + P, P * 4);
  std::memcpy(f.glow + (GLOW_HEIGHT + 1) * P, f.glow + GLOW_HEIGHT * P, P * 4);
}

// (a * (256 - w) + b * w) / 256 on red and blue together, then green.
uint32_t lerp_pixel(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = (((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0xFF00u) * (256 - w) + (b & 0xFF00u) * w + 0x8000u) >> 8) & 0xFF00u;
  return rb | g;
}

uint32_t bilinear_small(const uint32_t* tex, int32_t pitch, int32_t x, int32_t y, uint32_t fx, uint32_t fy,
                        int32_t w, int32_t h) {
  const int32_t x1 = std::min(x + 1, w - 1), y1 = std::min(y + 1, h - 1);
  const uint32_t top = lerp_pixel(tex[y * pitch + x], tex[y * pitch + x1], fx);
  const uint32_t bottom = lerp_pixel(tex[y1 * pitch + x], tex[y1 * pitch + x1], fx);
  return lerp_pixel(top, bottom, fy);
}

uint32_t dim_ambient(uint32_t v) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((v >> shift) & 255) * AMBIENT_DIM + 127) / 255) << shift;
  return out;
}

uint32_t scale_pixel(uint32_t v, uint32_t keep256) {
  const uint32_t rb = ((v & 0xFF00FFu) * keep256 + 0x800080u) >> 8;
  const uint32_t g = ((v & 0xFF00u) * keep256 + 0x8000u) >> 8;
  return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

struct Job {
  const ComposeInput* in;
  const Setup* s;
  const Frame* f;
  uint32_t* out;
  int32_t pitch;
  const uint32_t* copper;
  // Output tiles to compose (1) or keep from the previous frame (0); null: all of them.
  const uint8_t* tiles;
};

// The next run of columns [xa, xb) of row y to compose, from tile t on; t moves past it.
bool next_run(const Job& j, int32_t y, int32_t& t, int32_t& xa, int32_t& xb) {
  const Setup& s = *j.s;
  if (!j.tiles) {
    if (t > 0) return false;
    t = s.tiles_x;
    xa = 0;
    xb = s.width;
    return true;
  }
  const uint8_t* row = j.tiles + static_cast<size_t>(y / TILE_H) * static_cast<size_t>(s.tiles_x);
  while (t < s.tiles_x && !row[t]) ++t;
  if (t >= s.tiles_x) return false;
  xa = t * TILE_W;
  while (t < s.tiles_x && row[t]) ++t;
  xb = std::min(s.width, t * TILE_W);
  return true;
}

// The background under the picture, for columns [from, to): black, copper bars in the
// margins, or the ambient blur.
void background_row(const Job& j, int32_t y, uint32_t* row, int32_t from, int32_t to) {
  const Setup& s = *j.s;
  if (from >= to) return;
  const bool sides = s.dx >= 2;
  if (sides && j.in->side_style == 2) {
    const int32_t ay = s.amb_row[static_cast<size_t>(y)];
    const uint32_t fy = s.amb_row_f[static_cast<size_t>(y)];
    for (int32_t x = from; x < to; ++x)
      row[x] = 0xFF000000u | dim_ambient(bilinear_small(
                                 j.f->ambient, AMBIENT_WIDTH, s.amb_col[static_cast<size_t>(x)], ay,
                                 s.amb_col_f[static_cast<size_t>(x)], fy, AMBIENT_WIDTH, AMBIENT_HEIGHT));
    return;
  }
  if (!sides || j.in->side_style != 1) {
    std::fill(row + from, row + to, 0xFF000000u);
    return;
  }
  // Copper, black, copper: each pixel written once.
  const uint32_t c = j.copper[y];
  const int32_t left_end = std::clamp(s.copper_left_end, from, to),
                right_begin = std::clamp(s.copper_right_begin, left_end, to);
  std::fill(row + from, row + left_end, c);
  std::fill(row + left_end, row + right_begin, 0xFF000000u);
  std::fill(row + right_begin, row + to, c);
}

// Filtered pixels a step: eight or two (and eight plain ones) where the processor has
// the wider registers, four with the baseline ones, one for checking; chosen before the
// workers start, so they only read it.
int32_t pixels_per_step = 0;  // 0: not chosen yet

int32_t usable_pixels_per_step(int32_t wanted) {
  if (wanted < 2) return 1;
#if KRV_WIDE_PIXELS
  if (wanted != 4 && __builtin_cpu_supports("avx2")) return wanted >= 8 ? 8 : 2;
#endif
  return 4;
}

#if KRV_WIDE_PIXELS
// The loops that need AVX2 are in use.
bool wide_loops() { return pixels_per_step == 2 || pixels_per_step == 8; }
#endif

#if KRV_WIDE_PIXELS
#define KRV_AVX2 __attribute__((target("avx2")))
KRV_AVX2 inline __m256i both_halves(__m128i a, __m128i b) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// (u * (256 - w) + v * w + 128) >> 8 in 16-bit lanes: lerp_pixel's arithmetic.
KRV_AVX2 inline __m256i mix_wide(__m256i u, __m256i v, __m256i w) {
  const __m256i a = _mm256_mullo_epi16(u, _mm256_sub_epi16(_mm256_set1_epi16(256), w));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(a, _mm256_mullo_epi16(v, w)), _mm256_set1_epi16(128)), 8);
}

// Eight pixels of u and v blended with the 16-bit lane weights of pixels 0, 1, 4, 5
// (wlo) and 2, 3, 6, 7 (whi): the order in which bytes widen within 128-bit halves.
KRV_AVX2 inline __m256i blend_eight(__m256i u, __m256i v, __m256i wlo, __m256i whi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = mix_wide(_mm256_unpacklo_epi8(u, zero), _mm256_unpacklo_epi8(v, zero), wlo);
  const __m256i hi = mix_wide(_mm256_unpackhi_epi8(u, zero), _mm256_unpackhi_epi8(v, zero), whi);
  return _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// lerp_rows eight pixels a step; returns how many it made.
KRV_AVX2 int32_t lerp_rows_wide(const uint32_t* r, const uint32_t* q, uint32_t w, uint32_t* out, int32_t n) {
  const __m256i wv = _mm256_set1_epi16(static_cast<short>(w));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        blend_eight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i)), wv, wv));
  return i;
}

// The pixels of row at eight columns, by single loads: gathers are slower on some processors.
KRV_AVX2 inline __m256i pick_eight(const uint32_t* row, const int32_t* c) {
  return _mm256_setr_epi32(static_cast<int>(row[c[0]]), static_cast<int>(row[c[1]]),
                           static_cast<int>(row[c[2]]), static_cast<int>(row[c[3]]),
                           static_cast<int>(row[c[4]]), static_cast<int>(row[c[5]]),
                           static_cast<int>(row[c[6]]), static_cast<int>(row[c[7]]));
}

KRV_AVX2 inline __m256i lanes_of(const uint16_t* lanes, int32_t a, int32_t b) {
  return both_halves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * a)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 4 * b)));
}

// The enlargement of a game row across n output columns, eight a step; returns how many it made.
KRV_AVX2 int32_t expand_wide(const int32_t* col_a, const int32_t* col_b, const uint16_t* lanes,
                             const uint32_t* row, uint32_t* out, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        blend_eight(pick_eight(row, col_a + i), pick_eight(row, col_b + i),
                                    lanes_of(lanes, i, i + 4), lanes_of(lanes, i + 2, i + 6)));
  return i;
}
#endif

// Row r blended with row q at weight w of 256, four pixels at a time.
void lerp_rows(const uint32_t* r, const uint32_t* q, uint32_t w, uint32_t* out, int32_t n) {
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w)), wb = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128(),
                opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
#if KRV_WIDE_PIXELS
  if (wide_loops()) i = lerp_rows_wide(r, q, w, out, n);
#endif
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    const auto mix = [&](__m128i u, __m128i v) {
      return _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, wa), _mm_mullo_epi16(v, wb)), half), 8);
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
    const __m128i hi = mix(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  for (; i < n; ++i) out[i] = 0xFF000000u | lerp_pixel(r[i], q[i], w);
}

// One game row enlarged across output columns [ca0, ca1), kept while rows reuse it.
struct ExpandedRow {
  std::vector<uint32_t> pixels;
  int32_t game_row = -1, from = 0, to = 0;
};

const uint32_t* expanded(const Setup& s, const uint32_t* pic, ExpandedRow& e, int32_t gy, int32_t ca0,
                         int32_t ca1) {
  if (e.game_row == gy && e.from == ca0 && e.to == ca1) return e.pixels.data();
  e.pixels.resize(static_cast<size_t>(s.x1 - s.x0));
  const uint32_t* row = pic + static_cast<size_t>(gy) * SCREEN_WIDTH;
  int32_t x = ca0;
#if KRV_WIDE_PIXELS
  if (wide_loops()) {
    const size_t i = static_cast<size_t>(ca0 - s.x0);
    x += expand_wide(&s.col_a[i], &s.col_b[i], &s.col_lanes[4 * i], row, e.pixels.data(), ca1 - ca0);
  }
#endif
#if defined(__SSE2__)
  // Four columns a step; a weight of 0 gives the first pixel exactly, so no branch.
  const __m128i full = _mm_set1_epi16(256), half = _mm_set1_epi16(128), zero = _mm_setzero_si128(),
                opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto mix = [&](__m128i u, __m128i v, __m128i w) {
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, _mm_sub_epi16(full, w)), _mm_mullo_epi16(v, w)), half),
        8);
  };
  for (; x + 4 <= ca1; x += 4) {
    const size_t i = static_cast<size_t>(x - s.x0);
    const int32_t* ia = &s.col_a[i];
    const int32_t* ib = &s.col_b[i];
    const __m128i a = _mm_setr_epi32(static_cast<int>(row[ia[0]]), static_cast<int>(row[ia[1]]),
                                     static_cast<int>(row[ia[2]]), static_cast<int>(row[ia[3]]));
    const __m128i b = _mm_setr_epi32(static_cast<int>(row[ib[0]]), static_cast<int>(row[ib[1]]),
                                     static_cast<int>(row[ib[2]]), static_cast<int>(row[ib[3]]));
    const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.col_lanes[4 * i]));
    const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.col_lanes[4 * i + 8]));
    const __m128i lo = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w01);
    const __m128i hi = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&e.pixels[static_cast<size_t>(x - ca0)]),
                     _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  for (; x < ca1; ++x) {
    const size_t i = static_cast<size_t>(x - s.x0);
    const uint32_t w = s.col_w[i];
    e.pixels[static_cast<size_t>(x - ca0)] =
        0xFF000000u | (w == 0 ? row[s.col_a[i]] : lerp_pixel(row[s.col_a[i]], row[s.col_b[i]], w));
  }
  e.game_row = gy;
  e.from = ca0;
  e.to = ca1;
  return e.pixels.data();
}

// The plain picture: every game row is enlarged across once, then each output row is a
// copy of one such row or a blend of two.
// Copies n pixels to memory that is written, not read: past the first aligned pixel the
// stores bypass the cache, so the frame's lines are not fetched only to be overwritten.
void stream_pixels(uint32_t* dst, const uint32_t* src, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i < n && reinterpret_cast<uintptr_t>(dst + i) % 16 != 0; ++i) dst[i] = src[i];
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
#endif
  std::memcpy(dst + i, src + i, static_cast<size_t>(n - i) * 4);
}

// The plain picture: every game row is enlarged across once, then each output row is a
// copy of one such row or a blend of two, made in a row of its own and streamed out.
void plain_rows(const Job& j, int32_t first, int32_t last) {
  const Setup& s = *j.s;
  const uint32_t* pic = j.in->picture;
  ExpandedRow rows[2];
  std::vector<uint32_t> line(static_cast<size_t>(s.width));
  for (int32_t y = first; y < last; ++y)
    for (int32_t t = 0, xa = 0, xb = 0; next_run(j, y, t, xa, xb);) {
      uint32_t* row = line.data();  // columns at their own index, as in the output row
      const auto done = [&] {
        stream_pixels(j.out + static_cast<size_t>(y) * static_cast<size_t>(j.pitch) + xa, row + xa, xb - xa);
      };
      if (y < s.y0 || y >= s.y1) {
        background_row(j, y, row, xa, xb);
        done();
        continue;
      }
      background_row(j, y, row, xa, std::min(xb, s.x0));
      background_row(j, y, row, std::max(xa, s.x1), xb);
      const int32_t ca0 = std::max(xa, s.x0), ca1 = std::min(xb, s.x1);
      if (ca0 < ca1) {
        const size_t r = static_cast<size_t>(y - s.y0);
        const int32_t ga = s.row_a[r], gb = s.row_b[r];
        const uint32_t wy = s.row_w[r];
        // Keep whichever expanded row the next output rows still need.
        ExpandedRow& ea = rows[0].game_row == ga
                              ? rows[0]
                              : (rows[1].game_row == ga
                                     ? rows[1]
                                     : rows[rows[1].game_row == gb ? 0 : (rows[0].game_row == gb ? 1 : 0)]);
        const uint32_t* a = expanded(s, pic, ea, ga, ca0, ca1);
        if (wy == 0) {
          std::memcpy(row + ca0, a, static_cast<size_t>(ca1 - ca0) * 4);
        } else {
          ExpandedRow& eb = &ea == &rows[0] ? rows[1] : rows[0];
          const uint32_t* b = expanded(s, pic, eb, gb, ca0, ca1);
          lerp_rows(a, b, wy, row + ca0, ca1 - ca0);
        }
      }
      done();
    }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed stores are seen by whoever reads the frame next
#endif
}

__m128i weight_lanes[257];  // (256 - f, f) in the two halves, the unused lane 0
// Per-channel weights of two neighbouring intermediate texels read as the game pixels c
// and c + 1: by stripe classes (c0, c1), whether both texels lie in game pixel c (then
// all weight goes to it), and the fraction. Indexed ((c0 * 4 + c1) * 2 + same) * 256 + f.
__m128i pair_weights[4 * 4 * 2 * 256];
int32_t glow_rows[257];  // f x GLOW_ALPHA x 4
// pair_weights with the two taps' weights of each channel side by side: (a, b) per 32 bits.
__m128i pair_lanes[4 * 4 * 2 * 256];
// The eight-pixel loop computes glow_rows by an integer formula instead of reading it;
// it runs only where that gives the table's values.
bool weights_by_formula = false;

constexpr int32_t glow_row_formula(int32_t f) { return ((64 * f + 25) * 5243) >> 18; }

#if KRV_WIDE_PIXELS
void init_eight_constants();
#endif

void init_lanes() {
  static bool done = false;
  if (done) return;
  for (int c0 = 0; c0 < 4; ++c0)
    for (int c1 = 0; c1 < 4; ++c1)
      for (int same = 0; same < 2; ++same)
        for (int f = 0; f < 256; ++f) {
          short lanes[8] = {};
          for (int ch = 0; ch < 3; ++ch) {
            // Lane ch is blue, green, red in memory order.
            const auto factor = [&](int c) {
              return c == 3 ? 255 : static_cast<int>((stripe_colour(c) >> (8 * ch)) & 255);
            };
            const double w0 = (256 - f) * factor(c0) / 255.0, w1 = f * factor(c1) / 255.0;
            const int a = static_cast<int>(std::lround(w0)), b = static_cast<int>(std::lround(w1));
            lanes[ch] = static_cast<short>(same ? a + b : a);
            lanes[4 + ch] = static_cast<short>(same ? 0 : b);
          }
          const size_t at = static_cast<size_t>(((c0 * 4 + c1) * 2 + same) * 256 + f);
          pair_weights[at] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
          pair_lanes[at] = _mm_setr_epi16(lanes[0], lanes[4], lanes[1], lanes[5], lanes[2], lanes[6], 0, 0);
        }
  for (int f = 0; f <= 256; ++f) {
    const short c = static_cast<short>(256 - f), d = static_cast<short>(f);
    weight_lanes[f] = _mm_setr_epi16(c, c, c, 0, d, d, d, 0);
    glow_rows[f] = static_cast<int32_t>(std::lround(f * GLOW_ALPHA * 4));
  }
#if KRV_WIDE_PIXELS
  init_eight_constants();
#endif
  weights_by_formula = true;
  for (int f = 0; f <= 256; ++f)
    if (glow_row_formula(f) != glow_rows[f]) weights_by_formula = false;
  done = true;
}

// Two neighbouring pixels weighted per channel and summed: 4 lanes, 256 x the value, halved.
inline __m128i weighted_pair(const uint32_t* at, __m128i weights) {
  const __m128i px =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
  const __m128i h = _mm_mullo_epi16(px, weights);
  return _mm_srli_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), 1);
}

// top * wt + bottom * wb in 32-bit lanes.
inline __m128i blend_rows(__m128i top, __m128i bottom, int32_t wt, int32_t wb) {
  return _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), _mm_set1_epi32(wt | (wb << 16)));
}

// What the filtered picture's pixels are made from.
struct CrtTables {
  const uint32_t* pic;  // the padded game picture
  const uint32_t* glow;
  const int32_t* icol;
  const int32_t* combo;
  const int32_t* irow;
  const uint16_t* ikeep;
  const uint32_t* isame;
  bool striped;  // the stripe mask is drawn: per-channel weights, read from pair_lanes
};
constexpr int32_t GP = GLOW_WIDTH + 2;

// Filtered pixels [x, end) of a span whose coordinates at x are sx, sy, gx, gy, one at a time.
void span_pixels_one(const CrtTables& t, uint32_t* row, const uint16_t* keep, int32_t x, int32_t end,
                     int32_t sx, int32_t sy, int32_t gx, int32_t gy, const Steps& d) {
  for (; x < end; ++x, sx += d.sx, sy += d.sy, gx += d.gx, gy += d.gy) {
    // Intermediate picture: game pixels weighted by position, scanline and stripe.
    const int32_t ix = sx >> 16, iy = sy >> 16;
    const int32_t fx = (sx >> 8) & 255, fyi = (sy >> 8) & 255;
    const __m128i hw = pair_weights[t.combo[ix] + fx];
    const int32_t c0 = t.icol[ix];
    const __m128i top = weighted_pair(t.pic + static_cast<size_t>(t.irow[iy]) * SCREEN_WIDTH + c0, hw);
    const __m128i bottom = weighted_pair(t.pic + static_cast<size_t>(t.irow[iy + 1]) * SCREEN_WIDTH + c0, hw);
    const __m128i picture = blend_rows(top, bottom, ((256 - fyi) * t.ikeep[iy] + 128) >> 8,
                                       (fyi * t.ikeep[iy + 1] + 128) >> 8);  // value << 15
    // Glow at its alpha (the alpha carried by the row weights, 4 x finer).
    const int32_t gix = gx >> 16, giy = gy >> 16;
    const int32_t gfx = (gx >> 8) & 255, gfy = (gy >> 8) & 255;
    const uint32_t* g0 = t.glow + giy * GP + gix;
    const __m128i gw = weight_lanes[gfx];
    const __m128i glowed = blend_rows(weighted_pair(g0, gw), weighted_pair(g0 + GP, gw), glow_rows[256 - gfy],
                                      glow_rows[gfy]);  // value << 17
    const __m128i sum32 = _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(picture, _mm_set1_epi32(1 << 14)), 15),
                                        _mm_srli_epi32(_mm_add_epi32(glowed, _mm_set1_epi32(1 << 16)), 17));
    __m128i sum = _mm_min_epi16(_mm_packs_epi32(sum32, sum32), _mm_set1_epi16(255));
    // Vignette.
    sum = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(sum, _mm_set1_epi16(static_cast<short>(keep[x]))), _mm_set1_epi16(128)),
        8);
    row[x] = 0xFF000000u | static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
  }
}

// The channels of the pixel at `at` and of its right neighbour as 16-bit (left, right)
// pairs: blue, green, red, alpha.
inline __m128i tap_pairs(const uint32_t* at) {
  const __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, _mm_srli_epi64(both, 32)), _mm_setzero_si128());
}

// weighted_pair on tap_pairs: (left * wl + right * wr) / 2 per channel, in 32-bit lanes.
inline __m128i weigh_taps(const uint32_t* at, __m128i weights) {
  return _mm_srli_epi32(_mm_madd_epi16(tap_pairs(at), weights), 1);
}

// blend_rows on weigh_taps' lanes: top * wt + bottom * wb, the weights as a (wt, wb) pair.
inline __m128i blend_taps(__m128i top, __m128i bottom, __m128i weights) {
  return _mm_madd_epi16(_mm_or_si128(top, _mm_slli_epi32(bottom, 16)), weights);
}

// glow_row_formula per 32-bit lane (for f <= 256 the product fits the 16-bit multiply).
inline __m128i glow_row_four(__m128i f) {
  return _mm_srli_epi32(
      _mm_madd_epi16(_mm_add_epi32(_mm_slli_epi32(f, 6), _mm_set1_epi32(25)), _mm_set1_epi32(5243)), 18);
}

// Pixel i of four: the channel sums before the vignette, as in span_pixels_one. `rows`,
// `glow_rows4` and `glow_columns` hold the pixel's (first, second) weight pair in lane i.
template <int i>
inline __m128i filtered_of_four(const CrtTables& t, const uint32_t* top, const uint32_t* bottom,
                                const uint32_t* g0, int32_t sx, int32_t gx, const Steps& d, __m128i rows,
                                __m128i glow_rows4, __m128i glow_columns) {
  constexpr int lane = i * 0x55;
  const int32_t s = sx + i * d.sx, ix = s >> 16;
  const __m128i hw = pair_lanes[t.combo[ix] + ((s >> 8) & 255)];
  const int32_t c0 = t.icol[ix];
  const __m128i picture =
      blend_taps(weigh_taps(top + c0, hw), weigh_taps(bottom + c0, hw), _mm_shuffle_epi32(rows, lane));
  const uint32_t* g = g0 + ((gx + i * d.gx) >> 16);
  const __m128i gw = _mm_shuffle_epi32(glow_columns, lane);
  const __m128i glowed =
      blend_taps(weigh_taps(g, gw), weigh_taps(g + GP, gw), _mm_shuffle_epi32(glow_rows4, lane));
  return _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(picture, _mm_set1_epi32(1 << 14)), 15),
                       _mm_srli_epi32(_mm_add_epi32(glowed, _mm_set1_epi32(1 << 16)), 17));
}

// Four filtered pixels a step with the baseline registers (every x86-64 processor, and
// the page's wasm SIMD). Each pixel's channels stay in a register of its own, as
// (left, right) and (top, bottom) pairs of 16-bit lanes, with span_pixels_one's values
// and widths; the row and column weights of the four are made together. A step whose
// pixels read two pairs of picture or glow rows goes one pixel at a time.
void span_pixels_four(const CrtTables& t, uint32_t* row, const uint16_t* keep, int32_t x, int32_t end,
                      int32_t sx, int32_t sy, int32_t gx, int32_t gy, const Steps& d) {
  const __m128i byte = _mm_set1_epi32(255), full = _mm_set1_epi32(256), one_high = _mm_set1_epi32(1 << 16);
  const __m128i step_sy = _mm_setr_epi32(0, d.sy, 2 * d.sy, 3 * d.sy),
                step_gx = _mm_setr_epi32(0, d.gx, 2 * d.gx, 3 * d.gx),
                step_gy = _mm_setr_epi32(0, d.gy, 2 * d.gy, 3 * d.gy);
  const __m128i most = _mm_set1_epi16(255), half = _mm_set1_epi16(128),
                opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= end; x += 4, sx += 4 * d.sx, sy += 4 * d.sy, gx += 4 * d.gx, gy += 4 * d.gy) {
    const int32_t iy = sy >> 16, giy = gy >> 16;
    // The coordinates are affine, so the first and last pixel bound the four.
    if (iy != (sy + 3 * d.sy) >> 16 || giy != (gy + 3 * d.gy) >> 16) {
      span_pixels_one(t, row, keep, x, x + 4, sx, sy, gx, gy, d);
      continue;
    }
    // ((256 - f) * keep + 128) >> 8 and (f * keep + 128) >> 8 as (f, 1) . (keep, 128).
    const __m128i fy = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_set1_epi32(sy), step_sy), 8), byte);
    const __m128i wt = _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(_mm_sub_epi32(full, fy), one_high),
                                                     _mm_set1_epi32(t.ikeep[iy] | 128 << 16)),
                                      8);
    const __m128i wb = _mm_srli_epi32(
        _mm_madd_epi16(_mm_or_si128(fy, one_high), _mm_set1_epi32(t.ikeep[iy + 1] | 128 << 16)), 8);
    const __m128i rows = _mm_or_si128(wt, _mm_slli_epi32(wb, 16));
    const __m128i gfy = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_set1_epi32(gy), step_gy), 8), byte);
    const __m128i glow_rows4 =
        _mm_or_si128(glow_row_four(_mm_sub_epi32(full, gfy)), _mm_slli_epi32(glow_row_four(gfy), 16));
    const __m128i gfx = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_set1_epi32(gx), step_gx), 8), byte);
    const __m128i glow_columns = _mm_or_si128(_mm_sub_epi32(full, gfx), _mm_slli_epi32(gfx, 16));
    const uint32_t* top = t.pic + static_cast<size_t>(t.irow[iy]) * SCREEN_WIDTH;
    const uint32_t* bottom = t.pic + static_cast<size_t>(t.irow[iy + 1]) * SCREEN_WIDTH;
    const uint32_t* g0 = t.glow + giy * GP;
    const __m128i s0 = filtered_of_four<0>(t, top, bottom, g0, sx, gx, d, rows, glow_rows4, glow_columns);
    const __m128i s1 = filtered_of_four<1>(t, top, bottom, g0, sx, gx, d, rows, glow_rows4, glow_columns);
    const __m128i s2 = filtered_of_four<2>(t, top, bottom, g0, sx, gx, d, rows, glow_rows4, glow_columns);
    const __m128i s3 = filtered_of_four<3>(t, top, bottom, g0, sx, gx, d, rows, glow_rows4, glow_columns);
    // The vignette: pixels 0, 1 and 2, 3 side by side in 16-bit channels.
    const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + x));
    const __m128i kk = _mm_unpacklo_epi16(k, k);
    const auto veil = [&](__m128i a, __m128i b, __m128i factors) {
      const __m128i v = _mm_min_epi16(_mm_packs_epi32(a, b), most);
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, factors), half), 8);
    };
    const __m128i lo = veil(s0, s1, _mm_unpacklo_epi32(kk, kk)),
                  hi = veil(s2, s3, _mm_unpackhi_epi32(kk, kk));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  span_pixels_one(t, row, keep, x, end, sx, sy, gx, gy, d);
}

#if KRV_WIDE_PIXELS
// The same arithmetic on two pixels at once, one in each half of the wider registers:
// every operation used works within 128-bit halves, so each half is exactly the above.

// weighted_pair for two pixels: a in the lower half, b in the upper.
KRV_AVX2 inline __m256i weighted_pairs(const uint32_t* a, const uint32_t* b, __m256i w) {
  const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
  const __m128i ab = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(b)));
  const __m256i h = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(ab), w);
  return _mm256_srli_epi16(_mm256_add_epi16(h, _mm256_srli_si256(h, 8)), 1);
}

KRV_AVX2 void span_pixels_two(const CrtTables& t, uint32_t* row, const uint16_t* keep, int32_t x, int32_t end,
                              int32_t sx, int32_t sy, int32_t gx, int32_t gy, const Steps& d) {
  const __m256i round_p = _mm256_set1_epi32(1 << 14), round_g = _mm256_set1_epi32(1 << 16);
  const __m256i most = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 2 <= end; x += 2) {
    const int32_t sxa = sx, sya = sy, gxa = gx, gya = gy;
    const int32_t sxb = sx + d.sx, syb = sy + d.sy, gxb = gx + d.gx, gyb = gy + d.gy;
    sx = sxb + d.sx;
    sy = syb + d.sy;
    gx = gxb + d.gx;
    gy = gyb + d.gy;
    const int32_t ixa = sxa >> 16, iya = sya >> 16, ixb = sxb >> 16, iyb = syb >> 16;
    const int32_t fya = (sya >> 8) & 255, fyb = (syb >> 8) & 255;
    const __m256i hw = both_halves(pair_weights[t.combo[ixa] + ((sxa >> 8) & 255)],
                                   pair_weights[t.combo[ixb] + ((sxb >> 8) & 255)]);
    const uint32_t* pa = t.pic + t.icol[ixa];
    const uint32_t* pb = t.pic + t.icol[ixb];
    const __m256i top = weighted_pairs(pa + static_cast<size_t>(t.irow[iya]) * SCREEN_WIDTH,
                                       pb + static_cast<size_t>(t.irow[iyb]) * SCREEN_WIDTH, hw);
    const __m256i bottom = weighted_pairs(pa + static_cast<size_t>(t.irow[iya + 1]) * SCREEN_WIDTH,
                                          pb + static_cast<size_t>(t.irow[iyb + 1]) * SCREEN_WIDTH, hw);
    const __m256i wt = both_halves(_mm_set1_epi32((((256 - fya) * t.ikeep[iya] + 128) >> 8) |
                                                  (((fya * t.ikeep[iya + 1] + 128) >> 8) << 16)),
                                   _mm_set1_epi32((((256 - fyb) * t.ikeep[iyb] + 128) >> 8) |
                                                  (((fyb * t.ikeep[iyb + 1] + 128) >> 8) << 16)));
    const __m256i picture = _mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), wt);
    const int32_t gfya = (gya >> 8) & 255, gfyb = (gyb >> 8) & 255;
    const uint32_t* ga = t.glow + (gya >> 16) * GP + (gxa >> 16);
    const uint32_t* gb = t.glow + (gyb >> 16) * GP + (gxb >> 16);
    const __m256i gw = both_halves(weight_lanes[(gxa >> 8) & 255], weight_lanes[(gxb >> 8) & 255]);
    const __m256i gtop = weighted_pairs(ga, gb, gw), gbottom = weighted_pairs(ga + GP, gb + GP, gw);
    const __m256i glowed =
        _mm256_madd_epi16(_mm256_unpacklo_epi16(gtop, gbottom),
                          both_halves(_mm_set1_epi32(glow_rows[256 - gfya] | (glow_rows[gfya] << 16)),
                                      _mm_set1_epi32(glow_rows[256 - gfyb] | (glow_rows[gfyb] << 16))));
    const __m256i sum32 = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(picture, round_p), 15),
                                           _mm256_srli_epi32(_mm256_add_epi32(glowed, round_g), 17));
    __m256i sum = _mm256_min_epi16(_mm256_packs_epi32(sum32, sum32), most);
    sum = _mm256_srli_epi16(
        _mm256_add_epi16(
            _mm256_mullo_epi16(sum, both_halves(_mm_set1_epi16(static_cast<short>(keep[x])),
                                                _mm_set1_epi16(static_cast<short>(keep[x + 1])))),
            half),
        8);
    const __m256i bytes = _mm256_packus_epi16(sum, sum);
    const __m128i out = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(out, opaque));
  }
  if (x < end) span_pixels_one(t, row, keep, x, end, sx, sy, gx, gy, d);
}

// Eight filtered pixels a step, one per 32-bit lane. Where the eight pixels read one
// pair of picture rows and one pair of glow rows, and their taps lie within eight
// neighbouring pixels of those rows, each row is read in one load and the taps picked
// from it by lane; other steps, and the span's last pixels, go the two-pixel way. The
// arithmetic is span_pixels_one's, channel by channel in the same order and widths.

// The eight-pixel loop's constants, read from memory: made in registers they would be
// rebuilt on every step (there are too few registers to keep them), three instructions each.
struct EightConstants {
  __m256i byte, full, one_high, opaque, seven, one, round_picture, most, round, glow_step, glow_factor;
};
EightConstants eight_constants;

void init_eight_constants() {
  const auto fill = [](__m256i& v, uint32_t value) {
    uint32_t lanes[8];
    std::fill(lanes, lanes + 8, value);
    std::memcpy(&v, lanes, sizeof v);
  };
  EightConstants& k = eight_constants;
  fill(k.byte, 255);
  fill(k.full, 256);
  fill(k.one_high, 1u << 16);
  fill(k.opaque, 0xFF000000u);
  fill(k.seven, 7);
  fill(k.one, 1);
  fill(k.round_picture, 1u << 14);
  fill(k.most, 255 | 255u << 16);
  fill(k.round, 128 | 128u << 16);
  fill(k.glow_step, 25 | 25u << 16);
  fill(k.glow_factor, 5243 | 5243u << 16);
}

// Widening bytes pairs pixels (0, 4), (1, 5), (2, 6), (3, 7) in the 128-bit halves;
// pairing i's per-pixel 32-bit value is lane i of each half, spread by a shuffle.
template <int i>
KRV_AVX2 inline __m256i of_pairing(__m256i v) {
  return _mm256_shuffle_epi32(v, i * 0x55);
}

// Pairing i of the bytes of p and q interleaved: 16-bit (p, q) pairs per channel, from
// lo = unpacklo_epi8(p, q) (pairings 0, 1) or hi = unpackhi_epi8(p, q) (2, 3).
template <int i>
KRV_AVX2 inline __m256i widened(__m256i lo, __m256i hi) {
  const __m256i zero = _mm256_setzero_si256();
  if constexpr (i == 0) return _mm256_unpacklo_epi8(lo, zero);
  if constexpr (i == 1) return _mm256_unpackhi_epi8(lo, zero);
  if constexpr (i == 2) return _mm256_unpacklo_epi8(hi, zero);
  return _mm256_unpackhi_epi8(hi, zero);
}

// One row pair's taps weighted per channel ((p * wp + q * wq) / 2, as weighted_pair) and
// blended as blend_rows: top * wt + bottom * wb, the row weights as (wt, wb) pairs.
KRV_AVX2 inline __m256i weigh_and_blend(__m256i top, __m256i bottom, __m256i w, __m256i rows) {
  // Each weighted sum is below 1 << 16, so bottom << 15 has bottom / 2 in its upper 16 bits.
  const __m256i t = _mm256_srli_epi32(_mm256_madd_epi16(top, w), 1);
  const __m256i b = _mm256_slli_epi32(_mm256_madd_epi16(bottom, w), 15);
  return _mm256_madd_epi16(_mm256_blend_epi16(t, b, 0xAA), rows);
}

// (256 - f) | f << 16 for the fraction f in bits 8-15 of every lane.
KRV_AVX2 inline __m256i fraction_pairs(__m256i coordinate) {
  const __m256i f = _mm256_and_si256(_mm256_srli_epi32(coordinate, 8), eight_constants.byte);
  return _mm256_or_si256(_mm256_sub_epi32(eight_constants.full, f), _mm256_slli_epi32(f, 16));
}

// table[rel] per lane, for rel in [0, wide ? 16 : 8).
KRV_AVX2 inline __m256i pick_sixteen(const uint32_t* table, __m256i rel, bool wide) {
  const __m256i lo =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)), rel);
  if (!wide) return lo;
  const __m256i hi =
      _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8)), rel);
  return _mm256_blendv_epi8(lo, hi, _mm256_cmpgt_epi32(rel, eight_constants.seven));
}

// The taps at columns c + cols and c + cols1 of game row a, or of row b in the lanes of
// `second` (unless `one_row`), each row read in one load, as the byte pairs (p, q).
KRV_AVX2 inline void row_taps(const uint32_t* pic, int32_t a, int32_t b, int32_t c, __m256i cols,
                              __m256i cols1, __m256i second, bool one_row, __m256i& lo, __m256i& hi) {
  const __m256i ra =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pic + static_cast<size_t>(a) * SCREEN_WIDTH + c));
  __m256i p = _mm256_permutevar8x32_epi32(ra, cols), q = _mm256_permutevar8x32_epi32(ra, cols1);
  if (!one_row) {
    const __m256i rb =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pic + static_cast<size_t>(b) * SCREEN_WIDTH + c));
    p = _mm256_blendv_epi8(p, _mm256_permutevar8x32_epi32(rb, cols), second);
    q = _mm256_blendv_epi8(q, _mm256_permutevar8x32_epi32(rb, cols1), second);
  }
  lo = _mm256_unpacklo_epi8(p, q);
  hi = _mm256_unpackhi_epi8(p, q);
}

// The byte pairs of the glow taps at columns rel and rel + 1 of the eight glow pixels at g.
KRV_AVX2 inline void glow_taps(const uint32_t* g, __m256i rel, __m256i rel1, __m256i& lo, __m256i& hi) {
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g));
  const __m256i p = _mm256_permutevar8x32_epi32(r, rel), q = _mm256_permutevar8x32_epi32(r, rel1);
  lo = _mm256_unpacklo_epi8(p, q);
  hi = _mm256_unpackhi_epi8(p, q);
}

// The byte pairs of the eight pixels' taps, and their weights as one 32-bit value per
// pixel (or, striped, the pair_lanes entries per pixel).
struct EightTaps {
  __m256i top_lo, top_hi, bottom_lo, bottom_hi;      // picture
  __m256i gtop_lo, gtop_hi, gbottom_lo, gbottom_hi;  // glow
  __m256i columns, rows, glow_columns, glow_rows;
  const uint32_t* at;  // striped: the byte offset of each pixel's entry in pair_lanes
};

// The pair_lanes entry at a byte offset (unsigned, so it needs no widening to an address).
inline __m128i lanes_at(uint32_t offset) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(pair_lanes) + offset));
}

// Pairing i's channel sums before the vignette, made end to end so that few registers are live.
template <bool striped, int i>
KRV_AVX2 inline __m256i eight_sums(const EightTaps& e) {
  __m256i hw;
  if constexpr (striped)
    hw = _mm256_inserti128_si256(_mm256_castsi128_si256(lanes_at(e.at[i])), lanes_at(e.at[i + 4]), 1);
  else
    hw = of_pairing<i>(e.columns);
  const __m256i picture = weigh_and_blend(widened<i>(e.top_lo, e.top_hi),
                                          widened<i>(e.bottom_lo, e.bottom_hi), hw, of_pairing<i>(e.rows));
  const __m256i glowed =
      weigh_and_blend(widened<i>(e.gtop_lo, e.gtop_hi), widened<i>(e.gbottom_lo, e.gbottom_hi),
                      of_pairing<i>(e.glow_columns), of_pairing<i>(e.glow_rows));
  return _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(picture, eight_constants.round_picture), 15),
                          _mm256_srli_epi32(_mm256_add_epi32(glowed, eight_constants.one_high), 17));
}

constexpr int32_t TAIL = 2;

template <bool striped>
KRV_AVX2 void span_pixels_eight(const CrtTables& t, uint32_t* row, const uint16_t* keep, int32_t x,
                                int32_t end, int32_t sx, int32_t sy, int32_t gx, int32_t gy, const Steps& d) {
  const EightConstants& k = eight_constants;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step_sx = _mm256_mullo_epi32(lane, _mm256_set1_epi32(d.sx)),
                step_sy = _mm256_mullo_epi32(lane, _mm256_set1_epi32(d.sy)),
                step_gx = _mm256_mullo_epi32(lane, _mm256_set1_epi32(d.gx)),
                step_gy = _mm256_mullo_epi32(lane, _mm256_set1_epi32(d.gy));
  for (; x + 8 <= end; x += 8) {
    const int32_t sxe = sx + 7 * d.sx, sye = sy + 7 * d.sy, gxe = gx + 7 * d.gx, gye = gy + 7 * d.gy;
    const int32_t iy = std::min(sy >> 16, sye >> 16), iy_hi = std::max(sy >> 16, sye >> 16), giy = gy >> 16;
    const int32_t ix_lo = std::min(sx >> 16, sxe >> 16), ix_hi = std::max(sx >> 16, sxe >> 16);
    const int32_t gix_lo = std::min(gx >> 16, gxe >> 16), gix_hi = std::max(gx >> 16, gxe >> 16);
    const int32_t c_lo = t.icol[ix_lo], c_hi = t.icol[ix_hi];
    // The pixels' texel rows are iy, iy + 1 or iy + 1, iy + 2.
    if (iy_hi - iy > 1 || giy != gye >> 16 || ix_hi - ix_lo > 15 || gix_hi - gix_lo > 6 || c_hi - c_lo > 6) {
      span_pixels_two(t, row, keep, x, x + 8, sx, sy, gx, gy, d);
    } else {
      const __m256i vsx = _mm256_add_epi32(_mm256_set1_epi32(sx), step_sx),
                    vsy = _mm256_add_epi32(_mm256_set1_epi32(sy), step_sy),
                    vgx = _mm256_add_epi32(_mm256_set1_epi32(gx), step_gx),
                    vgy = _mm256_add_epi32(_mm256_set1_epi32(gy), step_gy);
      EightTaps e;
      // The intermediate picture's taps and their per-channel weights. Texels ix_lo to
      // ix_lo + 15 cover the eight pixels (an intermediate picture up to twice as wide
      // as the output); where they lie within eight, one pick from a table does.
      const bool wide = ix_hi - ix_lo > 7;
      const __m256i rel = _mm256_sub_epi32(_mm256_srai_epi32(vsx, 16), _mm256_set1_epi32(ix_lo));
      const __m256i cols =
          _mm256_sub_epi32(pick_sixteen(reinterpret_cast<const uint32_t*>(t.icol + ix_lo), rel, wide),
                           _mm256_set1_epi32(c_lo));
      alignas(32) uint32_t at[8];
      if constexpr (striped) {
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(at),
            _mm256_slli_epi32(
                _mm256_add_epi32(pick_sixteen(reinterpret_cast<const uint32_t*>(t.combo + ix_lo), rel, wide),
                                 _mm256_and_si256(_mm256_srli_epi32(vsx, 8), k.byte)),
                4));
        e.at = at;
      } else {
        // (256 - f, f), or all to the first tap where both taps are one game pixel.
        e.columns = _mm256_blendv_epi8(fraction_pairs(vsx), k.full, pick_sixteen(t.isame + ix_lo, rel, wide));
        e.at = nullptr;
      }
      const __m256i cols1 = _mm256_add_epi32(cols, k.one);
      const bool one_row = iy == iy_hi;
      const __m256i lower = _mm256_cmpeq_epi32(_mm256_srai_epi32(vsy, 16), _mm256_set1_epi32(iy_hi));
      row_taps(t.pic, t.irow[iy], t.irow[iy_hi], c_lo, cols, cols1, lower, one_row, e.top_lo, e.top_hi);
      row_taps(t.pic, t.irow[iy + 1], t.irow[iy_hi + 1], c_lo, cols, cols1, lower, one_row, e.bottom_lo,
               e.bottom_hi);
      // Row weights with the scanline factors, ((256 - f) * keep + 128) >> 8 and
      // (f * keep + 128) >> 8, as (2 f * 64 keep + (1 << 14)) >> 15: the rounding high
      // multiply, with both factors within its signed 16 bits.
      const auto keeps = [&](int32_t r) {
        return static_cast<int32_t>((t.ikeep[r] | static_cast<uint32_t>(t.ikeep[r + 1]) << 16) << 6);
      };
      __m256i keep_pairs = _mm256_set1_epi32(keeps(iy));
      if (!one_row) keep_pairs = _mm256_blendv_epi8(keep_pairs, _mm256_set1_epi32(keeps(iy_hi)), lower);
      e.rows = _mm256_mulhrs_epi16(_mm256_slli_epi16(fraction_pairs(vsy), 1), keep_pairs);
      // The glow.
      const __m256i grel = _mm256_sub_epi32(_mm256_srai_epi32(vgx, 16), _mm256_set1_epi32(gix_lo));
      const __m256i grel1 = _mm256_add_epi32(grel, k.one);
      const uint32_t* g0 = t.glow + giy * GP + gix_lo;
      glow_taps(g0, grel, grel1, e.gtop_lo, e.gtop_hi);
      glow_taps(g0 + GP, grel, grel1, e.gbottom_lo, e.gbottom_hi);
      e.glow_columns = fraction_pairs(vgx);
      // glow_rows[256 - f] | glow_rows[f] << 16, by its formula in 16-bit lanes (for f <=
      // 256, 64 f + 25 fits and the product's bits 16-31 are the high multiply).
      e.glow_rows = _mm256_srli_epi16(
          _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_slli_epi16(fraction_pairs(vgy), 6), k.glow_step),
                             k.glow_factor),
          2);
      // Pixels (0, 1 | 4, 5) and (2, 3 | 6, 7) as 16-bit channels, then the vignette.
      __m256i kv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + x)));
      kv = _mm256_or_si256(kv, _mm256_slli_epi32(kv, 16));
      __m256i a =
          _mm256_min_epi16(_mm256_packs_epi32(eight_sums<striped, 0>(e), eight_sums<striped, 1>(e)), k.most);
      a = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_shuffle_epi32(kv, _MM_SHUFFLE(1, 1, 0, 0))), k.round),
          8);
      __m256i b =
          _mm256_min_epi16(_mm256_packs_epi32(eight_sums<striped, 2>(e), eight_sums<striped, 3>(e)), k.most);
      b = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_shuffle_epi32(kv, _MM_SHUFFLE(3, 3, 2, 2))), k.round),
          8);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x),
                          _mm256_or_si256(_mm256_packus_epi16(a, b), k.opaque));
    }
    sx += 8 * d.sx;
    sy += 8 * d.sy;
    gx += 8 * d.gx;
    gy += 8 * d.gy;
    // The last pixels as the last eight of the span, made again where they overlap (to
    // the same bytes); up to TAIL of them cost less the two-pixel way.
    if (x + 8 + TAIL < end && x + 16 > end) {
      const int32_t back = x + 16 - end;
      sx -= back * d.sx;
      sy -= back * d.sy;
      gx -= back * d.gx;
      gy -= back * d.gy;
      x -= back;
    }
  }
  if (x < end) span_pixels_two(t, row, keep, x, end, sx, sy, gx, gy, d);  // a span shorter than eight
}

#endif

void span_pixels(const CrtTables& t, uint32_t* row, const uint16_t* keep, int32_t x, int32_t end, int32_t sx,
                 int32_t sy, int32_t gx, int32_t gy, const Steps& d) {
#if KRV_WIDE_PIXELS
  if (pixels_per_step == 8 && weights_by_formula) {
    if (t.striped)
      span_pixels_eight<true>(t, row, keep, x, end, sx, sy, gx, gy, d);
    else
      span_pixels_eight<false>(t, row, keep, x, end, sx, sy, gx, gy, d);
    return;
  }
  if (wide_loops()) {
    span_pixels_two(t, row, keep, x, end, sx, sy, gx, gy, d);
    return;
  }
#endif
  if (pixels_per_step == 4 && weights_by_formula) {
    span_pixels_four(t, row, keep, x, end, sx, sy, gx, gy, d);
    return;
  }
  span_pixels_one(t, row, keep, x, end, sx, sy, gx, gy, d);
}

void crt_rows(const Job& j, int32_t first, int32_t last) {
  const Setup& s = *j.s;
  const CrtTables tables{
      j.f->padded,        j.f->glow,           s.inter_col.data(),  s.inter_combo.data(),
      s.inter_row.data(), s.inter_keep.data(), s.inter_same.data(), scanline_plan(s.k).stripe_mask != 0};
  std::vector<uint32_t> line(static_cast<size_t>(s.width));
  for (int32_t y = first; y < last; ++y)
    for (int32_t t = 0, xa = 0, xb = 0; next_run(j, y, t, xa, xb);) {
      // Made in a row of its own, at the output's column indices, then streamed out.
      uint32_t* row = line.data();
      uint32_t* out = j.out + static_cast<size_t>(y) * static_cast<size_t>(j.pitch);
      if (y < s.y0 || y >= s.y1) {
        background_row(j, y, row, xa, xb);
        stream_pixels(out + xa, row + xa, xb - xa);
        continue;
      }
      const int32_t ka = std::max(xa, s.x0), kb = std::min(xb, s.x1);
      // The vignette's factor of 256 for this row, at the output's column indices.
      const uint16_t* keep =
          s.vig_keep.data() + static_cast<size_t>(y - s.y0) * static_cast<size_t>(s.x1 - s.x0) - s.x0;
      // The background only where the bent picture leaves gaps; there it shows through
      // the vignette (black stays black).
      const bool veiled = s.dx >= 2 && j.in->side_style == 2;
      const auto gap = [&](int32_t a, int32_t b) {
        a = std::max(a, xa);
        b = std::min(b, xb);
        if (a >= b) return;
        background_row(j, y, row, a, b);
        if (veiled)
          for (int32_t x = std::max(a, ka); x < std::min(b, kb); ++x)
            row[x] = 0xFF000000u | scale_pixel(row[x], keep[x]);
      };
      int32_t covered = xa;
      // The row's spans lie left to right: from the first that ends past xa to the last
      // that begins before xb.
      const Span* const row_end = s.spans.data() + s.row_first[static_cast<size_t>(y) + 1];
      for (const Span* sp_at = std::partition_point(s.spans.data() + s.row_first[static_cast<size_t>(y)],
                                                    row_end, [xa](const Span& sp) { return sp.end <= xa; });
           sp_at < row_end && sp_at->begin < xb; ++sp_at) {
        const Span& sp = *sp_at;
        gap(covered, sp.begin);
        covered = sp.end;
        const Steps& st = s.steps[static_cast<size_t>(sp.triangle)];
        int32_t sx = sp.sx, sy = sp.sy, gx = sp.gx, gy = sp.gy;
        const int32_t dsx = st.sx, dsy = st.sy, dgx = st.gx, dgy = st.gy;
        // Stepped from the span's start, so a part of a span gets the same values as the whole.
        const int32_t skip = std::max(0, xa - sp.begin), end = std::min(sp.end, xb);
        sx += skip * dsx;
        sy += skip * dsy;
        gx += skip * dgx;
        gy += skip * dgy;
        span_pixels(tables, row, keep, sp.begin + skip, end, sx, sy, gx, gy, st);
      }
      gap(covered, xb);
      stream_pixels(out + xa, row + xa, xb - xa);
    }
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// A fixed set of workers that share out a composition's bands. The caller works too, and
// once no band is left it waits only for the workers already inside one: a worker that
// has not yet got a core (a busy machine) finds the run over and skips it, instead of
// holding up the frame until it is scheduled.
class RowPool {
 public:
  ~RowPool() { resize(1); }
  void resize(int32_t count) {
    if (count < 1) count = 1;
    if (count == size_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    stop_ = false;
    size_ = count;
    threads_ = count - 1;
    for (int32_t i = 0; i < threads_; ++i) workers_.emplace_back([this, g = generation_] { loop(g); });
  }
  int32_t size() const { return size_; }
  // Runs work() on the caller and on the workers that get to it while it lasts; work()
  // takes bands until none is left, so that whoever runs it, every band is done once.
  void run(const std::function<void()>& work, bool spread) {
    if (threads_ == 0 || !spread) {
      work();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      open_ = true;
      ++generation_;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return inside_ == 0; });
    work_ = nullptr;
  }

 private:
  void loop(uint64_t seen) {
    for (;;) {
      const std::function<void()>* work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (!open_) continue;  // woken too late: the caller has finished without us
        ++inside_;
        work = work_;
      }
      (*work)();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--inside_ == 0 && !open_) done_.notify_one();
    }
  }
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* work_ = nullptr;
  uint64_t generation_ = 0;
  int32_t inside_ = 0;  // workers running work()
  int32_t threads_ = 0;
  int32_t size_ = 1;
  bool open_ = false;  // work() may still be joined
  bool stop_ = false;
};

Setup setup;
Frame frame;
RowPool pool;
std::vector<ComposeRect> parts;  // what the last composition wrote, band by band
std::vector<ComposeRect> runs;   // the same, run of changed tiles by run
bool runs_complete = true;       // false: more than COMPOSE_MOST_RUNS, not kept

}  // namespace

void set_compose_threads(int32_t count) { pool.resize(count); }

int32_t set_compose_pixels_per_step(int32_t count) {
  pixels_per_step = usable_pixels_per_step(count);
  return pixels_per_step;
}
int32_t compose_threads() { return pool.size(); }

int32_t join_changed_runs(const uint8_t* tiles, int32_t tiles_x, int32_t tiles_y, int32_t tile_w,
                          int32_t tile_h, int32_t width, int32_t height, ComposeRect* out, int32_t most) {
  // Only a run of the row above can end where this row begins, and those lie left to
  // right as this row's do: one pass over both finds each run's match.
  std::vector<int32_t> above, here;  // indices into out of the runs the row above ended
  int32_t count = 0;
  for (int32_t ty = 0; ty < tiles_y; ++ty) {
    const uint8_t* row = tiles + static_cast<size_t>(ty) * static_cast<size_t>(tiles_x);
    here.clear();
    size_t k = 0;
    for (int32_t tx = 0; tx < tiles_x;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      const int32_t a = tx;
      while (tx < tiles_x && row[tx]) ++tx;
      const int32_t x = a * tile_w, w = std::min(width, tx * tile_w) - x;
      const int32_t y = ty * tile_h, h = std::min(height, (ty + 1) * tile_h) - y;
      while (k < above.size() && out[above[k]].x < x) ++k;
      if (k < above.size() && out[above[k]].x == x && out[above[k]].w == w &&
          out[above[k]].y + out[above[k]].h == y) {
        out[above[k]].h += h;
        here.push_back(above[k++]);
        continue;
      }
      if (count == most) return -1;
      out[count] = ComposeRect{x, y, w, h};
      here.push_back(count++);
    }
    std::swap(above, here);
  }
  return count;
}

int32_t compose_changed_runs(ComposeRect* out, int32_t capacity) {
  if (!runs_complete || runs.size() > static_cast<size_t>(std::max(capacity, 0)))
    return compose_changed_parts(out, capacity);
  std::copy(runs.begin(), runs.end(), out);
  return static_cast<int32_t>(runs.size());
}

int32_t compose_changed_parts(ComposeRect* out, int32_t capacity) {
  const int32_t n = std::min(capacity, static_cast<int32_t>(parts.size()));
  for (int32_t i = 0; i < n; ++i) out[i] = parts[static_cast<size_t>(i)];
  // Too many: the last one given covers the rest too.
  for (size_t i = static_cast<size_t>(std::max(n, 0)); n > 0 && i < parts.size(); ++i) {
    ComposeRect& l = out[n - 1];
    const ComposeRect& p = parts[i];
    const int32_t x0 = std::min(l.x, p.x), y0 = std::min(l.y, p.y);
    const int32_t x1 = std::max(l.x + l.w, p.x + p.w), y1 = std::max(l.y + l.h, p.y + p.h);
    l = ComposeRect{x0, y0, x1 - x0, y1 - y0};
  }
  return n;
}

void compose_forget() {
  frame.have_previous = false;
  frame.glow_valid = false;
}

namespace {

// Marks the game tiles whose pixels differ from the previous frame; false when none do.
bool find_changes(Frame& f, const uint32_t* picture) {
  std::fill(std::begin(f.dirty), std::end(f.dirty), 0);
  constexpr int32_t P = GAME_TILES_X + 1;
  bool any = false;
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint32_t* a = picture + static_cast<size_t>(y) * SCREEN_WIDTH;
    const uint32_t* b = f.previous + static_cast<size_t>(y) * SCREEN_WIDTH;
    if (!f.row_changed[y]) continue;
    for (int32_t t = 0; t < GAME_TILES_X; ++t)
      if (std::memcmp(a + t * GAME_TILE, b + t * GAME_TILE, GAME_TILE * 4) != 0) {
        f.dirty[(y / GAME_TILE + 1) * P + t + 1] = 1;
        any = true;
      }
  }
  for (int32_t ty = 1; ty <= GAME_TILES_Y; ++ty)
    for (int32_t tx = 1; tx <= GAME_TILES_X; ++tx)
      f.dirty[ty * P + tx] +=
          f.dirty[(ty - 1) * P + tx] + f.dirty[ty * P + tx - 1] - f.dirty[(ty - 1) * P + tx - 1];
  return any;
}

bool tile_changed(const Frame& f, const int16_t* d) {
  if (d[0] > d[2]) return false;
  constexpr int32_t P = GAME_TILES_X + 1;
  const int32_t x0 = d[0] / GAME_TILE, y0 = d[1] / GAME_TILE, x1 = d[2] / GAME_TILE + 1,
                y1 = d[3] / GAME_TILE + 1;
  return f.dirty[y1 * P + x1] - f.dirty[y0 * P + x1] - f.dirty[y1 * P + x0] + f.dirty[y0 * P + x0] > 0;
}

}  // namespace

ComposeRect compose_frame(const ComposeInput& in, uint32_t* out, int32_t pitch) {
  if (in.width <= 0 || in.height <= 0 || in.layout.k < 1) return ComposeRect{0, 0, 0, 0};
  init_lanes();
  if (pixels_per_step == 0) pixels_per_step = usable_pixels_per_step(8);
  prepare(setup, in);
  find_changed_rows(frame, in.picture);
  build_frame(frame, in.picture, in.crt != 0);
  const bool sides = in.layout.x >= 2;
  const bool ambient = sides && in.side_style == 2;
  bool full = setup.changed || !frame.have_previous || frame.previous_style != in.side_style ||
              frame.previous_out != out || frame.previous_pitch != pitch ||
              (ambient && std::memcmp(frame.ambient, frame.previous_ambient, sizeof frame.ambient) != 0);
  ComposeRect rect{0, 0, full ? in.width : 0, full ? in.height : 0};
  if (!full && find_changes(frame, in.picture)) {
    frame.tiles.assign(static_cast<size_t>(setup.tiles_x) * static_cast<size_t>(setup.tiles_y), 0);
    int32_t rx0 = in.width, ry0 = in.height, rx1 = 0, ry1 = 0;
    for (int32_t ty = 0; ty < setup.tiles_y; ++ty)
      for (int32_t tx = 0; tx < setup.tiles_x; ++tx) {
        const size_t t = static_cast<size_t>(ty * setup.tiles_x + tx);
        if (!tile_changed(frame, &setup.tile_deps[4 * t])) continue;
        frame.tiles[t] = 1;
        rx0 = std::min(rx0, tx * TILE_W);
        rx1 = std::max(rx1, std::min(in.width, (tx + 1) * TILE_W));
        ry0 = std::min(ry0, ty * TILE_H);
        ry1 = std::max(ry1, std::min(in.height, (ty + 1) * TILE_H));
      }
    if (rx0 < rx1) rect = ComposeRect{rx0, ry0, rx1 - rx0, ry1 - ry0};
  }
  parts.clear();
  runs.clear();
  runs_complete = true;
  if (full) {
    parts.push_back(rect);
    runs.push_back(rect);
  } else if (rect.w > 0) {
    // Each run of changed tiles, joined to the run just above it when they match, so that
    // changes spread thin over the picture (a colour cycling) hand over only themselves.
    runs.resize(COMPOSE_MOST_RUNS);
    const int32_t n = join_changed_runs(frame.tiles.data(), setup.tiles_x, setup.tiles_y, TILE_W, TILE_H,
                                        in.width, in.height, runs.data(), COMPOSE_MOST_RUNS);
    runs.resize(static_cast<size_t>(std::max(n, 0)));
    runs_complete = n >= 0;
    // Per row of tiles, the columns from its first changed tile to its last; rows alike
    // next to each other make one part.
    for (int32_t ty = 0; ty < setup.tiles_y; ++ty) {
      const uint8_t* row = &frame.tiles[static_cast<size_t>(ty) * static_cast<size_t>(setup.tiles_x)];
      int32_t a = setup.tiles_x, b = -1;
      for (int32_t tx = 0; tx < setup.tiles_x; ++tx)
        if (row[tx]) {
          a = std::min(a, tx);
          b = tx;
        }
      if (b < 0) continue;
      const ComposeRect band{a * TILE_W, ty * TILE_H, std::min(in.width, (b + 1) * TILE_W) - a * TILE_W,
                             std::min(in.height, (ty + 1) * TILE_H) - ty * TILE_H};
      ComposeRect* last = parts.empty() ? nullptr : &parts.back();
      if (last && last->x == band.x && last->w == band.w && last->y + last->h == band.y)
        last->h += band.h;
      else
        parts.push_back(band);
    }
  }
  setup.changed = false;
  copy_changed_rows(frame.previous, in.picture, frame.row_changed);
  std::memcpy(frame.previous_ambient, frame.ambient, sizeof frame.ambient);
  frame.have_previous = true;
  frame.previous_style = in.side_style;
  frame.previous_out = out;
  frame.previous_pitch = pitch;
  if (rect.w == 0) return rect;
  const bool copper = in.side_style == 1 && sides;
  const Job job{&in,
                &setup,
                &frame,
                out,
                pitch,
                copper ? copper_strip(in.height) : nullptr,
                full ? nullptr : frame.tiles.data()};
  const bool crt = in.crt != 0;
  // A small change to the plain picture is cheaper than handing it out.
  const bool spread =
      crt || static_cast<int64_t>(rect.w) * rect.h * 4 > static_cast<int64_t>(in.width) * in.height;
  // The filtered picture in more bands than threads, each thread taking the next one
  // left: on a busy machine a thread that loses its core holds up one small band, not a
  // quarter of the frame.
  const int32_t bands = !spread ? 1 : (crt ? std::min(rect.h, 8 * pool.size()) : pool.size());
  std::atomic<int32_t> next_band{0};
  pool.run(
      [&] {
        for (int32_t band; (band = next_band.fetch_add(1, std::memory_order_relaxed)) < bands;) {
          // Bands over the rows that change, so that the threads share the work evenly.
          const int32_t first = rect.y + static_cast<int32_t>(static_cast<int64_t>(rect.h) * band / bands);
          const int32_t last =
              rect.y + static_cast<int32_t>(static_cast<int64_t>(rect.h) * (band + 1) / bands);
          if (crt)
            crt_rows(job, first, last);
          else
            plain_rows(job, first, last);
        }
      },
      spread);
  return rect;
}
