// The Turkish text table METINLER.TXT as the program reads it: every text the
// screens ask for is there once, in UTF-8, and the Turkish font that draws it has
// a glyph for each of its characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "app/executable.h"
#include "app/game_memory.h"
#include "tests/tools/standin_pack/pack_support.h"

namespace {

const std::string BUILT_TEXTS = std::string(KRV_BUILD_DIR) + "/tr/METINLER.TXT";
const std::string SOURCE_TEXTS = std::string(KRV_SOURCE_DIR) + "/tools/standin_pack/METINLER.TXT";

// Each key the program looks up, the Turkish font its screen draws it in and where:
// the pen's x (or the centre), the baseline, and the column the text must end
// before. x < 0: drawn where no fixed bound applies (caret, scroll text, ESC menu).
struct TextPlace {
  const char* key;
  const char* font;
  int x, baseline;
  bool centred;
  int right;
};

constexpr TextPlace PLACES[] = {
    {"0x416470", "MINILET.SBK", 360, 380, false, 640},  // board editor help, top to bottom
    {"0x416450", "MINILET.SBK", 360, 390, false, 640},
    {"0x416438", "MINILET.SBK", 360, 400, false, 640},
    {"0x41641C", "MINILET.SBK", 360, 410, false, 640},
    {"0x416400", "MINILET.SBK", 360, 420, false, 640},
    {"0x4163E8", "MINILET.SBK", 360, 430, false, 640},
    {"0x416604", "LETTERS.SBK", 320, 240, true, 640},  // pause
    {"0x416680", "GLOSSY.SBK", 320, 170, true, 640},   // high scores
    {"0x41668C", "GLOSSY.SBK", 70, 200, false, 640},
    {"0x4166A0", "GLOSSY.SBK", 320, 170, true, 640},
    {"0x4166B8", "GLOSSY.SBK", -1, 0, false, 0},
    {"0x4168B0", "CARVED2.SBK", -1, 0, false, 0},
    {"0x417834", "GLOSSY.SBK", 20, 256, false, 230},  // credits: label, name column at 230
    {"0x417820", "GLOSSY.SBK", 230, 256, false, 640},
    {"0x417818", "GLOSSY.SBK", 20, 276, false, 230},
    {"0x417808", "GLOSSY.SBK", 230, 276, false, 640},
    {"cevirmen_etiket", "GLOSSY.SBK", 20, 296, false, 230},
    {"cevirmen_ad", "GLOSSY.SBK", 230, 296, false, 640},
    {"0x417904", "LETTERS.SBK", 317, 210, true, 640},  // title
    {"0x4178F0", "LETTERS.SBK", 317, 250, true, 640},
    {"0x4179CC", "MINILET.SBK", 485, 130, false, 640},
    {"0x41798C", "MINILET.SBK", 3, 465, false, 640},
    {"0x41791C", "MINILET.SBK", 3, 475, false, 640},
    {"menu_cevirmen", "MINILET.SBK", 3, 455, false, 640},
    {"0x4179E8", "MINILET.SBK", 3, 10, false, 615},  // score label, before the version at 615
    {"esc_devam", "LETTERS.SBK", -1, 0, false, 0},
    {"esc_kaydet", "LETTERS.SBK", -1, 0, false, 0},
    {"esc_ana_menu", "LETTERS.SBK", -1, 0, false, 0},
    {"esc_cik", "LETTERS.SBK", -1, 0, false, 0},
    {"kayit_hatasi", "LETTERS.SBK", -1, 0, false, 0},  // the ESC menu and the save-failed band
};

const TextPlace* place_of(const std::string& key) {
  for (const TextPlace& place : PLACES) {
    if (key == place.key) return &place;
  }
  return nullptr;
}

struct TextLine {
  std::string key;  // address keys in the form 0x%06X
  std::string value;
  int line;
};

// Strict UTF-8 to Windows-1254 for the twelve Turkish letters; nothing when the
// bytes are not UTF-8 or hold a character the fonts cannot have.
std::optional<std::string> to_windows_1254(const std::string& utf8) {
  static const std::map<uint32_t, char> TURKISH = {
      {0xC7, '\xC7'},  {0xD6, '\xD6'},  {0xDC, '\xDC'},  {0xE7, '\xE7'},  {0xF6, '\xF6'},  {0xFC, '\xFC'},
      {0x11E, '\xD0'}, {0x11F, '\xF0'}, {0x130, '\xDD'}, {0x131, '\xFD'}, {0x15E, '\xDE'}, {0x15F, '\xFE'},
  };
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t lead = static_cast<uint8_t>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    uint32_t code = lead & (length == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < length; ++k) {
      uint8_t next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    auto found = TURKISH.find(code);
    if (found == TURKISH.end() || (length == 3 && code < 0x800) || (length == 2 && code < 0x80))
      return std::nullopt;
    out += found->second;
    i += length;
  }
  return out;
}

// The lines the program keeps, read by its rules.
std::vector<TextLine> read_text_lines(const std::string& text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    key.erase(0, key.find_first_not_of(' '));
    key.erase(key.find_last_not_of(' ') + 1);
    std::string value = line.substr(equals + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (key.rfind("0x", 0) == 0) {
      char canonical[16];
      std::snprintf(canonical, sizeof canonical, "0x%06lX", std::strtoul(key.c_str() + 2, nullptr, 16));
      key = canonical;
    }
    size_t escape;
    while ((escape = value.find("\\n")) != std::string::npos) value.replace(escape, 2, "\n");
    lines.push_back({key, value, number});
  }
  return lines;
}

struct Glyph {
  int32_t width, height;
  uint8_t code;
  int32_t y_offset;
};

// The frames of a sprite bank, or nothing when it is not well formed.
std::optional<std::vector<Glyph>> read_bank(const Bytes& bank) {
  if (bank.size() < 4) return std::nullopt;
  int32_t count = static_cast<int32_t>(le32(bank.data()));
  std::vector<Glyph> frames;
  size_t at = 4;
  for (int32_t frame = 0; frame < count; ++frame) {
    if (at + 13 > bank.size()) return std::nullopt;
    Glyph glyph{static_cast<int32_t>(le32(bank.data() + at)),
                static_cast<int32_t>(le32(bank.data() + at + 4)), bank[at + 8],
                static_cast<int32_t>(le32(bank.data() + at + 9))};
    if (glyph.width < 0 || glyph.height < 0) return std::nullopt;
    frames.push_back(glyph);
    at += 13 + static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height);
  }
  if (at != bank.size() || frames.empty()) return std::nullopt;
  return frames;
}

// The glyph the game draws for c: the first of frames 1 .. N - 1 with that code
// (the last frame is never chosen).
const Glyph* glyph_for(const std::vector<Glyph>& frames, uint8_t c) {
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    if (frames[i].code == c) return &frames[i];
  }
  return nullptr;
}

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<Bytes> bytes = read_bytes(BUILT_TEXTS);
    ASSERT_TRUE(bytes) << BUILT_TEXTS;
    text.assign(bytes->begin(), bytes->end());
    lines = read_text_lines(text);
  }
  std::string text;
  std::vector<TextLine> lines;
};

TEST_F(TextTableTest, IsTheSourceCopiedIntoTheProgramsTranslationFolder) {
  EXPECT_TRUE(read_bytes(BUILT_TEXTS) == read_bytes(SOURCE_TEXTS));
}

TEST_F(TextTableTest, HoldsEachKeyOnceAndNothingElse) {
  std::map<std::string, int> seen;
  for (const TextLine& line : lines) {
    EXPECT_TRUE(place_of(line.key)) << "line " << line.line << ": unknown key " << line.key;
    EXPECT_FALSE(line.value.empty()) << "line " << line.line;
    ++seen[line.key];
  }
  for (const TextPlace& place : PLACES) EXPECT_EQ(seen[place.key], 1) << place.key;
}

TEST_F(TextTableTest, IsUtf8InTheTurkishLettersTheFontsCarry) {
  std::optional<std::string> whole =
      to_windows_1254(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  EXPECT_TRUE(whole) << "not UTF-8, or a character outside ASCII and the twelve Turkish letters";
  for (const TextLine& line : lines) {
    std::optional<std::string> converted = to_windows_1254(line.value);
    ASSERT_TRUE(converted) << line.key;
    for (char c : *converted) {
      EXPECT_TRUE(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) << line.key << ": control character";
    }
  }
}

// The Turkish texts replace the English ones of the stand-in executable's data
// image (the caret is the one text both languages share).
TEST_F(TextTableTest, ReplacesTheGamesEnglishTexts) {
  std::optional<Bytes> exe = read_bytes(GAME_DIR + "/KORVAN.EXE");
  ASSERT_TRUE(exe);
  ASSERT_EQ(exe->size(), static_cast<size_t>(SUPPORTED_SIZE_109));
  for (const TextLine& line : lines) {
    if (line.key.rfind("0x", 0) != 0 || line.key == "0x4166B8") continue;
    size_t at = GAME_DATA_FILE_OFFSET + (std::strtoul(line.key.c_str() + 2, nullptr, 16) - GAME_ADDRESS_BASE);
    ASSERT_LT(at, exe->size());
    const char* own = reinterpret_cast<const char*>(exe->data() + at);
    std::string english(own, strnlen(own, exe->size() - at));
    EXPECT_NE(to_windows_1254(line.value).value_or(""), english) << line.key;
  }
}

// The value of `key`, or nothing.
std::optional<std::string> value_of(const std::vector<TextLine>& lines, const std::string& key) {
  for (const TextLine& line : lines)
    if (line.key == key) return line.value;
  return std::nullopt;
}

// Upper case for ASCII; the names compared here are plain Latin letters.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every name after ": " in the string literals of `source` that begin with `prefix`.
std::vector<std::string> names_in_literals(const std::string& source, const std::string& prefix) {
  std::vector<std::string> names;
  for (size_t at = source.find('"' + prefix); at != std::string::npos;
       at = source.find('"' + prefix, at + 1)) {
    const size_t end = source.find('"', at + 1), colon = source.find(": ", at);
    if (end == std::string::npos || colon == std::string::npos || colon > end) continue;
    names.push_back(source.substr(colon + 2, end - colon - 2));
  }
  return names;
}

// One translator everywhere: the Turkish credits' third line and title line name
// the person the start menu's footer credits in both languages, who is also the
// name the untranslated credits show.
TEST_F(TextTableTest, NamesTheTranslatorTheMenuFooterAndTheCreditsName) {
  const std::optional<std::string> name = value_of(lines, "cevirmen_ad");
  const std::optional<std::string> title_line = value_of(lines, "menu_cevirmen");
  ASSERT_TRUE(name && title_line);
  ASSERT_GE(title_line->size(), name->size());
  EXPECT_EQ(title_line->substr(title_line->size() - name->size()), *name) << *title_line;

  const std::optional<Bytes> menu = read_bytes(std::string(KRV_SOURCE_DIR) + "/frontend/start_menu.cpp");
  ASSERT_TRUE(menu);
  const std::vector<std::string> footers =
      names_in_literals(std::string(menu->begin(), menu->end()), "Recomp");
  ASSERT_EQ(footers.size(), 2u) << "one footer per language";
  for (const std::string& footer : footers) EXPECT_EQ(upper(footer), *name) << footer;

  const std::optional<Bytes> credits = read_bytes(std::string(KRV_SOURCE_DIR) + "/game/screens/credits.cpp");
  ASSERT_TRUE(credits);
  EXPECT_NE(std::string(credits->begin(), credits->end()).find('"' + *name + '"'), std::string::npos)
      << "the untranslated credits name someone else";
}

class TextFitTest : public TextTableTest {
 protected:
  void SetUp() override {
    TextTableTest::SetUp();
    for (const TextPlace& place : PLACES) {
      if (fonts.count(place.font)) continue;
      std::optional<Bytes> bank = read_bytes(TURKISH_DIR + "/" + place.font);
      ASSERT_TRUE(bank) << place.font;
      std::optional<std::vector<Glyph>> frames = read_bank(*bank);
      ASSERT_TRUE(frames) << place.font << " is not a well-formed bank";
      fonts[place.font] = *frames;
    }
    std::optional<Bytes> exe = read_bytes(GAME_DIR + "/KORVAN.EXE");
    ASSERT_TRUE(exe && exe->size() > GAME_DATA_FILE_OFFSET + LETTER_SPACING_OFFSET + 4);
    letter_spacing = static_cast<int32_t>(le32(exe->data() + GAME_DATA_FILE_OFFSET + LETTER_SPACING_OFFSET));
  }
  static constexpr uint32_t LETTER_SPACING_OFFSET = 10744;
  std::map<std::string, std::vector<Glyph>> fonts;
  int32_t letter_spacing = 0;
};

TEST_F(TextFitTest, EveryCharacterHasAGlyphInTheTurkishFontThatDrawsIt) {
  for (const TextLine& line : lines) {
    const TextPlace* place = place_of(line.key);
    if (!place) continue;
    std::optional<std::string> converted = to_windows_1254(line.value);
    ASSERT_TRUE(converted);
    for (char c : *converted) {
      if (c == ' ') continue;  // a space advances without a glyph
      EXPECT_TRUE(glyph_for(fonts[place->font], static_cast<uint8_t>(c)))
          << line.key << ": " << place->font << " has no glyph for byte " << int(static_cast<uint8_t>(c));
    }
  }
}

// Measured as the game measures text, each translation stays on the screen (glyphs
// that would leave it are not drawn) and clear of the text beside it.
TEST_F(TextFitTest, EveryTextFitsWhereItsScreenDrawsIt) {
  for (const TextLine& line : lines) {
    const TextPlace* place = place_of(line.key);
    if (!place || place->x < 0) continue;
    const std::vector<Glyph>& frames = fonts[place->font];
    std::optional<std::string> converted = to_windows_1254(line.value);
    ASSERT_TRUE(converted);
    int32_t width = 0, top = 0;
    for (char c : *converted) {
      const Glyph* glyph = glyph_for(frames, static_cast<uint8_t>(c));
      width += glyph ? glyph->width + letter_spacing : frames.front().width / 2;
      if (glyph) top = std::max(top, glyph->height + glyph->y_offset);
    }
    int32_t left = place->centred ? place->x - width / 2 : place->x;
    EXPECT_GE(left, 0) << line.key;
    EXPECT_LE(left + width, place->right) << line.key << " is " << width << " pixels wide";
    EXPECT_GE(place->baseline - top, 0) << line.key << " reaches above the screen";
  }
}

}  // namespace
