// The texts the title and the board editor draw with the small font MINILET.SBK,
// measured with its frames as the game renderer measures them: a glyph whose
// rectangle leaves the screen is not drawn at all, so each text must end inside
// it (and clear of the version label, for the score line). The English texts
// come from the stand-in data image, the Turkish ones from the text table, each
// measured with its own font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/executable.h"
#include "tests/tools/standin_art/art_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace art_test;

const fs::path GAME = fs::path(KRV_STANDIN_DIR) / "game";
const fs::path TR = fs::path(KRV_STANDIN_DIR) / "tr-ready";
const fs::path TEXT_TABLE = fs::path(KRV_SOURCE_DIR) / "tools/standin_pack/METINLER.TXT";

constexpr uint32_t LETTER_SPACING_OFFSET = 10744;

// Where a small-font text is drawn. English: the program's own literal, or the
// data-image text at `offset` of `length` bytes (-1: up to its NUL; 0: none).
struct SmallText {
  const char* literal;
  uint32_t offset;
  int length;
  const char* turkish;  // key of its translation, or nullptr
  bool score;           // the last score follows it directly
  int x, baseline;
  int right;  // the column it must end before
};

constexpr SmallText SMALL_TEXTS[] = {
    {"v0.1.0", 0, 6, nullptr, false, 615, 10, 640},  // title: version label
    {nullptr, 10728, -1, "0x4179E8", true, 3, 10, 615},
    {nullptr, 10700, 19, "0x4179CC", false, 485, 130, 640},
    {nullptr, 10636, 62, "0x41798C", false, 3, 465, 640},
    {nullptr, 10524, 109, "0x41791C", false, 3, 475, 640},
    {nullptr, 0, 0, "menu_cevirmen", false, 3, 455, 640},   // translator line
    {nullptr, 5232, 25, "0x416470", false, 360, 380, 640},  // board editor help
    {nullptr, 5200, 29, "0x416450", false, 360, 390, 640},
    {nullptr, 5176, 20, "0x416438", false, 360, 400, 640},
    {nullptr, 5148, 26, "0x41641C", false, 360, 410, 640},
    {nullptr, 5120, 26, "0x416400", false, 360, 420, 640},
    {nullptr, 5096, 21, "0x4163E8", false, 360, 430, 640},
};

// UTF-8 to Windows-1254 for ASCII and the twelve Turkish letters; nothing for
// anything else, so a stray character fails instead of shrinking the text.
std::optional<std::string> to_1254(const std::string& utf8) {
  static const std::map<uint32_t, uint8_t> turkish = {
      {0x00C7, 199}, {0x011E, 208}, {0x00D6, 214}, {0x00DC, 220}, {0x0130, 221}, {0x015E, 222},
      {0x00E7, 231}, {0x011F, 240}, {0x00F6, 246}, {0x00FC, 252}, {0x0131, 253}, {0x015F, 254},
  };
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if ((b & 0xE0) != 0xC0 || i + 1 >= utf8.size()) return std::nullopt;
    const uint32_t cp = (b & 0x1Fu) << 6 | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
    auto it = turkish.find(cp);
    if (it == turkish.end()) return std::nullopt;
    out += static_cast<char>(it->second);
    i += 2;
  }
  return out;
}

std::map<std::string, std::string> read_text_table(const fs::path& p) {
  std::map<std::string, std::string> texts;
  std::ifstream f(p);
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) texts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return texts;
}

struct Extent {
  int width = 0;       // the game's text_width
  int top = 0;         // rows above the baseline
  int below = 0;       // rows below it
  std::string absent;  // characters the font has no glyph for
};

Extent measure(const std::vector<Glyph>& font, const std::string& text, int spacing) {
  Extent e;
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    const Glyph* g = find_glyph(font, c);
    if (!g) {
      e.width += font.front().width / 2;
      if (c != ' ' && c != 0) e.absent += ch;
      continue;
    }
    e.width += g->width + spacing;
    e.top = std::max(e.top, g->height + g->y_offset);
    e.below = std::max(e.below, -g->y_offset);
  }
  return e;
}

// The widest score the label can be followed by: ten digits of the widest one.
std::string widest_score(const std::vector<Glyph>& font) {
  char widest = '0';
  for (char d = '0'; d <= '9'; ++d) {
    const Glyph* g = find_glyph(font, d);
    const Glyph* w = find_glyph(font, widest);
    if (g && w && g->width > w->width) widest = d;
  }
  return std::string(10, widest);
}

class SmallTextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    image = read_bytes(GAME / "KORVAN.EXE");
    ASSERT_EQ(image.size(), static_cast<size_t>(SUPPORTED_SIZE_109));
    spacing = le32(image, GAME_DATA_FILE_OFFSET + LETTER_SPACING_OFFSET);
    for (const fs::path& dir : {GAME, TR}) {
      auto b = decode_bank(read_bytes(dir / "MINILET.SBK"));
      ASSERT_TRUE(b && b->size() > 1) << dir / "MINILET.SBK";
      (dir == GAME ? english_font : turkish_font) = *b;
    }
    translations = read_text_table(TEXT_TABLE);
    ASSERT_FALSE(translations.empty()) << TEXT_TABLE;
  }

  std::string english(const SmallText& t) const {
    if (t.literal) return t.literal;
    const size_t at = GAME_DATA_FILE_OFFSET + t.offset;
    if (t.length == 0 || at >= image.size()) return {};
    size_t n = static_cast<size_t>(t.length);
    if (t.length < 0) n = std::find(image.begin() + at, image.end(), 0) - (image.begin() + at);
    return {image.begin() + at, image.begin() + std::min(image.size(), at + n)};
  }

  void expect_fits(const SmallText& t, const std::vector<Glyph>& font, std::string text,
                   const std::string& what) const {
    if (t.score) text += widest_score(font);
    const Extent e = measure(font, text, spacing);
    EXPECT_TRUE(e.absent.empty()) << what << " has no glyph for \"" << e.absent << "\"";
    EXPECT_LE(t.x + e.width, t.right) << what << " is " << e.width << " pixels wide from x " << t.x;
    EXPECT_LE(e.top, t.baseline) << what << " reaches above the screen";
    EXPECT_LE(t.baseline + e.below, 480) << what << " reaches below the screen";
  }

  std::vector<uint8_t> image;
  int spacing = 0;
  std::vector<Glyph> english_font, turkish_font;
  std::map<std::string, std::string> translations;
};

TEST_F(SmallTextFit, EnglishTextsFitWhereTheyAreDrawn) {
  for (const SmallText& t : SMALL_TEXTS) {
    const std::string what = t.literal ? t.literal : "text " + std::to_string(t.offset);
    expect_fits(t, english_font, english(t), what);
  }
}

TEST_F(SmallTextFit, TurkishTextsFitWhereTheyAreDrawn) {
  for (const SmallText& t : SMALL_TEXTS) {
    if (!t.turkish) {  // the program's own literal is drawn with the Turkish font too
      expect_fits(t, turkish_font, english(t), std::string("Turkish ") + t.literal);
      continue;
    }
    auto it = translations.find(t.turkish);
    if (it == translations.end()) {
      ADD_FAILURE() << "no translation " << t.turkish;
      continue;
    }
    std::optional<std::string> text = to_1254(it->second);
    if (!text) {
      ADD_FAILURE() << t.turkish << " holds a character outside ASCII and the Turkish letters";
      continue;
    }
    expect_fits(t, turkish_font, *text, t.turkish);
  }
}

}  // namespace
