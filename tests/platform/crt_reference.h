// A plain, slow implementation of the presented picture's formulas (enlargement, side
// decorations, scanlines, stripe mask, glow, barrel mesh, vignette), written out without
// any of the shortcuts of the code it checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace crt_reference {

using Picture = std::vector<uint32_t>;

// Neighbouring game pixels of unrelated colours, so that every sampling and weighting
// mistake shows; a bright band and a dark band give the glow and the clamp work.
inline Picture test_picture() {
  Picture p(640 * 480);
  // The seed is fixed, so each run builds the same picture.
  uint32_t seed = 987654321;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly,
      // hence the shift by 8 below.
      seed = seed * 1664525u + 1013904223u;
      uint32_t v = seed >> 8;
      // Rows 200 to 229 hold channels of 240 to 255; the mask in the next line keeps rows 300 to
      // 319 at 31 or less.
      if (y >= 200 && y < 230) v = 0xF0F0F0 | (seed & 0x0F0F0F);
      if (y >= 300 && y < 320) v &= 0x1F1F1F;
      p[static_cast<size_t>(y) * 640 + x] = 0xFF000000u | v;
    }
  return p;
}

inline int channel(uint32_t v, int c) {
  return static_cast<int>((v >> (16 - 8 * c)) & 255);
}  // 0 red, 1 green, 2 blue
inline double round_half_up(double v) { return std::floor(v + 0.5); }

// Linear sampling with clamp to edge of a texture given by its texel function.
template <typename Texel>
double sample(Texel texel, int w, int h, double x, double y) {
  // Texel centres lie at whole numbers here, so callers subtract 0.5 from their scaled
  // coordinates.
  x = std::clamp(x, 0.0, w - 1.0);
  y = std::clamp(y, 0.0, h - 1.0);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  // In the last column or row both neighbours are the same texel, so nothing is read past the
  // edge.
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = x - x0, fy = y - y0;
  return (texel(x0, y0) * (1 - fx) + texel(x1, y0) * fx) * (1 - fy) +
         (texel(x0, y1) * (1 - fx) + texel(x1, y1) * fx) * fy;
}

// Holds the picture by reference, so the picture must outlive it. With crt set, rasterise_mesh()
// has to run before pixel(), which indexes the mesh vectors it fills.
struct Reference {
  const Picture& p;
  int W, H, k, crt, style;
  PresentLayout l;

  int pic(int x, int y, int c) const { return channel(p[static_cast<size_t>(y) * 640 + x], c); }
  // Average of the 2 x 2 pixels a linear downscale by `f` samples for texel (i, j).
  int down(int f, int i, int j, int c) const {
    // The middle two of f pixels: f = 4 takes 1 and 2 of each block, f = 40 takes 19 and 20.
    const int x = f * i + f / 2 - 1, y = f * j + f / 2 - 1;
    return static_cast<int>(
        round_half_up((pic(x, y, c) + pic(x + 1, y, c) + pic(x, y + 1, c) + pic(x + 1, y + 1, c)) / 4.0));
  }
  // The enlarged picture after the scanlines and the stripe mask, stored as 8 bits.
  int intermediate(int ix, int iy, int c) const {
    double v = pic(ix / k, iy / k, c);
    const int thickness = k < 3 ? 1 : k / 3;
    const int alpha = k == 2 ? 110 : 140;
    // The last rows of each enlarged pixel are darkened: with k = 6 these are rows 4 and 5, where
    // 200 becomes 200 * 115 / 255, rounded to 90.
    if (iy % k >= k - thickness) v = round_half_up(v * (255 - alpha) / 255.0);
    if (k >= 3) {
      // Each column keeps one channel in full and dims the other two. This works on the already
      // rounded scanline value: 90 becomes 65.
      const int factor = ix % 3 == c ? 255 : 185;
      v = round_half_up(v * factor / 255.0);
    }
    return static_cast<int>(v);
  }
  static int vignette(int i, int j) {
    const double ty = (i + 0.5) / 24 - 1, tx = (j + 0.5) * 0.03125 - 1;
    // Corner texel (0, 0): the root is about 1.335, so d is about 0.892 and the result is
    // floor(119.3) = 119. Within a distance of 0.8 it is 0.
    const double d = std::clamp((std::sqrt(0.85 * tx * tx + ty * ty) - 0.8) / 0.6, 0.0, 1.0);
    return static_cast<int>(std::floor(150 * d * d));
  }
  static uint32_t copper(int y, int h) {
    const double bars[6][3] = {{1.0, 0.25, 0.15}, {1.0, 0.75, 0.10}, {0.20, 0.90, 0.30},
                               {0.15, 0.60, 1.0}, {0.70, 0.25, 1.0}, {1.0, 0.30, 0.70}};
    const double t = static_cast<double>(y) / h;
    double ch[3] = {6 + 10 * t, 4 + 6 * t, 18 + 20 * t};
    for (int j = 0; j < 6; ++j) {
      // For j = 0 this is 0.5 + 0.42 * sin(1.1), about 0.874 of the height.
      const double centre = (0.5 + 0.42 * std::sin(2 * (0.13 * j + 0.55) + 1.7 * j)) * h;
      const double r = (y - centre) / (h * 0.0625);
      if (r > -1 && r < 1) {
        const double w = 1 - r * r;
        // At the centre w = 1 and the bracket is 1, so the full 200 * colour is added. Overlapping
        // bars add up, and the clamp to 255 comes only after all of them.
        for (int c = 0; c < 3; ++c) ch[c] += 200 * (0.45 * w * w * w * w + 0.55 * w) * bars[j][c];
      }
    }
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
      out |= static_cast<uint32_t>(std::min(255.0, std::floor(ch[c]))) << (16 - 8 * c);
    return out;
  }

  // The barrel mesh: texture coordinate of every covered pixel centre, -1 elsewhere.
  std::vector<double> mesh_u, mesh_v;
  // Marks uncovered pixels with -1, which pixel() tests for. Must be called again if the layout or
  // output size changes.
  void rasterise_mesh() {
    mesh_u.assign(static_cast<size_t>(W) * H, -1);
    mesh_v.assign(static_cast<size_t>(W) * H, -1);
    const auto vertex = [&](int n, double& x, double& y, double& u, double& v) {
      const int i = n / 33, j = n % 33;
      v = i / 24.0;
      u = j / 32.0;
      // At a corner b = d = -1, so c = 0.955 and the vertex moves inwards by 0.0225 of the width:
      // 14.4 pixels of 640. The middles of the edges stay in place.
      const double b = 2 * v - 1, c = 1 - 0.045 * b * b, d = 2 * u - 1;
      x = l.x + l.w * (c * d + 1) / 2;
      y = l.y + l.h * ((1 - 0.045 * d * d) * b + 1) / 2;
    };
    for (int i = 0; i < 24; ++i)
      for (int j = 0; j < 32; ++j) {
        const int p = 33 * i + j;
        // Both triangles share the diagonal from p + 1 to p + 33; this p is a vertex number and
        // hides the picture member.
        const int tris[2][3] = {{p, p + 1, p + 33}, {p + 1, p + 34, p + 33}};
        for (const auto& t : tris) {
          double x[3], y[3], u[3], v[3];
          for (int n = 0; n < 3; ++n) vertex(t[n], x[n], y[n], u[n], v[n]);
          // Twice the signed area; dividing by it makes the weights positive inside for either
          // winding.
          const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
          for (int py = std::max(0, static_cast<int>(*std::min_element(y, y + 3)) - 1);
               py <= std::min(H - 1, static_cast<int>(*std::max_element(y, y + 3)) + 1); ++py)
            for (int px = std::max(0, static_cast<int>(*std::min_element(x, x + 3)) - 1);
                 px <= std::min(W - 1, static_cast<int>(*std::max_element(x, x + 3)) + 1); ++px) {
              const double cx = px + 0.5, cy = py + 0.5;
              const double w0 = ((x[1] - cx) * (y[2] - cy) - (x[2] - cx) * (y[1] - cy)) / area;
              const double w1 = ((x[2] - cx) * (y[0] - cy) - (x[0] - cx) * (y[2] - cy)) / area;
              const double w2 = 1 - w0 - w1;
              // The small tolerance keeps rounding from leaving a pixel on a shared edge to
              // neither triangle.
              if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
              const size_t at = static_cast<size_t>(py) * W + px;
              mesh_u[at] = w0 * u[0] + w1 * u[1] + w2 * u[2];
              mesh_v[at] = w0 * v[0] + w1 * v[1] + w2 * v[2];
            }
        }
      }
  }

  int background(int x, int y, int c) const {
    if (l.x < 2) return 0;
    const double cx = x + 0.5, cy = y + 0.5;
    if (style == 1) {
      const double right = l.x + l.w;
      const bool margin = cx < l.x || cx >= right;
      // A strip of 3 pixels on either side of the picture stays black.
      const bool edge = (cx >= l.x - 3 && cx < l.x) || (cx >= right && cx < right + 3);
      return margin && !edge ? channel(copper(y, H), c) : 0;
    }
    if (style == 2) {
      // The 16 x 12 reduction is stretched over the whole output, not just the margins.
      const double a = sample([&](int i, int j) { return down(40, i, j, c); }, 16, 12, cx * 16 / W - 0.5,
                              cy * 12 / H - 0.5);
      return static_cast<int>(round_half_up(round_half_up(a) * 110 / 255.0));
    }
    return 0;
  }

  int pixel(int x, int y, int c) const {
    const double cx = x + 0.5, cy = y + 0.5;
    const bool inside = cx >= l.x && cx < l.x + l.w && cy >= l.y && cy < l.y + l.h;
    const int under = background(x, y, c);
    if (!inside) return under;
    if (!crt) {
      const double u = (cx - l.x) / l.w, v = (cy - l.y) / l.h;
      return static_cast<int>(round_half_up(sample([&](int i, int j) { return pic(i / k, j / k, c); },
                                                   640 * k, 480 * k, u * 640 * k - 0.5, v * 480 * k - 0.5)));
    }
    // Where the barrel has pulled the mesh inwards, the background shows through and is still
    // darkened by the vignette.
    double value = under;
    const size_t at = static_cast<size_t>(y) * W + x;
    if (mesh_u[at] >= 0) {
      const double u = mesh_u[at], v = mesh_v[at];
      // The sampled picture is rounded before the glow is added, while the glow itself stays
      // fractional until the sum is rounded.
      const double picture = round_half_up(sample([&](int i, int j) { return intermediate(i, j, c); },
                                                  640 * k, 480 * k, u * 640 * k - 0.5, v * 480 * k - 0.5));
      const double glow =
          sample([&](int i, int j) { return down(4, i, j, c); }, 160, 120, u * 160 - 0.5, v * 120 - 0.5);
      value = std::min(255.0, round_half_up(picture + 0.32 * glow));
    }
    // sample() passes column then row, but vignette() takes the row first, hence the swap. The
    // vignette follows the undistorted rectangle, not the mesh.
    const double alpha = sample([](int i, int j) { return vignette(j, i); }, 64, 48,
                                (cx - l.x) / l.w * 64 - 0.5, (cy - l.y) / l.h * 48 - 0.5);
    return static_cast<int>(round_half_up(value * (1 - alpha / 255)));
  }
};

}  // namespace crt_reference
