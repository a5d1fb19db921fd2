// Where the screens draw text or animate over a picture, the picture itself must
// stay calm there: smooth shading, no bricks, grids or lettering behind the text.
// Measured as the mean brightness step between neighbouring pixels, in the
// busiest patch of each area, so that one brick behind a word is not averaged away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "tests/tools/standin_art/art_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace art_test;

const fs::path STANDIN = KRV_STANDIN_DIR;

struct Area {
  const char* picture;  // under build/standin
  const char* what;
  int left, top, right, bottom;  // right and bottom exclusive
};

// The places the screens draw on each picture, in picture coordinates (text boxes
// run from a little above the tallest glyph to below the lowest descender).
const Area AREAS[] = {
    {"game/OPENING.PCX", "title: last score line", 0, 0, 330, 14},
    {"game/OPENING.PCX", "title: version label", 600, 0, 640, 14},
    {"game/OPENING.PCX", "title: dot field", 112, 37, 530, 115},
    {"game/OPENING.PCX", "title: board-editor hint", 480, 119, 640, 134},
    {"game/OPENING.PCX", "title: the two centred lines", 0, 176, 640, 262},
    {"game/OPENING.PCX", "title: the three bottom lines", 0, 446, 640, 480},
    {"game/BACKDROP.PCX", "play: score line", 20, 0, 420, 33},
    {"game/BACKDROP.PCX", "play: pause message and ESC menu rows", 150, 110, 490, 380},
    {"game/BACKDROP.PCX", "editor: header", 20, 0, 620, 34},
    {"game/BACKDROP.PCX", "editor: brick palette", 20, 385, 310, 436},
    {"game/BACKDROP.PCX", "editor: help lines", 356, 370, 620, 434},
    {"game/HALLFAME.PCX", "high scores: table", 0, 156, 640, 456},
    {"tr-ready/HALLFAME.PCX", "high scores (Turkish): table", 0, 156, 640, 456},
    {"game/LOBBY.PCX", "credits: scroll band", 36, 440, 640, 475},
    {"tr-ready/LOBBY.PCX", "credits (Turkish): scroll band", 36, 440, 640, 475},
};

// Patches about the size of a word of the large fonts.
constexpr int PATCH_W = 32, PATCH_H = 16;
// Limit of the busiest patch's mean brightness step (0..255 scale). Smooth shading
// and a faint lattice stay near one level per pixel; a brick, a grid line or a
// picture's lettering inside a patch takes it to ten and more.
constexpr double PATCH_STEP_LIMIT = 3.0;

double luminance(const Picture& p, int x, int y) {
  const Rgb c = p.palette[p.at(x, y)];
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// Mean absolute brightness step to the right and downward neighbour, both inside
// the box.
double mean_step(const Picture& p, int left, int top, int right, int bottom) {
  double sum = 0;
  long count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const double here = luminance(p, x, y);
      if (x + 1 < right) sum += std::fabs(luminance(p, x + 1, y) - here), ++count;
      if (y + 1 < bottom) sum += std::fabs(luminance(p, x, y + 1) - here), ++count;
    }
  return count ? sum / static_cast<double>(count) : 0.0;
}

// The largest mean step of the patches that tile the area, half a patch apart.
double busiest_patch(const Picture& p, const Area& a) {
  double most = 0;
  for (int y = a.top; y < a.bottom; y += PATCH_H / 2)
    for (int x = a.left; x < a.right; x += PATCH_W / 2)
      most =
          std::max(most, mean_step(p, x, y, std::min(x + PATCH_W, a.right), std::min(y + PATCH_H, a.bottom)));
  return most;
}

void PrintTo(const Area& a, std::ostream* os) { *os << a.what; }

class TextArea : public ::testing::TestWithParam<Area> {};

TEST_P(TextArea, IsFreeOfBusyArt) {
  const Area a = GetParam();
  const auto p = decode_picture(read_bytes(STANDIN / a.picture));
  ASSERT_TRUE(p.has_value()) << a.picture;
  ASSERT_LE(a.right, p->width);
  ASSERT_LE(a.bottom, p->height);
  const double step = busiest_patch(*p, a);
  RecordProperty("busiest_patch", std::to_string(step));
  EXPECT_LE(step, PATCH_STEP_LIMIT) << a.what << " in " << a.picture;
}

INSTANTIATE_TEST_SUITE_P(Pictures, TextArea, ::testing::ValuesIn(AREAS), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

// The credits move their scroll band four pixels left each frame, background and
// all; only a background that changes from row to row and never along a row
// looks the same after the move.
TEST(CreditsScrollBand, IsTheSameAlongEachRow) {
  for (const char* file : {"game/LOBBY.PCX", "tr-ready/LOBBY.PCX"}) {
    const auto p = decode_picture(read_bytes(STANDIN / file));
    ASSERT_TRUE(p.has_value()) << file;
    for (int y = 440; y < 475; ++y)
      for (int x = 36; x < 640; ++x)
        ASSERT_EQ(p->at(x, y), p->at(639, y)) << file << " at " << x << ", " << y;
  }
}

// The measure itself: one brick-sized checker in an otherwise even area counts,
// a gradient of one level per row does not.
TEST(TextAreaMeasure, FindsOneBusyPatch) {
  Picture p;
  p.width = 256;
  p.height = 64;
  p.palette[1] = {255, 255, 255};
  for (int i = 0; i < 64; ++i) p.palette[2 + i] = {i, i, i};
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.pixels[static_cast<size_t>(y) * p.width + x] = static_cast<uint8_t>(2 + y);
  const Area whole{"", "whole", 0, 0, 256, 64};
  const double calm = busiest_patch(p, whole);
  EXPECT_GT(calm, 0.0);
  EXPECT_LT(calm, PATCH_STEP_LIMIT);
  for (int y = 20; y < 35; ++y)
    for (int x = 200; x < 230; ++x)
      if ((x + y) % 2) p.pixels[static_cast<size_t>(y) * p.width + x] = 1;
  EXPECT_GT(busiest_patch(p, whole), 20 * PATCH_STEP_LIMIT);
}

}  // namespace
