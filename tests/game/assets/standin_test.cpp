// The readers on the stand-in game copy: every picture, bank, the board set and the
// high-score file, through the names the game's data image gives.
#include <algorithm>
#include <set>

#include "app/executable.h"
#include "asset_test_support.h"
#include "game/assets/board_set.h"
#include "game/assets/high_scores.h"
#include "game/assets/text.h"
#include "platform/surface.h"

namespace {

using namespace asset_test;

// The folder comes from the KRV_STANDIN_DIR macro, which the build has to define.
const fs::path standin_game = fs::path(KRV_STANDIN_DIR) / "game";

class StandinTest : public AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    ASSERT_TRUE(fs::exists(standin_game / "KORVAN.EXE")) << standin_game;
    // The executable supplies the file names that are later looked up in game memory, so it must
    // be loaded before a test body runs. A failed ASSERT in SetUp keeps the body from running.
    ASSERT_EQ(load_game_executable((standin_game / "KORVAN.EXE").string().c_str()), 0);
    set_game_folder(standin_game.string().c_str());
  }
  // The extension is compared by exact case. Sorting fixes the order, since directory_iterator
  // promises none.
  std::vector<std::string> files_with(const std::string& extension) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(standin_game))
      if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(StandinTest, EveryPictureCoversTheWholeScreenWithItsPalette) {
  const std::vector<std::string> pictures = files_with(".PCX");
  ASSERT_FALSE(pictures.empty());
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    // Decoding over two different fillings shows whether every pixel was written.
    Surface* a = create_surface(640, 480);
    Surface* b = create_surface(640, 480);
    std::memset(b->pixels, 0xFF, 640 * 480);
    // Clears the palette so that colours left by the previous picture cannot pass for this one's.
    std::memset(mem_bytes_mut(target_palette.offset, GamePalette::BYTES), 0, GamePalette::BYTES);
    EXPECT_EQ(load_picture(a, name.c_str(), PALETTE_TO_TARGET, 0, 0), 0);
    EXPECT_EQ(load_picture(b, name.c_str(), PALETTE_NOT_READ, 0, 0), 0);
    EXPECT_EQ(0, std::memcmp(a->pixels, b->pixels, 640 * 480)) << "pixels left undecoded";
    // A picture of one single colour would also pass the comparison above, so a second colour is
    // required.
    const std::set<uint8_t> colours(a->pixels, a->pixels + 640 * 480);
    EXPECT_GT(colours.size(), 1u);
    uint32_t colours_argb[256];
    // The two palette readers must agree: target_palette, once passed through display_colour, has
    // to match the front-end colours in all 256 entries.
    ASSERT_EQ(read_palette_argb(name.c_str(), colours_argb), 1);
    for (uint32_t i = 0; i < 256; ++i)
      ASSERT_EQ(colours_argb[i], display_colour(target_palette.red(i).get(), target_palette.green(i).get(),
                                                target_palette.blue(i).get()))
          << "entry " << i;
    destroy_surface(a);
    destroy_surface(b);
  }
}

// The game loader and the front-end reader see the same frames.
TEST_F(StandinTest, EveryBankLoadsWholeAndAgreesWithTheGlyphReader) {
  const std::vector<std::string> banks = files_with(".SBK");
  ASSERT_FALSE(banks.empty());
  uint32_t colours[256];
  // Every index gets its own non-zero colour, so a glyph pixel reveals the index it was made from.
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i;
  for (const std::string& name : banks) {
    SCOPED_TRACE(name);
    const Bytes file = read_file(standin_game / name);
    ASSERT_GE(file.size(), 4u);
    // Assembled low byte first from the file itself, which keeps the expected count independent of
    // both readers. The size check has to come before it, as four bytes are read.
    const int32_t count = file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24;
    ASSERT_GT(count, 0);
    ASSERT_LE(count, BANK_MAX_FRAMES);
    load_sprite_bank(0, name.c_str());
    EXPECT_EQ(bank_table[0].frame_count().get(), count);
    GlyphSet set;
    ASSERT_EQ(load_glyph_set(&set, standin_game.string().c_str(), name.c_str(), colours), 1);
    EXPECT_EQ(set.count, count);
    for (int32_t k = 1; k <= std::min(count, set.count); ++k) {
      const SpriteFrame* frame = sprite_frame(0, k);
      ASSERT_NE(frame, nullptr) << k;
      // Frames count from 1 and glyphs from 0, so frame 1 pairs with glyph 0.
      const Glyph& glyph = set.glyphs[k - 1];
      ASSERT_EQ(static_cast<int32_t>(frame->width), glyph.width);
      ASSERT_EQ(static_cast<int32_t>(frame->height), glyph.height);
      ASSERT_EQ(frame->code, glyph.code);
      ASSERT_EQ(frame->y_offset, glyph.y_offset);
      // Both readers keep the top row first, so one index serves both. Pixel 0 must become 0,
      // while other values go through the colour table.
      for (int32_t i = 0; i < glyph.width * glyph.height; ++i)
        ASSERT_EQ(glyph.pixels[i], frame->surface->pixels[i] == 0 ? 0u : colours[frame->surface->pixels[i]]);
    }
    free_glyph_set(&set);
  }
}

TEST_F(StandinTest, FontsDrawTheGamesTexts) {
  // The font bank's file name is read from game memory at 5732; select_font_bank then makes bank 1
  // the one for text.
  load_sprite_bank(1, mem_string(5732));
  select_font_bank(1);
  Surface* target = create_surface(640, 480);
  set_draw_target(target);
  const char* text = "KORVAN 150";
  const int32_t width = text_width(static_cast<int32_t>(std::strlen(text)), text);
  EXPECT_GT(width, 40);
  draw_text(10, 100, static_cast<int32_t>(std::strlen(text)), text);
  // Starting from 640 and -1 makes an empty drawing fail, since right would not exceed left. The
  // scan takes any non-zero pixel as drawn, so it relies on a surface that starts out zeroed.
  int left = 640, right = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (target->pixels[y * 640 + x] != 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GE(left, 10);
  EXPECT_GT(right, left);
  // Text starts at column 10, so its last drawn column may be at most 9 + width.
  EXPECT_LT(right, 10 + width);
  set_draw_target(nullptr);
  destroy_surface(target);
}

TEST_F(StandinTest, BoardSetAndHighScoresReadThroughTheGameNames) {
  // Success here is the full size in bytes, unlike read_high_scores below, which returns 0.
  ASSERT_EQ(read_board_set(), static_cast<int32_t>(BOARD_SET_SIZE));
  int bricks = 0;
  for (uint32_t i = 0; i < BOARD_SET_SIZE; ++i) {
    ASSERT_LE(board_set.get(i), 22) << i;
    bricks += board_set.get(i) != 0;
  }
  EXPECT_GT(bricks, 0);
  // No per-user copy yet: the game folder's "TALLY.DAT" is read for "tally.dat".
  ASSERT_EQ(read_high_scores(), 0);
  for (int32_t k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    // A terminator must lie inside the 40-byte field, or reading the name as a string would run on
    // into the score.
    EXPECT_NE(std::memchr(high_score(k).name(), 0, HIGH_SCORE_NAME_SIZE), nullptr);
    if (k > 0) {
      // Neighbouring scores may be equal, but a score must not exceed the one before it.
      EXPECT_LE(high_score(k).score().get(), high_score(k - 1).score().get()) << k;
    }
  }
  EXPECT_GT(high_score(0).score().get(), 0u);
}

}  // namespace
