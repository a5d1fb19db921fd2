// The refresh scheme: rectangle lists, merging, frame waits and palette effects.
#include <gtest/gtest.h>

#include <vector>

#include "game/assets/sprite_bank.h"
#include "game/screens/refresh.h"
#include "tests/game/screens/screen_fixture.h"

namespace {

using screen_test::Bytes;
using screen_test::put_i32;
using screen_test::ScreenTest;
using screen_test::write_bytes;

struct TouchCase {
  Rect a;
  Rect b;
  bool touch;
};

TEST(RectsTouch, OverlapAndSharedEdgesTouchGapsDoNot) {
  const TouchCase cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true},   // shared edge
      {{0, 0, 10, 10}, {30, 0, 40, 10}, false},  // gap
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true},    // overlap
      {{0, 0, 10, 10}, {0, 11, 10, 21}, false},  // one row apart
      {{0, 0, 11, 11}, {0, 10, 10, 20}, true},   // the row just below a widened anchor
      {{100, 100, 121, 121}, {110, 100, 130, 120}, true},
  };
  for (const TouchCase& c : cases) {
    EXPECT_EQ(rects_touch(c.a, c.b), c.touch)
        << c.a.left << "," << c.a.top << " / " << c.b.left << "," << c.b.top;
    EXPECT_EQ(rects_touch(c.b, c.a), c.touch);
  }
}

class RefreshTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clear_refresh_lists();
  }
};

TEST_F(RefreshTest, ReducedPresentationMergesTwoSpritesIntoOneCopy) {
  reduced_mode.set(1);
  Surface* back = back_buffer_slot.get();
  Surface* primary = primary_surface_slot.get();
  std::fill_n(back->pixels, 640 * 480, uint8_t{5});
  std::fill_n(primary->pixels, 640 * 480, uint8_t{0});
  mark_update(110, 100, 130, 120);  // the later key comes first: the sort must reorder
  mark_update(100, 100, 120, 120);
  mark_update(300, 300, 310, 310);
  flush_updates();
  EXPECT_EQ(update_count.get(), 0);
  const Rect first = update_entry(0).get();
  EXPECT_EQ(first.left, 100);
  EXPECT_EQ(first.top, 100);
  EXPECT_EQ(first.right, 130);
  EXPECT_EQ(first.bottom, 120);
  EXPECT_EQ(update_entry(1).get().top, CONSUMED_TOP);
  EXPECT_EQ(update_entry(2).get().left, 300);  // not touching: its own copy
  // Only the merged rectangles reached the primary surface.
  EXPECT_EQ(primary->pixels[100 * 640 + 100], 5);
  EXPECT_EQ(primary->pixels[119 * 640 + 129], 5);
  EXPECT_EQ(primary->pixels[120 * 640 + 129], 0);
  EXPECT_EQ(primary->pixels[119 * 640 + 130], 0);
  EXPECT_EQ(primary->pixels[305 * 640 + 305], 5);
}

TEST_F(RefreshTest, ListsDropRectanglesBeyondTheirLimits) {
  Surface* source = work;
  Surface* dest = back_buffer_slot.get();
  std::fill_n(source->pixels, 640 * 480, uint8_t{9});
  std::fill_n(dest->pixels, 640 * 480, uint8_t{0});
  set_restore_source(source);
  set_draw_surface(dest);
  for (int i = 0; i < RESTORE_LIST_LIMIT; ++i) mark_restore(i % 600, 0, i % 600 + 1, 1);
  mark_restore(0, 200, 10, 210);  // the 1,001st
  EXPECT_EQ(restore_counts.get(0), RESTORE_LIST_LIMIT);
  restore_dirty();
  EXPECT_EQ(dest->pixels[0], 9);
  EXPECT_EQ(dest->pixels[200 * 640 + 5], 0);
  EXPECT_EQ(restore_counts.get(0), 0);

  reduced_mode.set(1);
  for (int i = 0; i < UPDATE_LIST_LIMIT + 5; ++i) mark_update(0, 0, 1, 1);
  EXPECT_EQ(update_count.get(), UPDATE_LIST_LIMIT);
  reduced_mode.set(0);
  clear_refresh_lists();
  mark_update(0, 0, 1, 1);  // outside the reduced presentation nothing is listed
  EXPECT_EQ(update_count.get(), 0);
}

TEST_F(RefreshTest, MarkAllReachesBothBuffersOnlyWithABackBuffer) {
  mark_all(1, 2, 3, 4);
  EXPECT_EQ(restore_counts.get(0), 1);
  EXPECT_EQ(restore_counts.get(1), 1);
  set_i32(10748, 0);
  mark_all(1, 2, 3, 4);
  EXPECT_EQ(restore_counts.get(0), 2);
  EXPECT_EQ(restore_counts.get(1), 1);
  // After a flip the other list is current.
  end_frame();
  EXPECT_EQ(restore_list_index.get(), 1);
  mark_restore(5, 5, 6, 6);
  EXPECT_EQ(restore_counts.get(1), 2);
  EXPECT_EQ(restore_entry(1, 1).get().left, 5);
}

// A bank frame may claim a side of 2^31 - 1 (with no pixels): the marked rectangle
// ends at the largest coordinate instead of wrapping below its start.
TEST_F(RefreshTest, ASpriteWithAHugeSideMarksUpToTheLargestCoordinate) {
  Bytes bank;
  put_i32(bank, 1);
  put_i32(bank, 0);
  put_i32(bank, 0x7FFFFFFF);
  bank.push_back(' ');
  put_i32(bank, 0);
  write_bytes(game_dir / "TALL.SBK", bank);
  load_sprite_bank(0, "TALL.SBK");
  select_bank(0);

  draw_sprite(1, 30, 40);

  ASSERT_EQ(restore_counts.get(restore_list_index.get() != 0 ? 1 : 0), 1);
  const Rect marked = restore_entry(restore_list_index.get() != 0 ? 1 : 0, 0).get();
  EXPECT_EQ(marked.left, 30);
  EXPECT_EQ(marked.top, 40);
  EXPECT_EQ(marked.right, 30);
  EXPECT_EQ(marked.bottom, INT32_MAX);
}

TEST_F(RefreshTest, FrameWaitPacing) {
  vsync_pacing.set(0);
  const uint64_t before = ticks_ns();
  frame_wait(0);
  frame_wait(-3);
  EXPECT_EQ(ticks_ns(), before);

  last_frame_ms.set(game_clock_ms());
  const uint32_t start = game_clock_ms();
  frame_wait(3);
  EXPECT_EQ(game_clock_ms() - start, 3u * 17u);
  EXPECT_EQ(last_frame_ms.get(), game_clock_ms());

  // With the display's pacing a pending palette is presented instead of one wait.
  vsync_pacing.set(1);
  black_palette();
  ASSERT_TRUE(palette_pending());
  const uint64_t t0 = ticks_ns();
  frame_wait(2);
  EXPECT_FALSE(palette_pending());
  const uint64_t waited = ticks_ns() - t0;
  EXPECT_GT(waited, 0u);
  EXPECT_LE(waited, 1000000000ull / 60 + 1000);
  EXPECT_EQ(ticks_ns() % (1000000000ull / 60), 0u);  // ends on a 1/60-second boundary
}

// Records the distinct values of one palette channel seen while the fade waits.
std::vector<int> seen_values;
uint64_t fake_now = 0;
uint64_t fake_now_ns() { return fake_now; }
void fake_wait_ns(uint64_t ns) {
  fake_now += ns;
  uint8_t entry[4];
  get_palette_entries(10, 1, entry);
  if (seen_values.empty() || seen_values.back() != entry[0]) seen_values.push_back(entry[0]);
}
uint64_t fake_frequency() { return 1000000000ull; }
const ClockSource RECORDING_CLOCK{fake_now_ns, fake_wait_ns, fake_now_ns, fake_frequency};

TEST_F(RefreshTest, FadeRoundsEndWithOneUnchangedRound) {
  vsync_pacing.set(0);
  for (uint32_t i = 0; i < 256; ++i) {
    current_palette.red(i).set(255);
    current_palette.green(i).set(static_cast<uint8_t>(i));
    current_palette.flags(i).set(7);
  }
  const uint32_t start = game_clock_ms();
  last_frame_ms.set(start);
  EXPECT_EQ(fade_palette(1, 6, 0, 255, 0), 44);   // 43 changing rounds and a final one
  EXPECT_EQ(game_clock_ms() - start, 44u * 17u);  // one frame after each round
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(current_palette.red(i).get(), 0);
    EXPECT_EQ(current_palette.green(i).get(), 0);
    EXPECT_EQ(current_palette.flags(i).get(), 7);
  }

  // Fading in from 0 toward 250: 246 after 41 rounds, 250 in the 42nd.
  black_palette();
  target_palette.red(10).set(250);
  seen_values.clear();
  fake_now = ticks_ns();
  set_clock_source(&RECORDING_CLOCK);
  last_frame_ms.set(game_clock_ms());
  const int32_t rounds = fade_palette(1, 6, 10, 10, 1);
  set_clock_source(nullptr);
  EXPECT_EQ(rounds, 43);
  ASSERT_EQ(seen_values.size(), 42u);
  EXPECT_EQ(seen_values[40], 246);
  EXPECT_EQ(seen_values[41], 250);
  EXPECT_EQ(seen_values[0], 6);
}

TEST_F(RefreshTest, RotationsAndColourCycle) {
  for (uint32_t i = 0; i < 256; ++i) {
    current_palette.red(i).set(static_cast<uint8_t>(i));
    current_palette.blue(i).set(static_cast<uint8_t>(255 - i));
    current_palette.flags(i).set(static_cast<uint8_t>(i & 3));
  }
  auto colours = [] {
    std::vector<uint8_t> rgb;
    for (uint32_t i = 0; i < 256; ++i)
      for (const U8Field f : {current_palette.red(i), current_palette.green(i), current_palette.blue(i)})
        rgb.push_back(f.get());
    return rgb;
  };
  const std::vector<uint8_t> start = colours();
  rotate_palette_up(48, 63, 1);
  EXPECT_EQ(current_palette.red(48).get(), 63);
  EXPECT_EQ(current_palette.red(49).get(), 48);
  EXPECT_EQ(current_palette.red(47).get(), 47);
  EXPECT_EQ(current_palette.red(64).get(), 64);
  for (int i = 1; i < 16; ++i) rotate_palette_up(48, 63, 1);
  EXPECT_EQ(colours(), start);
  EXPECT_EQ(current_palette.flags(48).get(), 0);  // the first entry keeps its own flags byte
  // The display got the rotated entries.
  uint8_t shown[4];
  rotate_palette_down(200, 207, 1);
  get_palette_entries(207, 1, shown);
  EXPECT_EQ(shown[0], 200);
  EXPECT_EQ(current_palette.red(200).get(), 201);
  rotate_palette_down(200, 207, 0);
  EXPECT_EQ(current_palette.red(207).get(), 0);

  // The colour array rotates by one triple per call and stays rotated.
  for (uint32_t k = 0; k < 6; ++k) set_i32(9808 + 4 * k, static_cast<int32_t>(10 + k));
  cycle_palette_entry(189, 6, 9808);
  EXPECT_EQ(current_palette.red(189).get(), 13);
  EXPECT_EQ(current_palette.green(189).get(), 14);
  EXPECT_EQ(current_palette.blue(189).get(), 15);
  cycle_palette_entry(189, 6, 9808);
  EXPECT_EQ(current_palette.red(189).get(), 10);
  EXPECT_EQ(mem_i32(9808 + 12), 13);
}

TEST_F(RefreshTest, ZonesAnswerTheHighestMatchWithInclusiveEdges) {
  clear_zones(6);
  set_zone(3, 10, 10, 100, 100);
  set_zone(5, 50, 50, 60, 60);
  EXPECT_EQ(zone_at(55, 55), 5);
  EXPECT_EQ(zone_at(100, 20), 3);
  EXPECT_EQ(zone_at(101, 20), 0);
  EXPECT_EQ(zone_at(5, 5), 0);
  clear_zones(6);
  EXPECT_EQ(zone_at(55, 55), 0);
}

TEST_F(RefreshTest, LinesCursorAndFill) {
  Surface* s = work;
  draw_line(s, 630, 5, 700, 5, 4);  // the part past the right edge is skipped
  EXPECT_EQ(s->pixels[5 * 640 + 630], 4);
  EXPECT_EQ(s->pixels[5 * 640 + 639], 4);
  EXPECT_EQ(s->pixels[6 * 640 + 0], 0);
  draw_line(s, 2, 470, 2, 479, 8);
  EXPECT_EQ(s->pixels[479 * 640 + 2], 8);
  EXPECT_EQ(s->pixels[469 * 640 + 2], 0);
  fill_rect(s, 0, 0, 639, 479, 1);
  EXPECT_EQ(s->pixels[478 * 640 + 638], 1);
  EXPECT_EQ(s->pixels[479 * 640 + 639], 0);  // right and bottom are exclusive
  EXPECT_EQ(s->pixels[479 * 640 + 2], 8);

  const int cursor[][4] = {{0, -20, 8, -20}, {700, 460, 599, 447}, {300, 200, 300, 200}};
  for (const auto& c : cursor) {
    mouse_x.set(c[0]);
    mouse_y.set(c[1]);
    update_title_cursor();
    EXPECT_EQ(title_cursor_x.get(), c[2]);
    EXPECT_EQ(title_cursor_y.get(), c[3]);
  }
}

}  // namespace
