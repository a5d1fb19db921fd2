#include <gtest/gtest.h>

#include <cmath>

#include "platform/crt.h"

namespace {

TEST(Vignette, TexelValues) {
  int transparent = 0;
  int largest = 0;
  for (int i = 0; i < VIGNETTE_HEIGHT; ++i)
    for (int j = 0; j < VIGNETTE_WIDTH; ++j) {
      const int a = vignette_alpha(i, j);
      transparent += a == 0;
      if (a > largest) largest = a;
    }
  EXPECT_EQ(transparent, 1872);
  EXPECT_EQ(largest, 119);
  EXPECT_EQ(vignette_alpha(0, 0), 119);
  EXPECT_EQ(vignette_alpha(0, 63), 119);
  EXPECT_EQ(vignette_alpha(47, 0), 119);
  EXPECT_EQ(vignette_alpha(47, 63), 119);
  EXPECT_EQ(vignette_alpha(0, 32), 13);  // middle of the top edge
  EXPECT_EQ(vignette_alpha(24, 0), 4);   // middle of the left edge
  EXPECT_EQ(vignette_alpha(24, 32), 0);
}

TEST(ScanlinePlan, ThicknessAlphaAndMask) {
  struct Case {
    int32_t k, thickness, alpha, mask;
  } cases[] = {{2, 1, 110, 0}, {3, 1, 140, 1}, {5, 1, 140, 1}, {6, 2, 140, 1}, {9, 3, 140, 1}};
  for (const Case& c : cases) {
    const ScanlinePlan p = scanline_plan(c.k);
    EXPECT_EQ(p.thickness, c.thickness) << c.k;
    EXPECT_EQ(p.alpha, c.alpha) << c.k;
    EXPECT_EQ(p.stripe_mask, c.mask) << c.k;
  }
}

uint8_t red(uint32_t v) { return static_cast<uint8_t>(v >> 16); }
uint8_t green(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t blue(uint32_t v) { return static_cast<uint8_t>(v); }

TEST(Copper, GradientAndBars) {
  const int H = 1000;
  // Away from every bar the background gradient shows, truncated.
  const uint32_t top = copper_row_colour(300, H);  // no bar covers 0.3 H
  EXPECT_EQ(red(top), 9);                          // 6 + 10 * 0.3
  EXPECT_EQ(green(top), 5);                        // 4 + 6 * 0.3 = 5.8
  EXPECT_EQ(blue(top), 24);                        // 18 + 20 * 0.3
  EXPECT_EQ(top >> 24, 0xFFu);
  // Bar centres at 0.8743, 0.5342, 0.0997, 0.7695, 0.6957, 0.0819 of H; at a centre w = 1, f = 1.
  struct Bar {
    int y;
    double r, g, b;
  } bars[] = {{874, 1.0, 0.25, 0.15}, {534, 1.0, 0.75, 0.10}, {770, 0.15, 0.60, 1.0}};
  for (const Bar& b : bars) {
    const double t = b.y / static_cast<double>(H);
    const uint32_t v = copper_row_colour(b.y, H);
    const auto expect = [](double base, double mult) { return std::min(255.0, base + 200 * mult); };
    EXPECT_NEAR(red(v), expect(6 + 10 * t, b.r), 3.0) << b.y;
    EXPECT_NEAR(green(v), expect(4 + 6 * t, b.g), 3.0) << b.y;
    EXPECT_NEAR(blue(v), expect(18 + 20 * t, b.b), 3.0) << b.y;
  }
  // The two bars near the top overlap: at the centre of the red one the other adds more.
  EXPECT_GT(red(copper_row_colour(82, H)), 6 + 200 + 1);
  // Bars are H / 8 tall: just outside half a bar height from a centre, nothing is added.
  const uint32_t below = copper_row_colour(874 + 63, H);
  EXPECT_EQ(red(below), static_cast<uint8_t>(6 + 10 * 0.937));
}

TEST(Mesh, BarrelPositions) {
  const FloatRect dest{100, 50, 640, 480};
  float x, y;
  mesh_vertex_position(dest, 12, 16, &x, &y);  // centre
  EXPECT_FLOAT_EQ(x, 420);
  EXPECT_FLOAT_EQ(y, 290);
  mesh_vertex_position(dest, 0, 0, &x, &y);  // corner pulled in by 4.5 %
  EXPECT_NEAR(x, 100 + 640 * 0.045 / 2, 1e-3);
  EXPECT_NEAR(y, 50 + 480 * 0.045 / 2, 1e-3);
  mesh_vertex_position(dest, 12, 0, &x, &y);  // middle of the left edge: not pulled in
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_FLOAT_EQ(y, 290);
  mesh_vertex_position(dest, 24, 32, &x, &y);
  EXPECT_NEAR(x, 740 - 640 * 0.045 / 2, 1e-3);
  EXPECT_NEAR(y, 530 - 480 * 0.045 / 2, 1e-3);
}

TEST(CrtSettings, StoredAsGiven) {
  const int style = side_style();
  const int crt = crt_filter();
  set_side_style(3);
  set_crt_filter(7);
  EXPECT_EQ(side_style(), 3);
  EXPECT_EQ(crt_filter(), 7);
  set_side_style(style);
  set_crt_filter(crt);
}

}  // namespace
