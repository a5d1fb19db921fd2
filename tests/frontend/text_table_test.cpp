// The text table: parsing "METINLER.TXT", the UTF-8 conversion, and the lookups by
// address and by name with their fall-backs to the game's own texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "frontend/translation.h"
#include "frontend/translation_lookup.h"
#include "game/assets/text.h"
#include "game/assets/text_lookup.h"
#include "tests/app/test_support.h"

namespace {

// Texts are known both by address and by offset into the loaded game memory. In both pairs here
// the two differ by 0x415000: 0x416604 - 0x415000 = 0x1604 = 5636, and 0x417904 - 0x415000 =
// 0x2904 = 10500. Change the two constants of a pair together.
constexpr uint32_t PAUSE = 0x416604;  // offset 5636, the game's pause text
constexpr uint32_t PAUSE_OFFSET = 5636;
constexpr uint32_t TITLE_START = 0x417904;  // offset 10500
constexpr uint32_t TITLE_START_OFFSET = 10500;

// The folder setting and the loaded table live outside the fixture and outlast a test, so every
// test loads its own table and TearDown clears it. The game executable is loaded once for the
// suite, because the fall-back checks compare against the texts in its memory.
class TextTable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path exe = fs::path(KRV_STANDIN_DIR) / "game" / "KORVAN.EXE";
    ASSERT_EQ(load_game_executable(exe.c_str()), 0) << load_error_text();
  }
  // A fatal failure here keeps the test body from running. With an empty path, load() would write
  // its file into the current working directory.
  void SetUp() override { ASSERT_FALSE(dir.path.empty()); }
  void TearDown() override {
    // Leave no table behind for the next test: an empty folder loads nothing.
    set_translation_folder(nullptr);
    // Must follow the folder reset: loading goes by the folder set last, so the other order would
    // read this test's file back in.
    translation_load();
  }
  // Writes the text file (under the given spelling) and loads it.
  int load(const std::string& contents, const char* name = "METINLER.TXT") {
    write_file(dir.path / name, contents);
    set_translation_folder(dir.path.c_str());
    // Gives 1 when the file yields at least one usable entry and 0 when it yields none, such as a
    // file of comments only.
    return translation_load();
  }
  TempDir dir{"texts"};
};

// Builds the expected single-byte strings from decimal codes. The cast keeps the bit pattern, so
// 221 becomes byte 0xDD even where char is signed.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// An expected "" differs from nullptr: the name is found and its value is empty.
struct NameCase {
  const char* what;
  std::string file;
  const char* name;
  const char* expected;  // nullptr: not found
};

// Spaces around a key go, but only one after the equals sign: "  esc_devam  =  DEVAM" gives the
// key "esc_devam" and the value " DEVAM". Stored names are cut to 23 bytes while the name asked
// for is not, so the 26-letter key answers to a..w and not to its full spelling.
TEST_F(TextTable, LinesAndKeys) {
  const NameCase cases[] = {
      {"plain", "esc_devam=DEVAM\n", "esc_devam", "DEVAM"},
      {"one space after = dropped", "esc_devam= DEVAM\n", "esc_devam", "DEVAM"},
      {"only the first space dropped", "  esc_devam  =  DEVAM\n", "esc_devam", " DEVAM"},
      {"tab is not a space", "esc_devam\t=x\n", "esc_devam", nullptr},
      {"trailing spaces kept", "a=x  \n", "a", "x  "},
      {"CRLF removed", "a=x\r\n", "a", "x"},
      {"all trailing CR removed", "a=x\r\r\r\n", "a", "x"},
      {"inner CR kept", "a=x\ry\n", "a", "x\ry"},
      {"last line without newline", "a=x", "a", "x"},
      {"BOM skipped",
       "\xEF\xBB\xBF"
       "a=x\n",
       "a", "x"},
      {"BOM on a later line",
       "b=y\n\xEF\xBB\xBF"
       "a=x\n",
       "a", "x"},
      {"BOM then comment", "\xEF\xBB\xBF#a=x\n", "a", nullptr},
      {"comment", "#a=x\n", "a", nullptr},
      {"comment after space is a key", " #a=x\n", "#a", "x"},
      {"no equals", "a x\n", "a", nullptr},
      {"empty lines", "\n\r\n\na=x\n", "a", "x"},
      {"first equals splits", "a=b=c\n", "a", "b=c"},
      {"empty value", "a=\n", "a", ""},
      {"value of one space", "a= \n", "a", ""},
      {"backslash n is a line break", "a=x\\ny\n", "a", "x\ny"},
      {"two line breaks", "a=\\n\\n\n", "a", "\n\n"},
      {"backslash alone stays", "a=x\\y\\\n", "a", "x\\y\\"},
      {"double backslash then n", "a=x\\\\n\n", "a", "x\\\n"},
      {"first of two wins", "a=first\na=second\n", "a", "first"},
      {"name cut to 23", "abcdefghijklmnopqrstuvwxyz=x\n", "abcdefghijklmnopqrstuvw", "x"},
      {"full long name not found", "abcdefghijklmnopqrstuvwxyz=x\n", "abcdefghijklmnopqrstuvwxyz", nullptr},
      {"23 exactly", "abcdefghijklmnopqrstuvw=x\n", "abcdefghijklmnopqrstuvw", "x"},
      {"upper 0X is a name", "0X416604=x\n", "0X416604", "x"},
      {"address key has no name", "0x416604=x\n", "0x416604", nullptr},
      {"case matters in names", "Esc_Devam=x\n", "esc_devam", nullptr},
  };
  for (const NameCase& c : cases) {
    // The result is not checked, since several cases hold no usable line and load nothing; for
    // those the lookup has to give nullptr.
    load(c.file);
    const char* got = translation_lookup(c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr) << c.what;
    } else {
      // Has to be fatal: building a std::string from a null pointer is undefined.
      ASSERT_NE(got, nullptr) << c.what;
      EXPECT_EQ(std::string(got), c.expected) << c.what;
    }
  }
}

TEST_F(TextTable, LongLinesAreCutAndTheirTailDropped) {
  // 8,191 bytes of a line are kept; the rest of it never becomes a line of its own.
  const std::string head = "a=";
  // The limit counts the key and the equals sign too: 2 bytes of "a=" leave 8,189 for the value,
  // so the "XXXX" after it is the first part to be dropped.
  const std::string value(8191 - head.size(), 'v');
  const std::string tail = "\nzz=tail\n";
  ASSERT_EQ(load(head + value + "XXXX" + "q=not a line" + tail + "b=x\n"), 1);
  const char* a = translation_lookup("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), value);
  EXPECT_EQ(translation_lookup("q"), nullptr);
  // Were the dropped tail read as a line of its own, "XXXXq" would be its key. The next real line,
  // "zz=tail", must still be found.
  EXPECT_EQ(translation_lookup("XXXXq"), nullptr);
  ASSERT_NE(translation_lookup("zz"), nullptr);
  ASSERT_NE(translation_lookup("b"), nullptr);
  EXPECT_STREQ(translation_lookup("b"), "x");
}

TEST_F(TextTable, NulEndsTheLinesText) {
  // The explicit length of 10 is needed: without it the string would end at the NUL, after "a=x",
  // and the second line would never reach the file.
  ASSERT_EQ(load(std::string("a=x\0y\nb=z\n", 10)), 1);
  EXPECT_STREQ(translation_lookup("a"), "x");
  EXPECT_STREQ(translation_lookup("b"), "z");
}

struct ConversionCase {
  const char* what;
  std::string utf8;
  std::string expected;
};

// A two-byte or three-byte lead takes its following bytes with it and gives one character, "?" if
// there is no match. Other bytes from 0x80 up give one "?" each, hence four for a four-byte
// character. The byte after a two-byte lead is not checked, so "\xC4" "Ax" loses its A and gives
// "?x".
TEST_F(TextTable, ValuesConvertToWindows1254) {
  const ConversionCase cases[] = {
      {"ascii", "ABC xyz 09", "ABC xyz 09"},
      {"C cedilla", "\xC3\x87", bytes({199})},
      {"O umlaut", "\xC3\x96", bytes({214})},
      {"U umlaut", "\xC3\x9C", bytes({220})},
      {"c cedilla", "\xC3\xA7", bytes({231})},
      {"o umlaut", "\xC3\xB6", bytes({246})},
      {"u umlaut", "\xC3\xBC", bytes({252})},
      {"G breve", "\xC4\x9E", bytes({208})},
      {"g breve", "\xC4\x9F", bytes({240})},
      {"I dot", "\xC4\xB0", bytes({221})},
      {"dotless i", "\xC4\xB1", bytes({253})},
      {"S cedilla", "\xC5\x9E", bytes({222})},
      {"s cedilla", "\xC5\x9F", bytes({254})},
      {"other two-byte letter", "\xC3\xA9", "?"},
      {"three-byte character", "\xE2\x82\xAC", "?"},
      {"four-byte character gives four ?", "\xF0\x9F\x98\x80", "????"},
      {"stray continuation byte",
       "A\x80"
       "B",
       "A?B"},
      {"two-byte lead at the end", "A\xC3", "A?"},
      {"three-byte lead with one byte left", "A\xE2\x82", "A??"},
      {"lead takes the next byte unchecked",
       "\xC4"
       "Ax",
       "?x"},
      {"mixed", "SOL TU\xC5\x9E: TU\xC4\x9EL\xC4\xB0",
       "SOL TU" + bytes({222}) + ": TU" + bytes({208}) + "L" + bytes({221})},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(font_text_from_utf8(c.utf8.c_str()), c.expected) << c.what;
    // The same conversion as the front-end renderer's for short strings.
    EXPECT_EQ(std::string(to_font_text(c.utf8.c_str())), c.expected) << c.what;
    ASSERT_EQ(load("k=" + c.utf8 + "\n"), 1) << c.what;
    ASSERT_NE(translation_lookup("k"), nullptr) << c.what;
    EXPECT_EQ(std::string(translation_lookup("k")), c.expected) << c.what;
  }
}

TEST_F(TextTable, ConversionHasNoLengthLimit) {
  std::string utf8;
  for (int i = 0; i < 300; ++i) utf8 += "\xC4\xB0";
  EXPECT_EQ(font_text_from_utf8(utf8.c_str()), std::string(300, static_cast<char>(221)));
  // The renderer's conversion does stop: of the same 300 characters it keeps 159, so the two agree
  // for short strings only.
  EXPECT_EQ(std::strlen(to_font_text(utf8.c_str())), 159u);
}

struct AddressCase {
  const char* what;
  std::string file;
  uint32_t address;
  const char* expected;  // nullptr: the game's own text
};

// Each address is asked through both lookup functions, which must agree. In the 32-bit case,
// 0x100416604 cut to its low 32 bits would be 0x416604 and wrongly answer for PAUSE.
TEST_F(TextTable, LookupsByAddress) {
  const AddressCase cases[] = {
      {"lower-case hex", "0x416604=DURAKLATILDI\n", PAUSE, "DURAKLATILDI"},
      {"upper-case digits", "0x41660A=X\n", 0x41660A, "X"},
      {"spaces around the key", "  0x416604  =X\n", PAUSE, "X"},
      {"leading zeros", "0x00416604=X\n", PAUSE, "X"},
      {"other address untouched", "0x416604=X\n", TITLE_START, nullptr},
      {"first of two wins", "0x416604=A\n0x416604=B\n", PAUSE, "A"},
      {"a name never answers an address", "esc_devam=X\n", PAUSE, nullptr},
      {"too large for 32 bits does not wrap", "0x100416604=X\n", PAUSE, nullptr},
      {"hex digits stop at the first other character", "0x416604zz=X\n", PAUSE, "X"},
  };
  for (const AddressCase& c : cases) {
    load(c.file);
    const std::string got = translated_text(c.address);
    // The game's own text at the same address, expected wherever the file has no entry for it.
    const std::string own = mem_string(game_address_to_offset(c.address));
    EXPECT_EQ(got, c.expected ? std::string(c.expected) : own) << c.what;
    EXPECT_EQ(std::string(lookup_game_text(c.address)), got) << c.what;
  }
}

// The second argument is the length of the game's own text, handed back when the address has no
// entry: 0x416680 is not in the file, so 11 stays 11. DURAKLATILDI has 12 letters and replaces the
// 6.
TEST_F(TextTable, TranslatedLength) {
  ASSERT_EQ(load("0x416604=DURAKLATILDI\n0x417904=\xC4\xB0\xC4\xB0\n0x4166B8=\n"), 1);
  EXPECT_EQ(translated_length(PAUSE, 6), 12);
  EXPECT_EQ(lookup_game_text_length(PAUSE, 6), 12);
  // Length in Windows-1254 bytes, not UTF-8 bytes.
  EXPECT_EQ(translated_length(TITLE_START, 22), 2);
  // An empty value is still a translation, so the length is 0 and not the fall-back 1.
  EXPECT_EQ(translated_length(0x4166B8, 1), 0);
  EXPECT_EQ(translated_length(0x416680, 11), 11);
  EXPECT_EQ(lookup_game_text_length(0x416680, 11), 11);
  // A named text gives no address a length.
  ASSERT_EQ(load("esc_devam=DEVAM ET\n"), 1);
  // Address 0 must not match an entry that has only a name: the answer is the fall-back 5, not the
  // 8 of "DEVAM ET".
  EXPECT_EQ(translated_length(0, 5), 5);
  EXPECT_EQ(translated_length(PAUSE, 6), 6);
}

TEST_F(TextTable, NothingActiveFallsBackToTheGame) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no text file at all
  } cases[] = {
      {"no file", nullptr},
      {"empty file", ""},
      {"only comments and blank lines", "# a=b\n\n#0x416604=X\n\r\n"},
      {"only lines without equals", "abc\n0x416604 X\n"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // Removes the previous case's file, so that "no file" holds wherever it stands in the list.
    // The error_code form does not throw.
    fs::remove(dir.path / "METINLER.TXT", ignored);
    int result = 0;
    if (c.file) {
      result = load(c.file);
    } else {
      set_translation_folder(dir.path.c_str());
      result = translation_load();
    }
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(translation_active(), 0) << c.what;
    EXPECT_EQ(translation_lookup("a"), nullptr) << c.what;
    EXPECT_STREQ(translated_text(PAUSE), mem_string(PAUSE_OFFSET)) << c.what;
    EXPECT_EQ(translated_length(PAUSE, 6), 6) << c.what;
  }
}

// The game folder's file gives "a" another value, y, so a search that strayed there would show up.
// The load from the empty folder must also drop the x loaded before it.
TEST_F(TextTable, FileNameMatchedWithoutCaseInTheTranslationFolderOnly) {
  ASSERT_EQ(load("a=x\n", "metinler.txt"), 1);
  EXPECT_EQ(translation_active(), 1);
  EXPECT_STREQ(translation_lookup("a"), "x");
  // The game folder is no source of texts.
  TempDir game("texts-game");
  write_file(game.path / "METINLER.TXT", "a=y\n");
  set_game_folder(game.path.c_str());
  TempDir empty("texts-empty");
  set_translation_folder(empty.path.c_str());
  EXPECT_EQ(translation_load(), 0);
  EXPECT_EQ(translation_lookup("a"), nullptr);
  set_game_folder("");
}

// Both loads write the same file name, so the second file no longer has the first one's lines.
// Neither the old name nor the old address entry may survive, and PAUSE shows the game's text
// again.
TEST_F(TextTable, ReloadReplacesTheTable) {
  ASSERT_EQ(load("a=one\n0x416604=X\n"), 1);
  ASSERT_EQ(load("b=two\n"), 1);
  EXPECT_EQ(translation_lookup("a"), nullptr);
  EXPECT_STREQ(translation_lookup("b"), "two");
  EXPECT_STREQ(translated_text(PAUSE), mem_string(PAUSE_OFFSET));
}

TEST_F(TextTable, ManyEntriesStayReachable) {
  std::string file;
  for (int i = 0; i < 500; ++i) file += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  ASSERT_EQ(load(file), 1);
  // Samples both ends of the table and the entries on either side of 64 and 128.
  for (int i : {0, 63, 64, 127, 128, 499}) {
    const std::string key = "k" + std::to_string(i);
    ASSERT_NE(translation_lookup(key.c_str()), nullptr) << key;
    EXPECT_EQ(std::string(translation_lookup(key.c_str())), "v" + std::to_string(i));
  }
}

// Reads the translation folder made by the build instead of the fixture's own, so it fails if that
// folder has not been prepared.
TEST_F(TextTable, StandinTextsGiveTheScreensTheirTexts) {
  const fs::path source = fs::path(KRV_BUILD_DIR) / "tr";
  set_translation_folder(source.c_str());
  ASSERT_EQ(translation_load(), 1);
  for (const char* key : {"esc_devam", "esc_kaydet", "esc_ana_menu", "esc_cik", "menu_cevirmen",
                          "cevirmen_etiket", "cevirmen_ad"})
    EXPECT_NE(translation_lookup(key), nullptr) << key;
  for (uint32_t offset :
       {5096u, 5120u,  5148u,  5176u,  5200u,  5232u,  5636u,  5760u,  5772u,  5792u,  5816u,
        6320u, 10248u, 10264u, 10272u, 10292u, 10480u, 10500u, 10524u, 10636u, 10700u, 10728u}) {
    const uint32_t address = offset_to_game_address(offset);
    // No text has length -1, so getting it back means the address has no entry.
    EXPECT_NE(translated_length(address, -1), -1) << offset;
    // The name-entry cursor "_" is the same in both languages.
    if (offset != 5816) {
      EXPECT_STRNE(translated_text(address), mem_string(offset)) << offset;
    }
  }
  // "BAŞLAMAK İÇİN SOL TIKLAYIN": Ş, İ, Ç, İ as single bytes.
  EXPECT_EQ(std::string(translated_text(TITLE_START)),
            "BA" + bytes({222}) + "LAMAK " + bytes({221, 199, 221}) + "N SOL TIKLAYIN");
  // Counted in single bytes: 8 + 1 + 4 + 1 + 3 + 1 + 8 = 26. In UTF-8 the four Turkish letters
  // take two bytes each, which would make 30.
  EXPECT_EQ(translated_length(TITLE_START, 22), 26);
  EXPECT_NE(std::string(translated_text(TITLE_START)), mem_string(TITLE_START_OFFSET));
}

}  // namespace
