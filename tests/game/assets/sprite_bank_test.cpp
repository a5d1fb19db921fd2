/*
 * Tests two readers of sprite bank files and a palette reader. load_sprite_bank fills a numbered
 * bank whose loaded frames count from 1, and draw_frame, cut_sprite_frame and free_sprite_frame
 * then act on the bank chosen by select_bank. load_glyph_set turns the same file format into ARGB
 * glyphs counted from 0, using colours supplied by the caller. In the file a 32-bit count precedes
 * the records, and a record is width, height, a code byte, a vertical offset and the pixels.
 */
#include "game/assets/sprite_bank.h"
#include "asset_test_support.h"
#include "platform/surface.h"

namespace {

using namespace asset_test;

class SpriteBankTest : public AssetTest {
 protected:
  // Copies a frame's pixels top row first. The frame must be loaded, since the pointer is not
  // tested, and the surface's rows must be as long as the frame is wide.
  Bytes frame_pixels(int32_t bank, int32_t frame) {
    const SpriteFrame* f = sprite_frame(bank, frame);
    return Bytes(f->surface->pixels, f->surface->pixels + f->width * f->height);
  }
};

TEST_F(SpriteBankTest, FramesComeInFileOrderWithRowsStoredBottomFirst) {
  // First stored row all 5, second all 0: the frame's bottom row is 5 and the row
  // above it transparent.
  Bytes file;
  // Written out by hand so that the stored row order is visible: count 2, then width 3, height 2,
  // the code, offset 4 and six pixels.
  put_i32(file, 2);
  put_i32(file, 3);
  put_i32(file, 2);
  file.push_back('A');
  put_i32(file, 4);
  file.insert(file.end(), {5, 5, 5, 0, 0, 0});
  // These pixels come back in the same order below, so append_frame takes them top row first and
  // stores the rows reversed.
  append_frame(file, FrameSpec{2, 3, 'B', -1, {1, 2, 3, 4, 6, 7}});
  game_file("TEST.SBK", file);
  current_bank.set(2);

  load_sprite_bank(1, "test.sbk");

  EXPECT_EQ(current_bank.get(), 2) << "the selected bank is put back";
  EXPECT_EQ(bank_table[1].frame_count().get(), 2);
  EXPECT_EQ(sprite_frame(1, 0), nullptr);
  const SpriteFrame* a = sprite_frame(1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 3u);
  EXPECT_EQ(a->height, 2u);
  EXPECT_EQ(a->pitch, a->surface->pitch);
  EXPECT_EQ(a->code, 'A');
  EXPECT_EQ(a->y_offset, 4);
  EXPECT_EQ(a->source_rect.left, 0);
  EXPECT_EQ(a->source_rect.top, 0);
  EXPECT_EQ(a->source_rect.right, 3);
  EXPECT_EQ(a->source_rect.bottom, 2);
  EXPECT_EQ(a->surface->key_enabled, 1);
  EXPECT_EQ(a->surface->key, 0);
  EXPECT_EQ(frame_pixels(1, 1), (Bytes{0, 0, 0, 5, 5, 5}));
  const SpriteFrame* b = sprite_frame(1, 2);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->code, 'B');
  EXPECT_EQ(b->y_offset, -1);
  EXPECT_EQ(frame_pixels(1, 2), (Bytes{1, 2, 3, 4, 6, 7}));
  EXPECT_EQ(loader_stream.get(), nullptr);
}

TEST_F(SpriteBankTest, ReloadingReplacesTheFramesAndCountZeroEmptiesTheBank) {
  game_file("TWO.SBK", make_bank({solid(2, 2, 'x', 9), solid(1, 1, 'y', 8)}));
  game_file("NONE.SBK", make_bank({}));
  load_sprite_bank(0, "TWO.SBK");
  ASSERT_NE(sprite_frame(0, 2), nullptr);

  load_sprite_bank(0, "NONE.SBK");
  EXPECT_EQ(bank_table[0].frame_count().get(), 0);
  // Slots beyond the count are checked too, because sprite_frame can return a frame whatever the
  // count says, as it does for cut frames.
  for (int32_t j = 0; j < BANK_FRAME_WORDS; ++j) EXPECT_EQ(sprite_frame(0, j), nullptr) << j;
}

// Files that announce more than they hold, or sizes that cannot be: loading stops at
// the first bad record and keeps what came before.
TEST_F(SpriteBankTest, TruncatedAndHostileFilesKeepOnlyTheWholeFramesBeforeTheFault) {
  // Announces a count that need not match the records, and ends with raw bytes for a damaged last
  // record.
  auto bank_with = [](int32_t count, const std::vector<FrameSpec>& frames, const Bytes& tail) {
    Bytes out;
    put_i32(out, count);
    for (const FrameSpec& f : frames) append_frame(out, f);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  // The 13 bytes that precede a record's pixels: both sides, the code and the offset.
  auto header = [](int32_t w, int32_t h) {
    Bytes out;
    put_i32(out, w);
    put_i32(out, h);
    out.push_back('z');
    put_i32(out, 0);
    return out;
  };
  // 65536 x 65536 is 2^32, which becomes 0 in 32-bit arithmetic and would pass for a frame without
  // pixels, so the area check must not wrap.
  Bytes huge_area = header(0x10000, 0x10000);
  huge_area.insert(huge_area.end(), 64, 1);
  Bytes overflow_area = header(0x7FFFFFFF, 0x7FFFFFFF);
  Bytes short_pixels = header(4, 4);
  short_pixels.insert(short_pixels.end(), 15, 1);
  std::vector<FrameSpec> many;
  for (int i = 0; i < 300; ++i) many.push_back(solid(1, 1, static_cast<uint8_t>(i), 1));

  struct Case {
    const char* label;
    Bytes file;
    int32_t loaded;
  };
  const Case cases[] = {
      {"count far beyond the records", bank_with(0x7FFFFFFF, {solid(2, 2, 'a', 1), solid(1, 1, 'b', 2)}, {}),
       2},
      {"negative count", bank_with(-3, {solid(2, 2, 'a', 1)}, {}), 0},
      {"count field itself cut", Bytes{1, 0}, 0},
      {"record header cut", bank_with(2, {solid(2, 2, 'a', 1)}, Bytes{1, 0, 0}), 1},
      {"pixels cut short", bank_with(2, {solid(2, 2, 'a', 1)}, short_pixels), 1},
      {"area larger than the file", bank_with(2, {solid(2, 2, 'a', 1)}, huge_area), 1},
      {"area overflowing 32 bits", bank_with(2, {solid(2, 2, 'a', 1)}, overflow_area), 1},
      {"negative width", bank_with(2, {solid(2, 2, 'a', 1)}, header(-1, 4)), 1},
      {"negative height", bank_with(1, {}, header(4, -7)), 0},
      {"more frames than a bank holds", make_bank(many), BANK_MAX_FRAMES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    game_file("BAD.SBK", c.file);
    // The same bank is reused, so each case also shows that frames of the previous one are gone.
    // The count kept is that of the frames loaded: 0x7FFFFFFF announced over two whole records
    // gives 2.
    load_sprite_bank(2, "BAD.SBK");
    EXPECT_EQ(bank_table[2].frame_count().get(), c.loaded);
    for (int32_t j = 1; j < BANK_FRAME_WORDS; ++j)
      EXPECT_EQ(sprite_frame(2, j) != nullptr, j <= c.loaded) << "frame " << j;
    EXPECT_EQ(loader_stream.get(), nullptr);
  }
}

TEST_F(SpriteBankTest, ZeroSizedFramesLoad) {
  // The empty first frame takes 13 bytes and no pixels; if the reader lost its place there, the
  // second frame would not come out as a single 4.
  game_file("ZERO.SBK", make_bank({FrameSpec{0, 3, ' ', 0, {}}, solid(1, 1, 'a', 4)}));
  load_sprite_bank(0, "ZERO.SBK");
  EXPECT_EQ(bank_table[0].frame_count().get(), 2);
  ASSERT_NE(sprite_frame(0, 1), nullptr);
  EXPECT_EQ(sprite_frame(0, 1)->width, 0u);
  EXPECT_EQ(frame_pixels(0, 2), Bytes{4});
}

// A frame without pixels may claim any size: loading it must not walk 2^31 empty
// rows, and drawing it must neither draw nor loop. A 17-byte bank holds one such
// frame; a full bank of them once took some forty minutes to load.
TEST_F(SpriteBankTest, FramesOfNoAreaButHugeSidesLoadAndDrawWithoutWalkingTheirRows) {
  struct Case {
    const char* label;
    int32_t width;
    int32_t height;
    int32_t frames;
  };
  const Case cases[] = {
      {"one frame 0 x 2^31-1 (17 bytes)", 0, 0x7FFFFFFF, 1},
      {"a full bank of them", 0, 0x7FFFFFFF, BANK_MAX_FRAMES},
      {"one frame 2^31-1 x 0", 0x7FFFFFFF, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes file;
    put_i32(file, c.frames);
    for (int32_t k = 0; k < c.frames; ++k) {
      put_i32(file, c.width);
      put_i32(file, c.height);
      file.push_back(' ');
      put_i32(file, 0);
    }
    // Pins the size to the count and the record headers, 4 + 13 = 17 bytes for one frame, so no
    // pixel data backs the claimed sides.
    ASSERT_EQ(file.size(), 4u + 13u * static_cast<size_t>(c.frames));
    game_file("TALL.SBK", file);

    load_sprite_bank(0, "TALL.SBK");

    EXPECT_EQ(bank_table[0].frame_count().get(), c.frames);
    const SpriteFrame* f = sprite_frame(0, c.frames);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(f->height, static_cast<uint32_t>(c.height));
    Surface* target = create_surface(8, 8);
    std::memset(target->pixels, 3, 64);
    set_draw_target(target);
    select_bank(0);
    // Draws the first frame with the colour key and the last without it; in the one-frame cases
    // they are the same frame. The target must still be all 3s afterwards.
    draw_frame(1, 0, 0);
    draw_frame_opaque(c.frames, 2, 2);
    EXPECT_EQ(Bytes(target->pixels, target->pixels + 64), Bytes(64, 3));
    // The draw target is cleared before its surface is destroyed, so that it does not keep
    // pointing at freed memory.
    set_draw_target(nullptr);
    destroy_surface(target);
  }
}

TEST_F(SpriteBankTest, MissingBankEndsTheProgramWithStatusOne) {
  // This style runs the test program anew for the child process, so the fixture is set up again
  // there. The exit ends the child alone, and the pattern is matched against its error output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(load_sprite_bank(0, "NOWHERE.SBK"), ::testing::ExitedWithCode(1),
              "the sprite bank NOWHERE.SBK could not be loaded \\(No such file or directory\\)");
}

TEST_F(SpriteBankTest, FreeingEmptiesEveryBankAndLeavesBankTwoSelected) {
  game_file("ONE.SBK", make_bank({solid(2, 2, 'a', 1), solid(2, 2, 'b', 1)}));
  for (int32_t k = 0; k < BANK_COUNT; ++k) load_sprite_bank(k, "ONE.SBK");
  select_bank(0);
  cut_sprite_frame(0, 0, 0, 1, 1);  // frame 0 only ever comes from cutting

  // free_sprite_frame works on the selected bank, so bank 1 has to be chosen first; its frame 1
  // must outlive the removal of frame 2.
  select_bank(1);
  free_sprite_frame(2);
  EXPECT_EQ(sprite_frame(1, 2), nullptr);
  EXPECT_NE(sprite_frame(1, 1), nullptr);
  free_sprite_frame(2);  // freeing an empty frame is harmless

  free_sprite_banks();
  EXPECT_EQ(current_bank.get(), 2);
  for (int32_t k = 0; k < BANK_COUNT; ++k) {
    EXPECT_EQ(bank_table[k].frame_count().get(), 0);
    for (int32_t j = 0; j < BANK_FRAME_WORDS; ++j) EXPECT_EQ(sprite_frame(k, j), nullptr);
  }
}

TEST_F(SpriteBankTest, OutOfRangeBanksAndFramesAreIgnored) {
  game_file("ONE.SBK", make_bank({solid(1, 1, 'a', 1)}));
  // The file exists and is whole, so the bank number is the sole ground for these two loads to do
  // nothing.
  load_sprite_bank(3, "ONE.SBK");
  load_sprite_bank(-1, "ONE.SBK");
  EXPECT_EQ(sprite_frame(3, 1), nullptr);
  EXPECT_EQ(sprite_frame(0, 255), nullptr);
  EXPECT_EQ(bank_frame_count(7), 0);
  select_bank(5);
  free_sprite_frame(1);
  cut_sprite_frame(1, 0, 0, 1, 1);
  draw_frame(1, 0, 0);
  // The stored count can hold any number, so bank_frame_count limits it on reading: 100000 gives
  // BANK_MAX_FRAMES and -4 gives 0.
  bank_table[0].frame_count().set(100000);
  EXPECT_EQ(bank_frame_count(0), BANK_MAX_FRAMES);
  bank_table[0].frame_count().set(-4);
  EXPECT_EQ(bank_frame_count(0), 0);
}

TEST_F(SpriteBankTest, CutFrameCopiesTheDrawTargetRectangle) {
  Surface* target = create_surface(8, 8);
  // Each pixel holds its own index, so the copied values show where they came from: column 2 of
  // row 3 is 3 * 8 + 2 = 26, and the next row of the cut starts at 34.
  for (int i = 0; i < 64; ++i) target->pixels[i] = static_cast<uint8_t>(i);
  set_draw_target(target);
  game_file("ONE.SBK", make_bank({solid(1, 1, 'a', 1)}));
  load_sprite_bank(1, "ONE.SBK");
  select_bank(1);

  cut_sprite_frame(5, 2, 3, 3, 2);

  EXPECT_EQ(bank_table[1].frame_count().get(), 1) << "cutting does not change the count";
  const SpriteFrame* f = sprite_frame(1, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 3u);
  EXPECT_EQ(f->height, 2u);
  EXPECT_EQ(f->code, 0);
  EXPECT_EQ(f->y_offset, 0);
  EXPECT_EQ(f->source_rect.right, 3);
  EXPECT_EQ(f->source_rect.bottom, 2);
  EXPECT_EQ(f->surface->key_enabled, 1);
  EXPECT_EQ(frame_pixels(1, 5), (Bytes{26, 27, 28, 34, 35, 36}));

  // Cutting again over the same frame replaces it (the old one is released).
  cut_sprite_frame(5, 0, 0, 1, 1);
  EXPECT_EQ(frame_pixels(1, 5), Bytes{0});
  set_draw_target(nullptr);
  destroy_surface(target);
}

TEST_F(SpriteBankTest, DrawFrameKeysColourZeroUnlessOpaqueAndRefusesPartialFits) {
  game_file("KEY.SBK", make_bank({FrameSpec{2, 2, 'k', 0, {0, 7, 8, 0}}}));
  load_sprite_bank(0, "KEY.SBK");
  select_bank(0);
  Surface* target = create_surface(4, 4);
  set_draw_target(target);
  auto at = [&](int x, int y) { return target->pixels[y * 4 + x]; };

  std::memset(target->pixels, 3, 16);
  // With the key on, the frame's zeros at (1, 1) and (2, 2) leave the target's 3 in place; the
  // opaque call further down writes them as 0.
  draw_frame(1, 1, 1);
  EXPECT_EQ((Bytes{at(1, 1), at(2, 1), at(1, 2), at(2, 2)}), (Bytes{3, 7, 8, 3}));

  std::memset(target->pixels, 3, 16);
  draw_frame_opaque(1, 1, 1);
  EXPECT_EQ((Bytes{at(1, 1), at(2, 1), at(1, 2), at(2, 2)}), (Bytes{0, 7, 8, 0}));

  std::memset(target->pixels, 3, 16);
  // The frame is 2 wide on a target 4 wide: at x = 3 its right column would fall outside, at -1
  // its left one. Such a frame is dropped whole, not clipped.
  draw_frame(1, 3, 0);
  draw_frame(1, -1, 0);
  draw_frame(9, 0, 0);  // not loaded
  EXPECT_EQ(Bytes(target->pixels, target->pixels + 16), Bytes(16, 3));
  set_draw_target(nullptr);
  destroy_surface(target);
}

// --- Front-end readers ---

Bytes pcx_with_palette(uint8_t marker, size_t tail_bytes) {
  // The first 200 bytes are filler, not a picture header: read_palette_argb has to accept a file
  // on its last 769 bytes alone.
  Bytes file(200, 0x33);
  file.push_back(marker);
  for (size_t i = 0; i < tail_bytes; ++i) file.push_back(static_cast<uint8_t>(i * 3));
  return file;
}

TEST_F(SpriteBankTest, ReadPaletteArgbNeedsTheMarkerAndAllTriples) {
  game_file("GOOD.PCX", pcx_with_palette(12, 768));
  uint32_t colours[256] = {};
  ASSERT_EQ(read_palette_argb("good.pcx", colours), 1);
  // Tail bytes run 0, 3, 6, 9, so entry 0 has red 0, green 3 and blue 6. The last entry comes from
  // 2295, 2298 and 2301, which wrap to F7, FA and FD.
  EXPECT_EQ(colours[0], 0xFF000306u);
  EXPECT_EQ(colours[1], 0xFF090C0Fu);
  EXPECT_EQ(colours[255], 0xFF000000u | uint32_t{uint8_t(765 * 3)} << 16 | uint32_t{uint8_t(766 * 3)} << 8 |
                              uint8_t(767 * 3));

  struct Case {
    const char* label;
    Bytes file;
  };
  // In the short file every byte equals the marker, so its length is the only ground for refusing
  // it.
  const Case bad[] = {{"wrong marker", pcx_with_palette(10, 768)},
                      {"file shorter than 769 bytes", Bytes(500, 12)}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.label);
    game_file("BAD.PCX", c.file);
    EXPECT_EQ(read_palette_argb("BAD.PCX", colours), 0);
  }
  EXPECT_EQ(read_palette_argb("MISSING.PCX", colours), 0);
  // The front-end reader looks in the game folder alone.
  user_file("USER.PCX", pcx_with_palette(12, 768));
  EXPECT_EQ(read_palette_argb("USER.PCX", colours), 0);
}

class GlyphSetTest : public AssetTest {
 protected:
  uint32_t colours[256];
  GlyphSet set;
  void SetUp() override {
    AssetTest::SetUp();
    // Red rises with the index while green and blue fall, which gives each index its own colour: 5
    // becomes FF05FAFA.
    for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i << 16 | 0x0101u * (255 - i);
  }
  void TearDown() override {
    // This also runs after a test that has freed the set itself, so free_glyph_set must cope with
    // a set already emptied.
    free_glyph_set(&set);
    AssetTest::TearDown();
  }
};

TEST_F(GlyphSetTest, GlyphsAreTopRowFirstInArgbWithZeroTransparent) {
  game_file("FONT.SBK", make_bank({FrameSpec{2, 2, 'A', 3, {0, 5, 6, 7}}, solid(1, 1, 'B', 9)}));
  ASSERT_EQ(load_glyph_set(&set, game_dir.string().c_str(), "font.sbk", colours), 1);
  ASSERT_EQ(set.count, 2);
  const Glyph& a = set.glyphs[0];
  EXPECT_EQ(a.width, 2);
  EXPECT_EQ(a.height, 2);
  EXPECT_EQ(a.code, 'A');
  EXPECT_EQ(a.y_offset, 3);
  // Index 0 gives 0, alpha included, and not colours[0], which is FF00FFFF here.
  EXPECT_EQ(a.pixels[0], 0u);
  EXPECT_EQ(a.pixels[1], colours[5]);
  EXPECT_EQ(a.pixels[2], colours[6]);
  EXPECT_EQ(a.pixels[3], colours[7]);
  EXPECT_EQ(set.glyphs[1].pixels[0], colours[9]);

  free_glyph_set(&set);
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.glyphs, nullptr);
}

TEST_F(GlyphSetTest, BadCountsAreRefusedAndABadRecordEndsTheSet) {
  std::vector<FrameSpec> all;
  for (int i = 0; i < 256; ++i) all.push_back(solid(1, 1, 'a', 1));
  // All 256 records are well formed, so the count alone must cause the refusal.
  Bytes count_256 = make_bank(all);
  Bytes wide = make_bank({solid(2, 2, 'a', 1), solid(257, 1, 'b', 1), solid(1, 1, 'c', 1)});
  Bytes tall = make_bank({solid(2, 2, 'a', 1), solid(1, 257, 'b', 1)});
  // A width of 0 ends a glyph set, whereas load_sprite_bank accepts such a frame.
  Bytes zero_width = make_bank({solid(2, 2, 'a', 1), FrameSpec{0, 1, 'b', 0, {}}});
  Bytes cut = make_bank({solid(2, 2, 'a', 1), solid(3, 3, 'b', 1)});
  cut.resize(cut.size() - 2);
  Bytes largest = make_bank({solid(256, 256, 'a', 1)});
  // The result is 1 once at least one glyph was read, even if a later record is bad, and 0 when
  // none was.
  struct Case {
    const char* label;
    Bytes file;
    int result;
    int32_t count;
  };
  const Case cases[] = {
      {"count 0", make_bank({}), 0, 0},
      {"count 256", count_256, 0, 0},
      {"negative count", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
      {"empty file", Bytes{}, 0, 0},
      {"record 257 wide", wide, 1, 1},
      {"record 257 high", tall, 1, 1},
      {"record 0 wide", zero_width, 1, 1},
      {"pixels cut short", cut, 1, 1},
      {"256 x 256 is the largest glyph", largest, 1, 1},
      {"first record bad", make_bank({solid(300, 1, 'a', 1)}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    game_file("SET.SBK", c.file);
    EXPECT_EQ(load_glyph_set(&set, game_dir.string().c_str(), "SET.SBK", colours), c.result);
    EXPECT_EQ(set.count, c.count);
    if (c.count > 0) {
      EXPECT_EQ(set.glyphs[0].code, 'a');
    }
  }
  EXPECT_EQ(load_glyph_set(&set, game_dir.string().c_str(), "MISSING.SBK", colours), 0);
  EXPECT_EQ(set.count, 0);
}

}  // namespace
