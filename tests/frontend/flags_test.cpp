// Flag pictures, markers and the fading overlay.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/flags.h"
#include "platform/surface.h"

namespace {

struct PixelCase {
  int32_t kind;
  int32_t c;
  int32_t r;
  uint32_t colour;
};

uint32_t argb(int r, int g, int b) {
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

TEST(Flags, PixelRules) {
  const PixelCase cases[] = {
      {0, 0, 5, argb(26, 16, 32)},         // frame
      {0, 1, 1, argb(38, 42, 134)},        // canton, row 1
      {0, 2, 2, argb(232, 232, 240)},      // star: row and column even
      {0, 3, 2, argb(36, 40, 128)},        // canton between stars
      {0, 10, 1, argb(208, 28, 40)},       // odd stripe
      {0, 10, 2, argb(228, 228, 228)},     // even stripe
      {0, 5, 8, argb(192, 192, 192)},      // below the canton: stripes
      {1, 21, 3, argb(58, 0, 0)},          // frame
      {1, 3, 4, argb(200, 28, 36)},        // red side band
      {1, 10, 3, argb(206, 28, 36)},       // leaf tip, pattern "....#...."
      {1, 9, 3, argb(224, 224, 224)},      // white beside the tip
      {1, 6, 7, argb(182, 28, 36)},        // leaf's widest row
      {1, 15, 7, argb(200, 200, 200)},     // column 15 is outside the pattern
      {2, 3, 7, argb(232, 232, 232)},      // crescent, lower half
      {2, 3, 6, argb(255, 255, 255)},      // crescent, upper half
      {2, 9, 7, argb(236 - 49, 11, 17)},   // inside the inner circle: red
      {2, 14, 5, argb(255, 255, 255)},     // star tip
      {2, 12, 5, argb(236 - 35, 13, 19)},  // beside the star tip
      {7, 14, 5, argb(255, 255, 255)},     // any other kind is the crescent
  };
  for (const PixelCase& p : cases) {
    std::vector<uint32_t> buffer(640 * 480, 0);
    draw_flag(p.kind, buffer.data(), 100, 50);
    EXPECT_EQ(buffer[(50 + p.r) * 640 + 100 + p.c], p.colour) << p.kind << " " << p.c << "," << p.r;
  }
}

TEST(Flags, PixelsOutsideTheBufferAreSkipped) {
  std::vector<uint32_t> buffer(640 * 480 + 64, 0x12345678);
  std::fill_n(buffer.begin(), 640 * 480, 0u);
  draw_flag(0, buffer.data(), 630, 470);
  int drawn = 0;
  for (int i = 0; i < 640 * 480; ++i) drawn += buffer[i] != 0;
  EXPECT_EQ(drawn, 10 * 10);                              // columns 0..9 of rows 0..9
  EXPECT_EQ(buffer[470 * 640 + 639], argb(26, 16, 32));   // column 9 of the top frame row
  EXPECT_EQ(buffer[479 * 640 + 639], argb(160, 28, 40));  // row 9: a red stripe
  for (size_t i = 640 * 480; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x12345678u);
  std::fill_n(buffer.begin(), 640 * 480, 0u);
  draw_flag(1, buffer.data(), -20, -10);
  drawn = 0;
  for (int i = 0; i < 640 * 480; ++i) drawn += buffer[i] != 0;
  EXPECT_EQ(drawn, 2 * 5);
}

class FlagOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flag_markers_clear();
    set_grey(0);
  }
  void TearDown() override {
    flag_markers_clear();
    flag_overlay_step(0);
  }
  static void set_grey(uint8_t level) {
    std::vector<uint8_t> entries(1024, level);
    set_palette_entries(0, 256, entries.data());
  }
};

TEST_F(FlagOverlayTest, FifthMarkerIsIgnored) {
  for (int i = 0; i < 5; ++i) flag_marker_add(i % 3, 100 + 40 * i, 200);
  ASSERT_EQ(flag_marker_count(), FLAG_MARKER_LIMIT);
  EXPECT_EQ(flag_markers()[3].x, 220);
  set_grey(100);
  flag_overlay_step(1);
  const uint32_t* overlay = flag_overlay_pixels();
  EXPECT_NE(overlay[(200 - 16) * 640 + 220 + 8], 0u);  // the fourth flag
  EXPECT_EQ(overlay[(200 - 16) * 640 + 260 + 8], 0u);  // no fifth
}

TEST_F(FlagOverlayTest, AlphaFollowsThePaletteBrightness) {
  flag_marker_add(0, 300, 256);
  const uint32_t corner = (256 - 16) * 640 + 308;
  set_grey(200);
  flag_overlay_step(1);
  EXPECT_EQ(flag_overlay_alpha(), 255);
  EXPECT_EQ(flag_overlay_pixels()[corner], argb(26, 16, 32));
  set_grey(100);  // half as bright as the brightest seen
  flag_overlay_step(1);
  EXPECT_EQ(flag_overlay_alpha(), 127);
  EXPECT_EQ(flag_overlay_pixels()[corner], (127u << 24) | 0x1A1020u);
  EXPECT_EQ(flag_overlay_pixels()[corner - 1], 0u);
  set_grey(0);
  flag_overlay_step(1);
  EXPECT_EQ(flag_overlay_alpha(), 0);
  EXPECT_EQ(flag_overlay_is_shown(), 1);
  flag_overlay_step(0);
  EXPECT_EQ(flag_overlay_is_shown(), 0);
  // Moving the marker clears the flag drawn before.
  flag_markers_clear();
  flag_marker_add(0, 10, 100);
  set_grey(50);
  flag_overlay_step(1);
  EXPECT_EQ(flag_overlay_pixels()[corner], 0u);
  EXPECT_NE(flag_overlay_pixels()[(100 - 16) * 640 + 18], 0u);
}

}  // namespace
