#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/surface.h"
#include "platform/video.h"

namespace {

TEST(Layout, FactorAndDestinationRectangle) {
  struct Case {
    int32_t w, h;
    int crt;
    float scale, x, y, dw, dh;
    int32_t k;
  } cases[] = {
      {1920, 1080, 0, 2.25f, 240, 0, 1440, 1080, 3},
      {1280, 960, 0, 2.0f, 0, 0, 1280, 960, 2},
      {700, 500, 0, 500.0f / 480, (700 - 640 * (500.0f / 480)) / 2, 0, 640 * (500.0f / 480), 500, 2},
      {640, 480, 0, 1.0f, 0, 0, 640, 480, 1},
      {640, 480, 1, 1.0f, 0, 0, 640, 480, 2},       // the filter needs at least 2
      {320, 240, 0, 0.5f, 0, 0, 320, 240, 1},       // smaller than the game: still 1
      {1280, 1200, 0, 2.0f, 0, 120, 1280, 960, 2},  // taller: letterbox above and below
      {3840, 2160, 1, 4.5f, 480, 0, 2880, 2160, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " crt " << c.crt);
    const PresentLayout l = compute_layout(c.w, c.h, c.crt);
    EXPECT_FLOAT_EQ(l.scale, c.scale);
    EXPECT_NEAR(l.x, c.x, 1e-3);
    EXPECT_NEAR(l.y, c.y, 1e-3);
    EXPECT_FLOAT_EQ(l.w, c.dw);
    EXPECT_FLOAT_EQ(l.h, c.dh);
    EXPECT_EQ(l.k, c.k);
  }
}

TEST(Overlay, PixelBlendRule) {
  struct Case {
    uint32_t pixel, overlay, expect;
  } cases[] = {
      {0xFFFFFFFF, 0x80000000, 0xFF7F7F7F},  // alpha 128 black over white
      {0xFF123456, 0x00FFFFFF, 0xFF123456},  // alpha 0 keeps
      {0xFF123456, 0xFFABCDEF, 0xFFABCDEF},  // alpha 255 replaces
      {0xFF000000, 0x01FFFFFF, 0xFF010101},  // (255 * 1) / 255
      {0xFF0000FF, 0xFEFF0000, 0xFFFE0001},  // per channel, truncating
  };
  for (const Case& c : cases)
    EXPECT_EQ(blend_overlay_pixel(c.pixel, c.overlay), c.expect) << std::hex << c.overlay;
}

struct Frame {
  std::vector<uint32_t> px = std::vector<uint32_t>(640 * 480, 0xFF336699u);
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(px.data()); }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * 640 + x]; }
};

TEST(Overlay, BlendsWholeFrame) {
  Frame f;
  std::vector<uint32_t> overlay(640 * 480, 0);
  overlay[5] = 0xFFFFFFFFu;
  overlay[640 * 479 + 639] = 0x80000000u;
  blend_overlay(f.bytes(), 640 * 4, overlay.data());
  EXPECT_EQ(f.at(5, 0), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(639, 479), blend_overlay_pixel(0xFF336699u, 0x80000000u));
  EXPECT_EQ(f.at(6, 0), 0xFF336699u);
}

TEST(Cursor, ShapeAndClipping) {
  Frame f;
  draw_cursor(f.bytes(), 640 * 4, 100, 50);
  EXPECT_EQ(f.at(100, 50), 0xFF000000u);  // "#"
  EXPECT_EQ(f.at(101, 50), 0xFF336699u);  // past the end of "#"
  EXPECT_EQ(f.at(101, 52), 0xFFFFFFFFu);  // "#o#"
  EXPECT_EQ(f.at(103, 62), 0xFF336699u);  // the space in "#o# #oo#"
  EXPECT_EQ(f.at(104, 62), 0xFF000000u);
  EXPECT_EQ(f.at(106, 66), 0xFF000000u);  // "      ##"
  EXPECT_EQ(f.at(100, 66), 0xFF336699u);
  EXPECT_EQ(f.at(100, 67), 0xFF336699u);  // 17 rows only

  // Near the lower-right corner only the part inside is drawn.
  Frame g;
  draw_cursor(g.bytes(), 640 * 4, 630, 470);
  EXPECT_EQ(g.at(630, 470), 0xFF000000u);
  EXPECT_EQ(g.at(639, 479), 0xFF000000u);  // row 9 "#oooooooo#", column 9
  EXPECT_EQ(g.at(638, 479), 0xFFFFFFFFu);

  // Above and left of the picture: only the lower-right part shows.
  Frame h;
  draw_cursor(h.bytes(), 640 * 4, -5, -10);
  EXPECT_EQ(h.at(0, 0), 0xFFFFFFFFu);  // row 10 "#ooooo#####", column 5
  EXPECT_EQ(h.at(1, 0), 0xFF000000u);
  EXPECT_EQ(h.at(1, 6), 0xFF000000u);  // row 16 "      ##", column 6
  EXPECT_EQ(h.at(3, 6), 0xFF336699u);
  draw_cursor(h.bytes(), 640 * 4, INT32_MIN, INT32_MAX);  // far away: nothing, no overflow
}

TEST(Conversion, EveryIndexThroughThePalette) {
  std::vector<uint8_t> src(700 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 700; ++x) src[y * 700 + x] = static_cast<uint8_t>(x * 3 + y);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  // Aligned rows take the streaming path, an odd start and pitch the plain one.
  for (const int offset : {0, 4}) {
    for (const int pitch : {660 * 4, 661 * 4}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " pitch " << pitch);
      std::vector<uint8_t> dest(static_cast<size_t>(pitch) * 480 + 64, 0xCD);
      convert_indexed_frame(src.data(), 700, colours, dest.data() + offset, pitch);
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          uint32_t v;
          std::memcpy(&v, dest.data() + offset + y * pitch + x * 4, 4);
          ASSERT_EQ(v, colours[src[y * 700 + x]]) << x << "," << y;
        }
      EXPECT_EQ(dest[offset + 640 * 4], 0xCD) << "the row padding is left alone";
      EXPECT_EQ(dest[offset + 479 * pitch + 640 * 4], 0xCD);
    }
  }
}

TEST(Pacing, DeadlineFollowsAndRestartsAfterStall) {
  struct Case {
    uint64_t deadline, now, expect;
  } cases[] = {
      {0, 1'000'000'000, 1'016'666'666},                           // first presentation
      {1'016'666'666, 1'005'000'000, 1'033'333'332},               // early: the schedule holds
      {1'016'666'666, 1'016'666'666 + 66'666'664, 1'033'333'332},  // exactly at the limit: catch up
      {1'016'666'666, 1'016'666'666 + 66'666'665, 1'016'666'666 + 66'666'665 + 16'666'666},  // stall
      {1'016'666'666 + 66'666'664, 1'016'666'666, 1'016'666'666 + 66'666'664 + 16'666'666},  // ahead: holds
      {4'000'000'000, 1'000'000'000, 1'016'666'666},  // the clock went back: start again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_pacing_deadline(c.deadline, c.now), c.expect) << c.now;
    // The real clock differs only after a stall: the late frame is followed at once.
    const bool stalled = c.deadline != 0 && c.now > c.deadline + 66'666'664;
    EXPECT_EQ(next_pacing_deadline(c.deadline, c.now, 1), stalled ? c.now : c.expect) << c.now;
  }
}

TEST(Capture, DueRule) {
  EXPECT_EQ(capture_due(0, 0, 5, 1000), 1);
  EXPECT_EQ(capture_due(1, 5, 1004, 1000), 0);
  EXPECT_EQ(capture_due(1, 5, 1005, 1000), 1);
  EXPECT_EQ(capture_due(1, 5, 5, 0), 1);
  EXPECT_EQ(capture_due(1, 0xFFFFFF00u, 0x10, 1000), 0);  // unsigned difference across the wrap
  EXPECT_EQ(capture_due(1, 0xFFFFFF00u, 0x300, 1000), 1);
}

TEST(WindowSize, PatternReplacesWhatItYields) {
  struct Case {
    const char* text;
    int32_t w, h;
    int result = 0;
  } cases[] = {{"800x600", 800, 600},
               {"800", 800, 960},
               {"x600", 1280, 960},
               {"abc", 1280, 960},
               {nullptr, 1280, 960},
               {"8192x8192", 8192, 8192},
               {"1x1", 1, 1},
               // Sides out of range replace nothing and say so.
               {"20000x20000", 1280, 960, -1},
               {"800x8193", 1280, 960, -1},
               {"0x600", 1280, 960, -1},
               {"-5x600", 1280, 960, -1},
               {"99999999999999999999999x5", 1280, 960, -1},
               {"4294968096x600", 1280, 960, -1}};  // 800 once cut to 32 bits
  for (const Case& c : cases) {
    int32_t w = 1280, h = 960;
    EXPECT_EQ(parse_window_size(c.text, &w, &h), c.result) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(w, c.w) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(h, c.h) << (c.text ? c.text : "(unset)");
  }
}

}  // namespace
