// The menus mark the selected button by tinting its text amber. The button font
// must be coloured so that the tinted text stands clearly apart from the plain
// one: measured here through the game's own glyph loader and tint code, on the
// button labels of both menus in both languages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.h"
#include "game/assets/sprite_bank.h"
#include "game/assets/text.h"

namespace {

namespace fs = std::filesystem;

const fs::path GAME = fs::path(KRV_STANDIN_DIR) / "game";
const fs::path TR = fs::path(KRV_STANDIN_DIR) / "tr-ready";
constexpr float BUTTON_SCALE = 0.8f;  // both menus draw their buttons at this scale
constexpr uint32_t BACKGROUND = 0xFF000000u;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb rgb(uint32_t p) {
  return {static_cast<double>((p >> 16) & 0xFF), static_cast<double>((p >> 8) & 0xFF),
          static_cast<double>(p & 0xFF)};
}
double distance(Rgb a, Rgb b) {
  return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

struct Contrast {
  int pixels = 0;
  double per_pixel = 0;  // mean colour distance of the same pixel in the two states
  double of_means = 0;   // distance between the two states' mean colours
};

// One label drawn plain and tinted on black at the menus' scale.
Contrast measure(const GlyphSet& set, const char* text) {
  std::vector<uint32_t> plain(640 * 480, BACKGROUND), tinted(640 * 480, BACKGROUND);
  draw_glyph_text_scaled_centred(set, plain.data(), 320, 240, text, TINT_NONE, BUTTON_SCALE);
  draw_glyph_text_scaled_centred(set, tinted.data(), 320, 240, text, TINT_AMBER, BUTTON_SCALE);
  Contrast c;
  Rgb sum_plain, sum_tinted;
  double sum_distance = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == BACKGROUND && tinted[i] == BACKGROUND) continue;
    const Rgb p = rgb(plain[i]), t = rgb(tinted[i]);
    ++c.pixels;
    sum_distance += distance(p, t);
    sum_plain = {sum_plain.r + p.r, sum_plain.g + p.g, sum_plain.b + p.b};
    sum_tinted = {sum_tinted.r + t.r, sum_tinted.g + t.g, sum_tinted.b + t.b};
  }
  if (c.pixels == 0) return c;
  const double n = c.pixels;
  c.per_pixel = sum_distance / n;
  c.of_means = distance({sum_plain.r / n, sum_plain.g / n, sum_plain.b / n},
                        {sum_tinted.r / n, sum_tinted.g / n, sum_tinted.b / n});
  return c;
}

struct Language {
  const char* name;
  fs::path folder;
  std::vector<const char*> labels;  // UTF-8
};

TEST(SelectionContrast, TintedButtonsStandApartFromPlainOnes) {
  set_game_folder(GAME.c_str());
  uint32_t palette[256];
  // Both menus colour the button font through the credits picture's palette.
  ASSERT_EQ(read_palette_argb("LOBBY.PCX", palette), 1);
  const Language languages[] = {
      {"english",
       GAME,
       {"CONTINUE - LEVEL 3", "START GAME", "QUIT", "RESUME", "SAVE AND QUIT", "MAIN MENU", "QUIT GAME"}},
      {"turkish",
       TR,
       {"DEVAM ET - BÖLÜM 3", "OYUNA BAŞLA", "ÇIKIŞ", "DEVAM ET", "KAYDET VE ÇIK", "ANA MENÜ",
        "OYUNDAN ÇIK"}},
  };
  for (const Language& language : languages) {
    GlyphSet set;
    ASSERT_EQ(load_glyph_set(&set, language.folder.c_str(), "LETTERS.SBK", palette), 1) << language.name;
    for (const char* label : language.labels) {
      SCOPED_TRACE(std::string(language.name) + ": " + label);
      const Contrast c = measure(set, to_font_text(label));
      ASSERT_GT(c.pixels, 500) << "the label drew almost nothing";
      // A gold face tinted amber moves by about 40 per pixel and 20 in the mean; a
      // cool face by well over 100 in both.
      RecordProperty(std::string(language.name) + " " + label,
                     std::to_string(c.per_pixel) + " / " + std::to_string(c.of_means));
      EXPECT_GT(c.per_pixel, 100.0);
      EXPECT_GT(c.of_means, 100.0);
    }
    free_glyph_set(&set);
  }
}

}  // namespace
