// The processor's composition of the window picture checked against the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/compose.h"
#include "platform/crt.h"
#include "platform/video.h"
#include "tests/platform/crt_reference.h"

namespace {

using namespace crt_reference;

struct Case {
  int w, h, k, crt, style;
};

class Composition : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { set_compose_threads(1); }
};

// Stated tolerance. Plain picture: every channel within 2 of the reference and at most
// 0.1 % of them off by 2. Filtered picture: within 4, at most 5 % off by 2 or more (the
// composition samples with 8-bit weights, rounds the glow weights and the vignette in
// fixed point and skips the intermediate picture's own rounding). Every fault of the
// filter's shape is tens of levels.
TEST_P(Composition, MatchesReferenceFormulas) {
  const Case cs = GetParam();
  const Picture p = test_picture();
  PresentLayout l = compute_layout(cs.w, cs.h, cs.crt);
  if (cs.k) l.k = cs.k;
  Reference ref{p, cs.w, cs.h, l.k, cs.crt, cs.style, l, {}, {}};
  if (cs.crt) ref.rasterise_mesh();
  std::vector<uint32_t> out(static_cast<size_t>(cs.w) * cs.h + 16, 0x12345678u);
  set_compose_threads(3);
  compose_frame(ComposeInput{p.data(), cs.w, cs.h, l, cs.crt, cs.style}, out.data(), cs.w + 0);
  const int limit = cs.crt ? 4 : 2;
  const int64_t channels = static_cast<int64_t>(cs.w) * cs.h * 3;
  const int64_t two_allowed = cs.crt ? channels / 20 : channels / 1000;
  int64_t off_by_more = 0, off_by_two = 0, worst = 0;
  int first_x = -1, first_y = -1, got = 0, want = 0;
  for (int y = 0; y < cs.h; ++y)
    for (int x = 0; x < cs.w; ++x) {
      const uint32_t v = out[static_cast<size_t>(y) * cs.w + x];
      for (int c = 0; c < 3; ++c) {
        const int r = ref.pixel(x, y, c), d = std::abs(channel(v, c) - r);
        worst = std::max<int64_t>(worst, d);
        if (d >= 2) ++off_by_two;
        if (d > limit && ++off_by_more == 1) {
          first_x = x;
          first_y = y;
          got = channel(v, c);
          want = r;
        }
      }
    }
  EXPECT_EQ(off_by_more, 0) << "worst " << worst << "; first at (" << first_x << "," << first_y << ") got "
                            << got << " want " << want;
  EXPECT_LE(off_by_two, two_allowed) << "too many off by 2 or more";
  EXPECT_EQ(out[static_cast<size_t>(cs.w) * cs.h], 0x12345678u) << "nothing written past the frame";
}

INSTANTIATE_TEST_SUITE_P(SizesFactorsAndStyles, Composition,
                         ::testing::Values(Case{1280, 960, 0, 1, 1}, Case{1920, 1080, 0, 1, 1},
                                           Case{1001, 753, 0, 1, 2}, Case{1280, 960, 6, 1, 0},
                                           Case{1920, 1080, 6, 1, 2}, Case{1001, 753, 3, 1, 1},
                                           Case{1280, 960, 0, 0, 1}, Case{1920, 1080, 0, 0, 2},
                                           Case{1001, 753, 0, 0, 1}, Case{1920, 1080, 0, 0, 3}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return std::to_string(c.w) + "x" + std::to_string(c.h) + "_k" +
                                  std::to_string(c.k) + (c.crt ? "_crt" : "_plain") + "_style" +
                                  std::to_string(c.style);
                         });

// A frame composed over the previous one in the same buffer equals one composed whole,
// whatever changed, and nothing outside the rectangle returned moves.
TEST(CompositionChanges, OnlyChangedPartsAreRecomposedAndTheResultIsWhole) {
  struct Case {
    int w, h, crt, style;
  } cases[] = {{1280, 960, 1, 1}, {1920, 1080, 1, 2}, {1001, 753, 0, 1}, {1920, 1080, 0, 2}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << cs.w << "x" << cs.h << " crt " << cs.crt << " style " << cs.style);
    const PresentLayout l = compute_layout(cs.w, cs.h, cs.crt);
    Picture p = test_picture();
    std::vector<uint32_t> kept(static_cast<size_t>(cs.w) * cs.h), whole(kept.size());
    const ComposeInput in{p.data(), cs.w, cs.h, l, cs.crt, cs.style};
    compose_forget();
    compose_frame(in, kept.data(), cs.w);
    int64_t last_parts_area = 0, last_runs_area = 0;
    // Composes the change over the previous frame, then the same picture whole.
    const auto partial = [&](const char* what, auto edit, bool expect_change) {
      SCOPED_TRACE(what);
      const std::vector<uint32_t> before = kept;
      edit();
      const ComposeRect r = compose_frame(in, kept.data(), cs.w);
      ComposeRect parts[8];
      const int32_t count = compose_changed_parts(parts, 8);
      const auto in_parts = [&](int x, int y) {
        for (int32_t i = 0; i < count; ++i)
          if (x >= parts[i].x && x < parts[i].x + parts[i].w && y >= parts[i].y &&
              y < parts[i].y + parts[i].h)
            return true;
        return false;
      };
      // The runs: as many as they come, at most the parts' area, inside them.
      static ComposeRect runs[4096];
      const int32_t run_count = compose_changed_runs(runs, 4096);
      const auto in_runs = [&](int x, int y) {
        for (int32_t i = 0; i < run_count; ++i)
          if (x >= runs[i].x && x < runs[i].x + runs[i].w && y >= runs[i].y && y < runs[i].y + runs[i].h)
            return true;
        return false;
      };
      last_runs_area = 0;
      for (int32_t i = 0; i < run_count; ++i) {
        last_runs_area += static_cast<int64_t>(runs[i].w) * runs[i].h;
        EXPECT_TRUE(in_parts(runs[i].x, runs[i].y) &&
                    in_parts(runs[i].x + runs[i].w - 1, runs[i].y + runs[i].h - 1))
            << "run " << i << " outside the parts";
        for (int32_t j = 0; j < i; ++j)
          EXPECT_FALSE(runs[i].x < runs[j].x + runs[j].w && runs[j].x < runs[i].x + runs[i].w &&
                       runs[i].y < runs[j].y + runs[j].h && runs[j].y < runs[i].y + runs[i].h)
              << "runs " << j << " and " << i << " overlap";
      }
      int64_t parts_area = 0;
      for (int32_t i = 0; i < count; ++i) {
        parts_area += static_cast<int64_t>(parts[i].w) * parts[i].h;
        EXPECT_TRUE(parts[i].x >= r.x && parts[i].y >= r.y && parts[i].x + parts[i].w <= r.x + r.w &&
                    parts[i].y + parts[i].h <= r.y + r.h)
            << "part " << i << " outside the rectangle";
      }
      EXPECT_LE(last_runs_area, parts_area);
      compose_forget();
      compose_frame(in, whole.data(), cs.w);
      int64_t differing = 0, outside = 0, outside_parts = 0, outside_runs = 0;
      for (int y = 0; y < cs.h; ++y)
        for (int x = 0; x < cs.w; ++x) {
          const size_t i = static_cast<size_t>(y) * cs.w + x;
          differing += kept[i] != whole[i];
          const bool in_rect = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
          outside += !in_rect && kept[i] != before[i];
          outside_parts += kept[i] != before[i] && !in_parts(x, y);
          outside_runs += kept[i] != before[i] && !in_runs(x, y);
        }
      EXPECT_EQ(differing, 0) << "a partial composition differs from a whole one";
      EXPECT_EQ(outside, 0) << "pixels changed outside the rectangle returned";
      EXPECT_EQ(outside_parts, 0) << "pixels changed outside the parts returned";
      EXPECT_EQ(outside_runs, 0) << "pixels changed outside the runs returned";
      EXPECT_EQ(run_count > 0, expect_change);
      EXPECT_EQ(r.w > 0, expect_change);
      EXPECT_EQ(count > 0, expect_change);
      last_parts_area = parts_area;
      // `whole` was composed last; make `kept` the buffer of record again.
      compose_forget();
      compose_frame(in, kept.data(), cs.w);
      return r;
    };
    const ComposeRect ball = partial(
        "ball",
        [&] {
          for (int y = 240; y < 248; ++y)
            for (int x = 300; x < 308; ++x) p[static_cast<size_t>(y) * 640 + x] ^= 0xFFFFFFu;
        },
        true);
    if (cs.style != 2) {  // the ambient blur follows every change
      EXPECT_LT(static_cast<int64_t>(ball.w) * ball.h, static_cast<int64_t>(cs.w) * cs.h / 8);
    }
    // A ball near the top and the paddle at the foot: the parts cover far less than the
    // rectangle around both.
    const ComposeRect apart = partial(
        "ball and paddle",
        [&] {
          for (int y = 40; y < 48; ++y)
            for (int x = 60; x < 68; ++x) p[static_cast<size_t>(y) * 640 + x] ^= 0xFFFFFFu;
          for (int y = 450; y < 458; ++y)
            for (int x = 500; x < 580; ++x) p[static_cast<size_t>(y) * 640 + x] ^= 0xFFFFFFu;
        },
        true);
    if (cs.style != 2) {
      EXPECT_LT(last_parts_area * 4, static_cast<int64_t>(apart.w) * apart.h);
    }
    // A colour cycling in pixels scattered over the picture: the parts span nearly every
    // row of the window, the runs only what changed.
    partial(
        "scattered",
        [&] {
          for (int y = 5; y < 480; y += 48)
            for (int x = 3; x < 640; x += 128) p[static_cast<size_t>(y) * 640 + x] ^= 0x00FFFFu;
        },
        true);
    if (cs.style != 2) {
      EXPECT_LT(last_runs_area * 3, last_parts_area);
    }
    // Game pixel (333, 246) feeds glow texel (83, 61), whose light reaches game rows 242
    // to 249, past the tracking tile of rows 240 to 247 that its own picture stays in.
    partial(
        "glow reach", [&] { p[246 * 640 + 333] ^= 0xFFFFFFu; }, true);
    partial(
        "glow reach upwards", [&] { p[241 * 640 + 333] ^= 0xFFFFFFu; }, true);
    partial(
        "corner pixel", [&] { p[0] ^= 0x00FF00u; }, true);
    partial(
        "last pixel", [&] { p[640 * 480 - 1] ^= 0xFF0000u; }, true);
    partial(
        "nothing", [] {}, false);
    partial(
        "everything",
        [&] {
          for (uint32_t& v : p) v ^= 0x0F0F0Fu;
        },
        true);
  }
}

// The blurred margins average 2 x 2 game pixels rounding to nearest: rows of 2 and 1
// average to 1.5, which rounds up to 2 and is dimmed to 1 (1 would dim to 0). Whole and
// partial compositions alike.
TEST(CompositionChanges, AmbientAveragesRoundToNearest) {
  const int w = 1920, h = 1080;
  const PresentLayout l = compute_layout(w, h, 0);
  Picture p(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) p[static_cast<size_t>(y) * 640 + x] = y % 2 ? 0xFF020202u : 0xFF010101u;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  const ComposeInput in{p.data(), w, h, l, 0, 2};
  compose_forget();
  compose_frame(in, out.data(), w);
  const auto margins = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const int y : {0, 300, 1079})
      for (const int x : {0, 100, 1900})
        EXPECT_EQ(out[static_cast<size_t>(y) * w + x], 0xFF010101u) << x << "," << y;
  };
  margins("whole");
  // Rows 219 and 220 feed a row of the blur: 3 and 0 average to 1.5 too.
  for (int x = 0; x < 640; ++x) {
    p[static_cast<size_t>(219) * 640 + x] = 0xFF030303u;
    p[static_cast<size_t>(220) * 640 + x] = 0xFF000000u;
  }
  compose_frame(in, out.data(), w);
  margins("after a change that keeps the averages");
  compose_forget();
}

// Every inner loop gives the plain loop's bytes: eight or two filtered pixels a step
// (AVX2, where the processor has it) and four (the baseline SIMD, also the web page's),
// whole and over a change whose runs start inside spans at every offset within a step and
// at columns that are no multiple of eight. Odd sizes put span ends and the picture's
// edges at every remainder; the smallest leave spans shorter than a step of four.
// The runs handed to the display: each run of changed tiles joined to the run of the
// same columns that ends right above it, up to the cap.
TEST(CompositionChanges, ChangedRunsJoinTheRunRightAboveAndStopAtTheCap) {
  // Six by five tiles of 64 x 16, the last column and row clipped by a 330 x 69 output.
  const uint8_t map[5][6] = {
      {1, 1, 0, 0, 1, 1}, {1, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 1}};
  const std::vector<ComposeRect> want{{0, 0, 128, 32},  {256, 0, 74, 16},  {192, 16, 128, 16},
                                      {0, 32, 192, 16}, {256, 32, 74, 37}, {0, 64, 64, 5}};
  ComposeRect got[8];
  ASSERT_EQ(join_changed_runs(&map[0][0], 6, 5, 64, 16, 330, 69, got, 8), 6);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "run " << i);
    EXPECT_EQ(got[i].x, want[i].x);
    EXPECT_EQ(got[i].y, want[i].y);
    EXPECT_EQ(got[i].w, want[i].w);
    EXPECT_EQ(got[i].h, want[i].h);
  }
  EXPECT_EQ(join_changed_runs(&map[0][0], 6, 5, 64, 16, 330, 69, got, 6), 6) << "exactly the cap";
  EXPECT_EQ(join_changed_runs(&map[0][0], 6, 5, 64, 16, 330, 69, got, 5), -1) << "one past the cap";

  // Maps of every density against the plain search over all runs made so far.
  uint32_t seed = 7;
  std::vector<ComposeRect> out(4096);
  for (int density : {1, 3, 6, 9}) {
    SCOPED_TRACE(::testing::Message() << "density " << density);
    std::vector<uint8_t> tiles(30 * 68);
    for (uint8_t& t : tiles) {
      seed = seed * 1103515245u + 12345u;
      t = (seed >> 16) % 10 < static_cast<uint32_t>(density);
    }
    std::vector<ComposeRect> plain;
    for (int ty = 0; ty < 68; ++ty)
      for (int tx = 0; tx < 30;) {
        if (!tiles[static_cast<size_t>(ty) * 30 + tx]) {
          ++tx;
          continue;
        }
        const int a = tx;
        while (tx < 30 && tiles[static_cast<size_t>(ty) * 30 + tx]) ++tx;
        const ComposeRect r{a * 64, ty * 16, std::min(1920, tx * 64) - a * 64,
                            std::min(1080, ty * 16 + 16) - ty * 16};
        const auto above = std::find_if(plain.begin(), plain.end(), [&](const ComposeRect& q) {
          return q.x == r.x && q.w == r.w && q.y + q.h == r.y;
        });
        if (above != plain.end())
          above->h += r.h;
        else
          plain.push_back(r);
      }
    const int32_t n = join_changed_runs(tiles.data(), 30, 68, 64, 16, 1920, 1080, out.data(), 4096);
    ASSERT_EQ(n, static_cast<int32_t>(plain.size()));
    int32_t differing = 0;
    for (int32_t i = 0; i < n; ++i) {
      const ComposeRect& a = out[static_cast<size_t>(i)];
      const ComposeRect& b = plain[static_cast<size_t>(i)];
      differing += a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h;
    }
    EXPECT_EQ(differing, 0);
    const int32_t most = static_cast<int32_t>(plain.size()) / 2;
    EXPECT_EQ(join_changed_runs(tiles.data(), 30, 68, 64, 16, 1920, 1080, out.data(), most), -1);
  }

  // A composition with more runs than the cap hands over its parts instead, whatever
  // room the caller has.
  const PresentLayout l = compute_layout(1920, 1080, 0);
  Picture p = test_picture();
  std::vector<uint32_t> o(static_cast<size_t>(1920) * 1080);
  const ComposeInput in{p.data(), 1920, 1080, l, 0, 1};
  compose_forget();
  compose_frame(in, o.data(), 1920);
  // Five diagonal lines of pixels: tile rows whose runs lie a little further right
  // than those above them, so none join (344 runs).
  for (int y = 0; y < 480; y += 6)
    for (int k = 0; k < 5; ++k) p[static_cast<size_t>(y) * 640 + (y * 17 + k * 128) % 640] ^= 0xFFFFFFu;
  compose_frame(in, o.data(), 1920);
  static ComposeRect runs[4096], parts[4096];
  const int32_t run_count = compose_changed_runs(runs, 4096), part_count = compose_changed_parts(parts, 4096);
  ASSERT_EQ(run_count, part_count);
  for (int32_t i = 0; i < run_count; ++i) {
    EXPECT_EQ(runs[i].x, parts[i].x);
    EXPECT_EQ(runs[i].y, parts[i].y);
    EXPECT_EQ(runs[i].w, parts[i].w);
    EXPECT_EQ(runs[i].h, parts[i].h);
  }
  compose_forget();
}

TEST(CompositionChanges, AllInnerLoopsGiveTheSameBytes) {
  struct Case {
    int w, h, crt, style;
  } cases[] = {{1280, 960, 1, 1},  {1001, 753, 1, 2}, {2560, 1440, 1, 0}, {1927, 1083, 1, 1},
               {2563, 1447, 1, 2}, {643, 483, 1, 0},  {645, 487, 1, 2},   {640, 480, 1, 1},
               {1920, 1080, 0, 1}, {1001, 753, 0, 2}, {2560, 1440, 0, 0}};
  std::vector<int> steps{1, 4};
  if (set_compose_pixels_per_step(8) == 8) steps.insert(steps.end(), {2, 8});
  for (const Case& cs : cases) {
    SCOPED_TRACE(::testing::Message() << cs.w << "x" << cs.h << " crt " << cs.crt << " style " << cs.style);
    const PresentLayout l = compute_layout(cs.w, cs.h, cs.crt);
    std::vector<std::vector<uint32_t>> out(steps.size());
    for (size_t n = 0; n < steps.size(); ++n) {
      ASSERT_EQ(set_compose_pixels_per_step(steps[n]), steps[n]);
      Picture p = test_picture();
      const ComposeInput in{p.data(), cs.w, cs.h, l, cs.crt, cs.style};
      std::vector<uint32_t>& o = out[n];
      o.assign(static_cast<size_t>(cs.w) * cs.h * 2, 0);
      compose_forget();
      compose_frame(in, o.data(), cs.w);
      // Changed runs that begin at each column of a tile, so parts of spans start at
      // every offset within a step of eight.
      for (int y = 100; y < 104; ++y)
        for (int x = 101; x < 190; x += 11) p[static_cast<size_t>(y) * 640 + x] ^= 0x00FFFFu;
      for (int y = 300; y < 302; ++y)
        for (int x = 3; x < 640; x += 37) p[static_cast<size_t>(y) * 640 + x] ^= 0xFF00FFu;
      compose_frame(in, o.data(), cs.w);
      std::copy_n(o.begin(), static_cast<size_t>(cs.w) * cs.h,
                  o.begin() + static_cast<ptrdiff_t>(cs.w) * cs.h);
      for (uint32_t& v : p) v ^= 0x0F0F0Fu;
      compose_frame(in, o.data(), cs.w);
    }
    for (size_t n = 1; n < steps.size(); ++n) {
      int64_t differing = 0, first = -1;
      for (size_t i = 0; i < out[0].size(); ++i)
        if (out[0][i] != out[n][i] && differing++ == 0) first = static_cast<int64_t>(i);
      EXPECT_EQ(differing, 0) << steps[n] << " a step, first at pixel " << first;
    }
  }
  set_compose_pixels_per_step(8);
  compose_forget();
}

}  // namespace
