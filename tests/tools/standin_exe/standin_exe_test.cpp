// The stand-in KORVAN.EXE generator and the release-data tool: sizes, determinism, the
// data table, the values the game logic relies on, the 1.07 recipe and the generated
// release data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/release_data.h"
#include "release_recipe.h"
#include "standin_image.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using namespace standin;

std::vector<uint8_t> read_bytes(const fs::path& path) { return file_bytes(path); }

// Built on the first call and then shared by the tests as a const reference, so the image and both
// programs are generated once, however many tests read them.
const std::vector<uint8_t>& exe_109() {
  static const std::vector<uint8_t> bytes = build_exe_109();
  return bytes;
}
const std::vector<uint8_t>& exe_107() {
  static const std::vector<uint8_t> bytes = build_exe_107();
  return bytes;
}
const std::vector<uint8_t>& image_109() {
  static const std::vector<uint8_t> bytes = build_image_109();
  return bytes;
}

// Reads four bytes, lowest first. The top byte is made unsigned before its shift so that the whole
// value is combined as unsigned and only then turned signed: FF FF FF FF gives -1. Nothing checks
// the range, so offset + 3 must lie inside the image.
int32_t word_at(uint32_t offset) {
  const std::vector<uint8_t>& m = image_109();
  return static_cast<int32_t>(m[offset] | m[offset + 1] << 8 | m[offset + 2] << 16 |
                              static_cast<uint32_t>(m[offset + 3]) << 24);
}
// The loop starts at the highest byte because the image stores the lowest one first. The 64 bits
// are then reinterpreted, not converted: six zero bytes followed by E0 3F read as 0.5.
double double_at(uint32_t offset) {
  const std::vector<uint8_t>& m = image_109();
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | m[offset + i];
  return std::bit_cast<double>(bits);
}
// Stops at the first NUL or at the end of the image, so an offset that holds a zero byte gives an
// empty string.
std::string string_at(uint32_t offset) {
  const std::vector<uint8_t>& m = image_109();
  std::string s;
  while (offset < m.size() && m[offset] != 0) s.push_back(static_cast<char>(m[offset++]));
  return s;
}
// Takes a fixed number of bytes and keeps any NUL among them, which string_at cannot do. The
// caller must keep offset + length inside the image.
std::string chars_at(uint32_t offset, size_t length) {
  const std::vector<uint8_t>& m = image_109();
  return std::string(m.begin() + offset, m.begin() + offset + static_cast<std::ptrdiff_t>(length));
}

// The size variable goes in as the capacity of the buffer, zlib's worst case for this input, and
// comes back as the compressed length.
size_t deflated_size(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<Bytef> out(size);
  EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
  return size;
}

TEST(StandinExe, ReleaseSizes) {
  EXPECT_EQ(exe_109().size(), 104448u);
  EXPECT_EQ(exe_107().size(), 158208u);
  EXPECT_EQ(image_109().size(), 22528u);
  EXPECT_EQ(build_image_107().size(), DATA_107_SIZE);
}

// The cached copies are compared with a second build in the same process. The 1.07 image has no
// cache, so it is built twice here.
TEST(StandinExe, SameBytesOnEveryBuild) {
  EXPECT_EQ(build_exe_109(), exe_109());
  EXPECT_EQ(build_exe_107(), exe_107());
  EXPECT_EQ(build_image_109(), image_109());
  EXPECT_EQ(build_image_107(), build_image_107());
}

TEST(StandinExe, DataImageLiesAtItsFileOffset) {
  // The image fills bytes 80896 to 103423 of the 104448-byte program, which leaves 1024 bytes
  // after it.
  EXPECT_TRUE(std::equal(image_109().begin(), image_109().end(), exe_109().begin() + 80896));
  std::vector<uint8_t> image_107 = build_image_107();
  EXPECT_TRUE(std::equal(image_107.begin(), image_107.end(), exe_107().begin() + EXE_107_DATA_OFFSET));
}

TEST(StandinExe, FilesLookLikeWindowsPrograms) {
  for (const std::vector<uint8_t>* exe : {&exe_109(), &exe_107()}) {
    ASSERT_GE(exe->size(), 0x100u);
    EXPECT_EQ((*exe)[0], 'M');
    EXPECT_EQ((*exe)[1], 'Z');
    // The offset of the PE header is stored at 0x3C. Only its two low bytes are read, enough for
    // an offset below 65536.
    uint32_t pe = (*exe)[0x3C] | (*exe)[0x3D] << 8;
    // The explicit length of 4 keeps the two NULs of the signature; without it the expected string
    // would end after "PE".
    EXPECT_EQ(std::string(exe->begin() + pe, exe->begin() + pe + 4), std::string("PE\0\0", 4));
  }
  // A std::string can hold NULs, so the search runs through the whole binary file instead of
  // ending at its first zero byte.
  std::string text(exe_109().begin(), exe_109().end());
  EXPECT_NE(text.find("KRVHOST.DLL"), std::string::npos);
  EXPECT_NE(text.find("HostFlipSurfaces"), std::string::npos);
}

TEST(StandinExe, GeneratedFilesMatchTheGenerator) {
  const fs::path root = KRV_STANDIN_DIR;
  // Compares the files written by the build with what the generator linked into this test returns,
  // so outdated output on disk fails here.
  EXPECT_EQ(read_bytes(root / "game" / "KORVAN.EXE"), exe_109());
  EXPECT_EQ(read_bytes(root / "releases" / "1.07" / "KORVAN.EXE"), exe_107());
  EXPECT_FALSE(fs::exists(root / "game" / "KORVAN.EXE.tmp"));
}

TEST(StandinExe, CompressesWellForTheInstaller) {
  size_t size_109 = deflated_size(exe_109());
  EXPECT_LT(size_109, 40u * 1024) << size_109;
  EXPECT_LT(deflated_size(exe_107()), 60u * 1024);
}

TEST(StandinExeTable, NoOverlapsAndEveryEntryFits) {
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(table_problems().empty()) << table_problems().front();
  std::span<const DataEntry> table = data_table();
  ASSERT_FALSE(table.empty());
  // Strictly rising offsets make the comparison with the next entry enough to rule out every
  // overlap. An entry may end exactly where the next begins.
  for (size_t i = 0; i < table.size(); ++i) {
    const DataEntry& e = table[i];
    uint32_t end = e.offset + entry_size(e);
    EXPECT_LE(end, DATA_SIZE) << e.offset;
    if (i + 1 < table.size()) {
      EXPECT_LT(e.offset, table[i + 1].offset);
      EXPECT_LE(end, table[i + 1].offset) << e.offset << " runs into " << table[i + 1].offset;
    }
    if (e.kind == ValueKind::Chars) {
      // The only entry without its own NUL: the next byte of the image must end it.
      ASSERT_LT(end, DATA_SIZE);
      EXPECT_EQ(image_109()[end], 0) << e.offset;
    }
    EXPECT_FALSE(e.reader.empty()) << e.offset;
    EXPECT_EQ(e.reader.find("Part"), std::string_view::npos) << e.offset;
  }
}

TEST(StandinExeTable, FileNamesAtTheirOffsets) {
  struct Case {
    uint32_t offset;
    const char* name;
  };
  const Case cases[] = {
      {5068, "BACKDROP.PCX"}, {5612, "THUNDER.PCX"}, {10464, "OPENING.PCX"}, {5744, "HALLFAME.PCX"},
      {10116, "LOBBY.PCX"},   {5056, "PIECES2.SBK"}, {5028, "LOBBY.SBK"},    {5624, "LETTERS.SBK"},
      {5044, "MINILET.SBK"},  {5732, "GLOSSY.SBK"},  {10104, "GLOSSY.SBK"},  {10092, "CARVED2.SBK"},
      {5084, "STANDARD.BDS"}, {5820, "tally.dat"},   {10080, "SND26.WAV"},
  };
  for (const Case& c : cases) EXPECT_EQ(string_at(c.offset), c.name) << c.offset;

  // The names are sorted before the comparison, so the test fixes which six tunes exist but not
  // which offset holds which.
  const uint32_t songs[] = {5644, 5660, 5672, 5688, 5700, 5716};
  std::vector<std::string> song_names;
  for (uint32_t o : songs) song_names.push_back(string_at(o));
  std::sort(song_names.begin(), song_names.end());
  EXPECT_EQ(song_names, (std::vector<std::string>{"TUNE1.MDS", "TUNE2.MDS", "TUNE3.MDS", "TUNE4.MDS",
                                                  "TUNE5.MDS", "TUNE6.MDS"}));

  // These 25 offsets and the one at 10080 must together give SND01.WAV to SND26.WAV, each once. As
  // above, the order among the offsets is left free.
  const uint32_t sounds[] = {5600, 5588, 5576, 5560, 5544, 5532, 5516, 5504, 5488, 5476, 5460, 5448, 5436,
                             5420, 5404, 5388, 5376, 5364, 5352, 5336, 5324, 5308, 5296, 5280, 5264};
  std::vector<std::string> sound_names;
  for (uint32_t o : sounds) sound_names.push_back(string_at(o));
  sound_names.push_back(string_at(10080));
  std::sort(sound_names.begin(), sound_names.end());
  // The number is padded to two digits, so sorting by text is also sorting by number: i = 8 gives
  // SND09.WAV and i = 9 gives SND10.WAV.
  for (int i = 0; i < 26; ++i) {
    std::string expected = std::string("SND") + static_cast<char>('0' + (i + 1) / 10) +
                           static_cast<char>('0' + (i + 1) % 10) + ".WAV";
    EXPECT_EQ(sound_names[i], expected);
  }
  EXPECT_EQ(string_at(4192), "rb");
  EXPECT_EQ(string_at(5260), "wb");
}

TEST(StandinExeTable, GameTextsHaveTheirLengths) {
  // Offset and the length the screen draws the untranslated text with; -1: to its end.
  struct Case {
    uint32_t offset;
    int length;
  };
  const Case cases[] = {
      {5096, 21},  {5120, 26},  {5148, 26},   {5176, 20},  {5200, 29},  {5232, 25},  {5636, 6},   {5760, 11},
      {5772, 16},  {5792, 22},  {5816, 1},    {6320, -1},  {10248, 14}, {10264, 7},  {10272, 16}, {10292, 7},
      {10480, 19}, {10500, 22}, {10524, 109}, {10636, 62}, {10700, 19}, {10728, -1},
  };
  for (const Case& c : cases) {
    if (c.length < 0) {
      EXPECT_GT(string_at(c.offset).size(), 4u) << c.offset;
      continue;
    }
    // Read by length because string_at would return nothing for 5096: STANDARD.BDS starts at 5084
    // and has 12 characters, so its NUL is the byte at 5096.
    std::string text = chars_at(c.offset, static_cast<size_t>(c.length));
    // The NUL must follow directly, so the drawn length is the full text: PAUSED at 5636 has 6
    // characters and its NUL at 5642.
    EXPECT_EQ(image_109()[c.offset + c.length], 0) << c.offset;
    // Every drawn character is printable (the first byte of 5096 also ends the board-set name).
    for (size_t i = c.offset == 5096 ? 1 : 0; i < text.size(); ++i)
      EXPECT_TRUE(text[i] >= 32 && text[i] < 127) << c.offset << " at " << i;
  }
  EXPECT_EQ(string_at(5636), "PAUSED");
  EXPECT_EQ(string_at(5020), "Korvan");
  for (uint32_t o : {4816u, 10764u, 11148u, 11200u, 11312u}) EXPECT_GT(string_at(o).size(), 10u) << o;
  std::string scroll = string_at(6320);
  EXPECT_NE(scroll.find("KORVAN RE STAND-IN TEAM"), std::string::npos);
}

TEST(StandinExeTable, DefaultHighScoreNamesFitTheirEntries) {
  const uint32_t names[] = {6276, 6236, 6204, 6164, 6124, 6084, 6044, 6012, 5976, 5948, 5908, 5868, 5832};
  for (uint32_t o : names) {
    std::string n = string_at(o);
    EXPECT_FALSE(n.empty()) << o;
    // At most 39 characters, so a name and its NUL take no more than 40 bytes.
    EXPECT_LT(n.size(), 40u) << o;
  }
}

TEST(StandinExeTable, WordsTheGameStartsWith) {
  EXPECT_EQ(word_at(10748), 1);  // wants_back_buffer
  EXPECT_EQ(word_at(10752), 1);  // first_frame_pending
  EXPECT_EQ(word_at(10756), 0);
  EXPECT_EQ(word_at(10760), 0);
  EXPECT_GE(word_at(10744), 0);  // letter_spacing
  EXPECT_LE(word_at(10744), 2);
  int32_t bar_count = word_at(10072);
  EXPECT_GE(bar_count, 4);
  // Together with the lower limit this allows 4 to 15 bars.
  EXPECT_LE(48 + bar_count, 63);  // the bars share entries 48..63 with the title's colour ramp
  // The 66 words of four bytes run from 9808 up to 10072, where the bar count read above begins.
  for (int k = 0; k < 66; ++k) {
    int32_t c = word_at(9808 + 4 * k);
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 255);
  }
  // The last 24 bytes of the image stay zero.
  for (uint32_t o = 22504; o < DATA_SIZE; ++o) EXPECT_EQ(image_109()[o], 0);
}

TEST(StandinExeTable, DoublesMakeTheGamePlayable) {
  const double step = double_at(592), scale = double_at(600);
  // One degree in radians, so the sine and cosine tables can be indexed by whole degrees.
  EXPECT_DOUBLE_EQ(step, std::acos(-1.0) / 180.0);
  EXPECT_DOUBLE_EQ(scale, 1024.0);  // the title dots divide the tables by 1024
  // Both factors undo the table scale. 1/1024 is a power of two and has an exact double, so
  // scaling up and back loses nothing.
  EXPECT_DOUBLE_EQ(double_at(608) * scale, 1.0);
  EXPECT_DOUBLE_EQ(double_at(616) * scale, 1.0);
  // The casts cut off the fraction. The tiny non-zero cosine of 90 degrees becomes 0, while the
  // sine must reach the full 1024, since 1023.9 would become 1023.
  EXPECT_EQ(static_cast<int32_t>(std::cos(90 * step) * scale), 0);
  EXPECT_EQ(static_cast<int32_t>(std::sin(90 * step) * scale), 1024);

  // Aim thresholds rise across the paddle.
  double previous = 0;
  // Seven thresholds, each strictly between 0 and 1 and above the one before. The fourth, at 496,
  // is checked below to be exactly the middle.
  for (uint32_t o = 472; o <= 520; o += 8) {
    EXPECT_GT(double_at(o), previous) << o;
    EXPECT_LT(double_at(o), 1.0) << o;
    previous = double_at(o);
  }
  EXPECT_DOUBLE_EQ(double_at(496), 0.5);

  // Stereo: centre is silent-neutral, the walls are on opposite sides within range.
  auto pan_of = [&](int x) {
    // The cast truncates towards zero, so a rounding remainder smaller than 1 at x = 320 still
    // counts as the centre.
    return static_cast<int32_t>((x * double_at(416) - double_at(424)) * double_at(4200));
  };
  EXPECT_EQ(pan_of(320), 0);
  EXPECT_LT(pan_of(20), 0);
  EXPECT_GT(pan_of(619), 0);
  EXPECT_GE(pan_of(20), -10000);
  EXPECT_LE(pan_of(619), 10000);
  EXPECT_DOUBLE_EQ(double_at(440), -1.0);

  // Guns either side of the centre, catch and glue within the paddle.
  EXPECT_LT(double_at(552), 0);
  EXPECT_GT(double_at(560), 0);
  EXPECT_GT(double_at(448), 0);
  EXPECT_LT(double_at(448), 0.5);
  EXPECT_LT(double_at(536), 0.5);
  EXPECT_LT(double_at(544), 0.5);
  // Side probes lie on the ball's flank (the probe is at y minus trunc(h x factor)).
  EXPECT_LT(double_at(456), 0);
  // A factor between -1 and 0 turns the subtraction into an addition: with h = 10 and a factor of
  // -0.5 the probe is at y + 5, inside the ball's height.
  EXPECT_GT(double_at(456), -1);
  EXPECT_LT(double_at(464), 0);
  EXPECT_GT(double_at(464), -1);
  EXPECT_GT(double_at(432), 0);
  EXPECT_GT(double_at(528), 0);

  // Credits: the banner strips never leave the screen (drawn at shift + 3), the wave stays above 480.
  EXPECT_LE(double_at(584), 3.0);
  // Leaves at most 25 for the value at 576, as 420 + 25 + 35 = 480.
  EXPECT_LE(420 + double_at(576) + 35, 480.0);
}

TEST(StandinExeRelease107, DiffersFromTheOtherRelease) {
  std::vector<uint8_t> image_107 = build_image_107();
  EXPECT_NE(std::vector<uint8_t>(image_107.begin(), image_107.begin() + 22016),
            std::vector<uint8_t>(image_109().begin(), image_109().begin() + 22016));
  // If the 1.09 image stood whole in the 1.07 program, a single copy could rebuild it and the
  // recipe would hardly be exercised.
  auto found = std::search(exe_107().begin(), exe_107().end(), image_109().begin(), image_109().end());
  EXPECT_EQ(found, exe_107().end());
  std::string text(image_107.begin(), image_107.end());
  EXPECT_NE(text.find("KORVAN 1.07"), std::string::npos);
  EXPECT_EQ(text.find("KORVAN 1.09"), std::string::npos);
}

TEST(StandinExeRelease107, RecipeUsesBothOperationsAndRebuildsTheImage) {
  // The recipe turns bytes of the 1.07 program into the 1.09 data image: copies take what both
  // share, and literal runs carry the rest.
  ReleaseData data = derive_release_data(exe_109(), exe_107());
  EXPECT_GT(data.stats.copies, 5u);
  EXPECT_GT(data.stats.literal_runs, 2u);
  EXPECT_GT(data.stats.literal_bytes, 0u);
  EXPECT_LT(data.recipe_107.size(), 4096u);
  // A zero opcode ends the recipe.
  EXPECT_EQ(data.recipe_107.back(), 0);
  std::optional<std::vector<uint8_t>> rebuilt = apply_recipe(data.recipe_107, exe_107(), DATA_SIZE);
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_EQ(*rebuilt, image_109());
  // Despite its name, this is the digest of the image the recipe produces, which is the 1.09 one,
  // and not of the data inside the 1.07 program.
  EXPECT_EQ(data.image_digest_107, sha256_hex_string(image_109()));
  EXPECT_EQ(data.digest_109, sha256_hex_string(exe_109()));
  EXPECT_EQ(data.digest_107, sha256_hex_string(exe_107()));
  EXPECT_NE(data.digest_109, data.digest_107);
}

TEST(StandinExeRelease107, RecipeBuilderOnSmallInputs) {
  const std::vector<uint8_t> source = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  const std::vector<uint8_t> target = {'x', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'y', 'z'};
  std::vector<uint8_t> recipe = build_recipe(target, source);
  // Opcode 2 is a literal run: a two-byte length, then the bytes. Opcode 1 is a copy: a four-byte
  // source offset, then a two-byte length, both lowest byte first. So this writes x, copies 8
  // bytes from source offset 2 (c to j), writes y and z, and ends with 0.
  const std::vector<uint8_t> expected = {2, 1, 0, 'x', 1, 2, 0, 0, 0, 8, 0, 2, 2, 0, 'y', 'z', 0};
  EXPECT_EQ(recipe, expected);
  EXPECT_EQ(apply_recipe(recipe, source, target.size()), target);
  RecipeStats st = recipe_stats(recipe);
  EXPECT_EQ(st.copies, 1u);
  EXPECT_EQ(st.literal_runs, 2u);
  EXPECT_EQ(st.literal_bytes, 3u);

  // Failures: past the source, past the limit, unknown opcode, no end, short result.
  EXPECT_FALSE(apply_recipe(std::vector<uint8_t>{1, 8, 0, 0, 0, 5, 0, 0}, source, 20, false));
  // The copy above asks for source bytes 8 to 12 when the last is 11. Here a run of three literals
  // passes the output limit of 2.
  EXPECT_FALSE(apply_recipe(std::vector<uint8_t>{2, 3, 0, 'a', 'b', 'c', 0}, source, 2, false));
  EXPECT_FALSE(apply_recipe(std::vector<uint8_t>{3, 0}, source, 20, false));
  EXPECT_FALSE(apply_recipe(std::vector<uint8_t>{2, 1, 0, 'a'}, source, 20, false));
  // The last argument demands the exact size. One byte of the expected two is refused with true
  // and accepted with false on the next line.
  EXPECT_FALSE(apply_recipe(std::vector<uint8_t>{2, 1, 0, 'a', 0}, source, 2, true));
  EXPECT_TRUE(apply_recipe(std::vector<uint8_t>{2, 1, 0, 'a', 0}, source, 2, false));
}

TEST(StandinExeRelease107, LongRunsAreSplit) {
  std::vector<uint8_t> source(70000, 0);
  std::vector<uint8_t> target(70000, 0);
  // Lengths have 16 bits, at most 65535, so the 69000 zeros before this byte need more than one
  // copy. The 7 is nowhere in the source and must be a literal, followed by another 999 zeros.
  target[69000] = 7;
  std::vector<uint8_t> recipe = build_recipe(target, source);
  EXPECT_EQ(apply_recipe(recipe, source, target.size()), target);
}

TEST(StandinExeReleaseData, GeneratedSourceMatchesTheTool) {
  ReleaseData data = derive_release_data(exe_109(), exe_107());
  std::vector<uint8_t> file = read_bytes(fs::path(KRV_BUILD_DIR) / "generated" / "release_data.cpp");
  // Compared as whole text, so a change in the rendering alone also fails until the source is
  // generated again.
  EXPECT_EQ(std::string(file.begin(), file.end()), render_release_data(data));

  // The symbols the program was built with are those of the stand-in.
  EXPECT_EQ(std::string(RELEASE_109_DIGEST), data.digest_109);
  // Stops the test here on a wrong count, because the lines below read entry 0.
  ASSERT_EQ(RELEASE_RECIPE_COUNT, 1);
  EXPECT_STREQ(RELEASE_RECIPES[0].name, "1.07");
  EXPECT_EQ(RELEASE_RECIPES[0].file_size, 158208);
  EXPECT_EQ(std::string(RELEASE_RECIPES[0].file_digest), data.digest_107);
  EXPECT_EQ(std::string(RELEASE_RECIPES[0].image_digest), data.image_digest_107);
  EXPECT_EQ(std::vector<uint8_t>(RELEASE_RECIPES[0].recipe,
                                 RELEASE_RECIPES[0].recipe + RELEASE_RECIPES[0].recipe_size),
            data.recipe_107);
}

TEST(StandinExeReleaseData, RefusesFilesOfTheWrongSize) {
  // One byte short is enough to be refused. The second call passes the 1.09 program as the 1.07
  // one, 104448 bytes where 158208 are expected.
  std::vector<uint8_t> short_109(exe_109().begin(), exe_109().end() - 1);
  EXPECT_THROW(derive_release_data(short_109, exe_107()), std::runtime_error);
  EXPECT_THROW(derive_release_data(exe_109(), exe_109()), std::runtime_error);
}

}  // namespace
