// The effects the brick field and the items play, seen through the mixer's voices.
#include <gtest/gtest.h>

#include "audio/game_sound.h"
#include "audio/mixer.h"
#include "bricks_fixture.h"
#include "tests/audio/wav_builder.h"

namespace bricks_test {
namespace {

// Only the address is used, as a non-null pointer for the device slot; the value is never read
// here.
char fake_device;

class Sounds : public PlayFieldTest {
 protected:
  // All 33 slots, 0 to 32, load the same short file, so the tests tell effects apart by slot
  // number and not by what is heard. The file must exist before the loop loads it.
  void SetUp() override {
    PlayFieldTest::SetUp();
    write_bytes(root / "FX.WAV", wav8(1, 22050, {10, 20, 30, 40}));
    sound_device_slot.set(&fake_device);  // the mixer works without a stream
    for (int32_t n = 0; n <= 32; ++n) sound_load(n, "FX.WAV");
  }
  void TearDown() override {
    sound_free_all();
    sound_device_slot.clear();
    audio_close();
    PlayFieldTest::TearDown();
  }
  // Handles count from 1 and voices from 0, hence the subtraction. The slot must be loaded first,
  // which SetUp does for 0 to 32.
  static const Voice* voice_of(int32_t n) { return voice_at(sound_entry_handle(sound_entry(n)) - 1); }
  static void stop_all() {
    for (int32_t n = 0; n <= 32; ++n) sound_stop(n);
  }
  // The sounds playing now.
  static std::vector<int32_t> playing() {
    // Slot numbers come out in ascending order, so comparing with a one-element vector also proves
    // that no other effect is playing.
    std::vector<int32_t> out;
    for (int32_t n = 0; n <= 32; ++n) {
      if (voice_of(n)->playing) out.push_back(n);
    }
    return out;
  }
};

TEST_F(Sounds, BrickHitsPlayTheirEffectAtTheCell) {
  struct Case {
    uint8_t code;
    int32_t sound;  // -1: none
  };
  const Case cases[] = {{1, 7}, {2, 3}, {3, 1}, {4, 1}, {7, 19}, {21, 1}, {12, 7}, {30, -1}, {8, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    stop_all();
    item_count.set(1);
    put(2, 6, c.code);
    hit_brick(2, 6);
    if (c.sound < 0) {
      EXPECT_TRUE(playing().empty());
    } else {
      EXPECT_EQ(playing(), std::vector<int32_t>{c.sound});
      // Column 2 gives x = 20 + 30 * 2 = 80; the row has no part in the pan.
      EXPECT_EQ(voice_of(c.sound)->pan, pan_of(20 + 30 * 2));
    }
    free_brick_lists();
    list_clear(particle_list);
  }
}

TEST_F(Sounds, ItemsPlayTheirEffect) {
  struct Case {
    int32_t type;
    int32_t sound;
  };
  const Case cases[] = {{0, 13},  {2, 8},   {3, 8},   {4, 8},   {5, 8},  {6, 8},   {7, 8},  {8, 8}, {9, 8},
                        {10, 10}, {11, 11}, {12, 12}, {13, 14}, {15, 9}, {16, 11}, {17, 9}, {18, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    stop_all();
    apply_item_effect(c.type, 500);
    EXPECT_EQ(playing(), std::vector<int32_t>{c.sound});
    // The kill item sounds at the paddle, the others at the item.
    EXPECT_EQ(voice_of(c.sound)->pan, pan_of(c.type == ITEM_KILL ? paddle_x.get() : 500));
  }
}

TEST_F(Sounds, ReleaseWallBounceLasersAndLowering) {
  uint32_t seed = 0;
  for (;; ++seed) {
    // Looks for a seed whose first draw below 10 is 0 or 1. The search uses up that draw, so the
    // same seed is set again below for the release to meet it.
    seed_rand(seed);
    if (rand_below(10) <= 1) break;
  }
  seed_rand(seed);
  maybe_release_item(4, 4, 0, 0);
  EXPECT_EQ(playing(), std::vector<int32_t>{2});
  EXPECT_EQ(voice_of(2)->pan, pan_of(30 * 4 + 19));

  stop_all();
  // Drops the item released above, so that the update moves just the one placed by hand. A step of
  // -5 would take it from x 22 to 17, at the left wall.
  free_item_lists();
  item_count.set(0);
  Item* item = list_append(item_list);
  item->frame = 40;
  item->x = 22;
  item->y = 100;
  item->dx = -5;
  update_items();
  EXPECT_EQ(playing(), std::vector<int32_t>{4});

  stop_all();
  fire_lasers();
  EXPECT_EQ(playing(), std::vector<int32_t>{17});
  EXPECT_EQ(voice_of(17)->pan, pan_of(items_of(shot_list)[1]->x));

  stop_all();
  lower_bricks();
  EXPECT_EQ(playing(), std::vector<int32_t>{20});
}

TEST_F(Sounds, HumRisesThenTheStrikeStopsIt) {
  put(9, 9, 1);
  // The sum is made unsigned, where wrapping is defined, and then stored as signed.
  last_brick_deadline.set(static_cast<int32_t>(static_cast<uint32_t>(ticks_ms()) + 30000u));
  last_brick_step();
  EXPECT_TRUE(voice_of(21)->looping);
  // The volume is minus a third of half the time left: 30000 ms gives 15000 / 3 = 5000.
  EXPECT_EQ(voice_of(21)->volume, -(15000 / 3));
  advance_virtual_clock(29994ull * 1000000ull);
  last_brick_step();  // 6 ms left: max(3, 3) / 3
  EXPECT_EQ(voice_of(21)->volume, -1);
  // 29994 + 6 ms lands exactly on the deadline, where the looping sound 21 gives way to 22.
  advance_virtual_clock(6ull * 1000000ull);
  last_brick_step();
  EXPECT_FALSE(voice_of(21)->playing);
  EXPECT_TRUE(voice_of(22)->playing);
}

}  // namespace
}  // namespace bricks_test
