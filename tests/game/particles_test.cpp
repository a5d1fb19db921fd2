// Particles and explosion animations: creation bounds, colour steps, gravity, the
// placement of explosions at the screen edges and their 22 frames.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/play_fixture.h"

namespace play_test {
namespace {

using Particles = PlayTest;

struct Spot {
  int32_t x, y;
  bool created;
};

// Both limits are inclusive: x 21 ... 618 and y 1 ... 478. Each rejected row lies one pixel
// outside on a single axis.
TEST_F(Particles, CreatedOnlyInsideThePlayfield) {
  const Spot spots[] = {{20, 5, false},    {21, 1, true},     {21, 0, false},  {618, 478, true},
                        {619, 100, false}, {100, 479, false}, {300, 240, true}};
  for (const Spot& s : spots) {
    list_clear(particle_list);
    add_particle(s.x, s.y, 0, 0, 16, 0);
    EXPECT_EQ(list_length(particle_list), s.created ? 1 : 0) << s.x << "," << s.y;
  }
}

TEST_F(Particles, ColourStepsEveryFiveFramesSevenTimesThenGone) {
  add_particle(100, 100, 0, 0, 16, 0);
  // Colour seen after each pass: four passes of the start colour, then five of each
  // of the next six indices; the 35th pass removes it.
  std::vector<int32_t> seen;
  for (int pass = 1; pass <= 34; ++pass) {
    update_particles();
    ASSERT_FALSE(list_empty(particle_list)) << pass;
    seen.push_back(particle_list.head().get()->colour);
  }
  for (int pass = 1; pass <= 34; ++pass) {
    // Integer division gives the colour step: pass 5 gives 17, pass 9 still 17, pass 10 gives 18
    // and pass 34 gives 16 + 5 + 1 = 22. The seventh step, on pass 35, removes the particle
    // instead.
    const int32_t expected = pass < 5 ? 16 : 16 + (pass - 5) / 5 + 1;
    EXPECT_EQ(seen[static_cast<size_t>(pass - 1)], expected) << pass;
  }
  EXPECT_EQ(particle_list.head().get()->age, 6);
  update_particles();
  EXPECT_TRUE(list_empty(particle_list));
}

TEST_F(Particles, GravityMakesARisingSparkHangAndFall) {
  add_particle(100, 300, 0, -1, 16, 1);
  std::vector<int32_t> dy;
  std::vector<int32_t> y;
  for (int pass = 0; pass < 18; ++pass) {
    update_particles();
    dy.push_back(particle_list.head().get()->dy);
    y.push_back(particle_list.head().get()->y);
  }
  // Each pass moves first and changes dy afterwards, and gravity adds 1 on every sixth pass. So
  // pass 6 still moves up to 294 although dy is 0 at its end, and the dy of 1 set on pass 12 first
  // shows as y 295 on pass 13.
  const std::vector<int32_t> expected_dy = {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
  EXPECT_EQ(dy, expected_dy);
  EXPECT_EQ(y[5], 294);  // six frames up
  EXPECT_EQ(y[6], 294);  // hangs
  EXPECT_EQ(y[12], 295);
}

TEST_F(Particles, LeavingTheFieldRemovesIt) {
  // 22 - 3 is 19, left of the lowest allowed x of 21, so the same pass that moves the particle
  // drops it.
  add_particle(22, 100, -3, 0, 16, 0);
  update_particles();
  EXPECT_TRUE(list_empty(particle_list));
}

TEST_F(Particles, DrawnAsTwoByTwoPixelsOfTheColourLowByte) {
  add_particle(100, 200, 0, 0, 0x1AB, 0);
  Surface* s = draw_surface();
  draw_particles();
  const auto at = [&](int x, int y) {
    return s->pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
  };
  EXPECT_EQ(at(100, 200), 0xAB);
  EXPECT_EQ(at(101, 200), 0xAB);
  EXPECT_EQ(at(100, 201), 0xAB);
  EXPECT_EQ(at(101, 201), 0xAB);
  EXPECT_EQ(at(102, 200), 0);
  EXPECT_EQ(at(100, 202), 0);
}

struct Place {
  int32_t x, y, left, top;
};

TEST_F(Particles, ExplosionsStayOnTheScreen) {
  // The picture starts 24 left of and 23 above the given point and is then held within 0 ... 595
  // and 0 ... 436: x 630 would give 606 and becomes 595, y 470 would give 447 and becomes 436.
  const Place places[] = {{100, 100, 76, 77},  {10, 100, 0, 77}, {630, 100, 595, 77},
                          {100, 470, 76, 436}, {100, 10, 76, 0}, {24, 23, 0, 0}};
  for (const Place& p : places) {
    list_clear(explosion_list);
    add_explosion(p.x, p.y);
    const Explosion* e = explosion_list.head().get();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, p.left) << p.x << "," << p.y;
    EXPECT_EQ(e->y, p.top) << p.x << "," << p.y;
    EXPECT_EQ(e->step, 0);
  }
}

TEST_F(Particles, ExplosionDrawsTwentyTwoFramesThenEnds) {
  add_explosion(300, 200);
  for (int pass = 0; pass < 22; ++pass) {
    ASSERT_FALSE(list_empty(explosion_list)) << pass;
    EXPECT_EQ(explosion_list.head().get()->step, pass);
    draw_explosions();
  }
  EXPECT_TRUE(list_empty(explosion_list));
}

TEST_F(Particles, TheExplosionAfterARemovedOneWaitsAPass) {
  // After 21 draws the first explosion is at step 21, its last. Adding the second only then lets
  // its step show whether the removing pass reached it.
  add_explosion(300, 200);
  for (int pass = 0; pass < 21; ++pass) draw_explosions();
  add_explosion(100, 100);
  draw_explosions();  // removes the first; the second is skipped in this pass
  ASSERT_EQ(list_length(explosion_list), 1);
  EXPECT_EQ(explosion_list.head().get()->step, 0);
  draw_explosions();
  EXPECT_EQ(explosion_list.head().get()->step, 1);
}

}  // namespace
}  // namespace play_test
