/*
 * Checks how the two supported releases of KORVAN.EXE are recognised by size and SHA-256 and
 * turned into one and the same game memory image. The tests start with the digest and the size
 * check, go on to the recipe that rebuilds an image from copied and literal bytes, and then load
 * whole files, good and bad. The last ones cover the static initialisers and the typed accessors.
 * Many of them share the global game_memory and pointer_slots, so a test fills these with known
 * marks before it judges what a call wrote or left alone.
 */
#include "app/executable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_memory.h"
#include "test_support.h"

namespace {

// The two paths below are built from this one, so it has to stay above them: objects in one file
// are initialised in order.
const fs::path STANDIN = KRV_STANDIN_DIR;
const fs::path EXE_109 = STANDIN / "game" / "KORVAN.EXE";
const fs::path EXE_107 = STANDIN / "releases" / "1.07" / "KORVAN.EXE";

std::vector<uint8_t> load(const fs::path& path) {
  std::string bytes = read_file(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string digest_of(const std::vector<uint8_t>& bytes) {
  // Room for 64 hexadecimal characters and the terminating null.
  char out[65];
  sha256_hex(bytes.data(), bytes.size(), out);
  return out;
}

// Leaves marks that a correct load must wipe.
void dirty_game_memory() {
  // The byte is not zero, so anything a load fails to clear shows up. Only every 97th slot is
  // marked, which is enough to catch a skipped range.
  std::memset(game_memory, 0xA5, GAME_MEMORY_SIZE);
  for (uint32_t i = 0; i < POINTER_SLOT_COUNT; i += 97) pointer_slots[i] = game_memory;
}

// True when the memory above the loaded data is zero and no pointer slot is set.
bool upper_memory_clear() {
  for (uint32_t i = GAME_DATA_SIZE; i < GAME_MEMORY_SIZE; ++i)
    if (game_memory[i] != 0) return false;
  for (void* slot : pointer_slots)
    if (slot) return false;
  return true;
}

TEST(Sha256, KnownVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The last input is 56 bytes long: with the padding byte and the 8-byte length it needs 65
  // bytes, so it spills into a second 64-byte block.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    char out[65];
    sha256_hex(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), out);
    EXPECT_STREQ(out, c.digest) << c.input;
  }
}

TEST(SupportedSize, OnlyTheTwoReleases) {
  // Both release sizes, each with a neighbour one byte off, plus zero and a negative size.
  const std::pair<int32_t, bool> cases[] = {{104448, true},  {158208, true},  {0, false},
                                            {-1, false},     {104447, false}, {104449, false},
                                            {158207, false}, {1048576, false}};
  for (auto [size, expected] : cases) EXPECT_EQ(is_supported_size(size), expected) << size;
}

// A recipe that rebuilds a known image from a small "file".
struct RecipeFixture : ::testing::Test {
  std::vector<uint8_t> file;
  std::vector<uint8_t> image;
  std::string image_digest;
  std::vector<uint8_t> out = std::vector<uint8_t>(GAME_DATA_SIZE);

  void SetUp() override {
    file.resize(30000);
    // The low byte of i * 7 repeats every 256 bytes, so the i >> 8 term is added to make the
    // blocks differ; a copy from a source 256 bytes off would then be noticed. For i = 300 the
    // value is 2100 + 1 = 2101, stored as 53.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    // Image: file bytes 1000..21999 then 1,528 literal bytes.
    image.assign(file.begin() + 1000, file.begin() + 22000);
    // These bring the image to 21000 + 1528 = 22528 bytes, which has to equal GAME_DATA_SIZE for
    // the rebuilt output to compare equal.
    for (int i = 0; i < 1528; ++i) image.push_back(static_cast<uint8_t>(0x40 + i % 50));
    image_digest = digest_of(image);
  }

  // Appends the value with its lowest byte first: 1528 is 0x05F8 and goes in as F8 05.
  static void put(std::vector<uint8_t>& r, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) r.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  // Opcode 1, a 4-byte source offset in the file and a 2-byte length, 7 bytes in all.
  std::vector<uint8_t> copy_op(uint32_t source, uint16_t length) {
    std::vector<uint8_t> r{1};
    put(r, source, 4);
    put(r, length, 2);
    return r;
  }
  // Opcode 2 and a 2-byte length, followed by that many bytes taken from the expected image
  // itself.
  std::vector<uint8_t> literal_op(size_t from, uint16_t length) {
    std::vector<uint8_t> r{2};
    put(r, length, 2);
    r.insert(r.end(), image.begin() + static_cast<long>(from),
             image.begin() + static_cast<long>(from + length));
    return r;
  }
  // Strings the operations together; a part written as {0} is the single end opcode.
  static std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  }
  bool run(const std::vector<uint8_t>& recipe) {
    return run_recipe(recipe.data(), recipe.size(), file.data(), file.size(), image_digest.c_str(),
                      out.data());
  }
};

TEST_F(RecipeFixture, CopiesAndLiteralsRebuildTheImage) {
  auto recipe = join({copy_op(1000, 21000), literal_op(21000, 1528), {0}});
  ASSERT_TRUE(run(recipe));
  EXPECT_EQ(out, image);
}

TEST_F(RecipeFixture, EveryBrokenRecipeFails) {
  struct Case {
    const char* what;
    std::vector<uint8_t> recipe;
  };
  // Flipping one bit keeps every length valid, so only the digest check can reject this recipe.
  std::vector<uint8_t> wrong_literal = literal_op(21000, 1528);
  wrong_literal.back() ^= 1;
  // Each recipe breaks one rule, by a single byte where it is a limit: 29000 + 1001 reads one byte
  // past the 30000-byte file, and 21000 + 1529 writes one past the 22528-byte image. The literal
  // cut off promises 1528 bytes and brings 3. Without the end opcode even a complete image is
  // refused.
  const Case cases[] = {
      {"copy past the file", join({copy_op(29000, 1001), literal_op(21000, 1528), {0}})},
      {"copy past the image", join({copy_op(1000, 21000), copy_op(0, 1529), {0}})},
      {"literal past the image",
       join({copy_op(1000, 21000), literal_op(21000, 1528), literal_op(0, 1), {0}})},
      {"ends short", join({copy_op(1000, 21000), literal_op(21000, 1000), {0}})},
      {"unknown opcode", join({copy_op(1000, 21000), {3}, literal_op(21000, 1528), {0}})},
      {"wrong digest", join({copy_op(1000, 21000), wrong_literal, {0}})},
      {"no end opcode", join({copy_op(1000, 21000), literal_op(21000, 1528)})},
      {"literal cut off", join({copy_op(1000, 21000), std::vector<uint8_t>{2, 0xF8, 0x05, 1, 2, 3}})},
      {"operands cut off", join({copy_op(1000, 21000), std::vector<uint8_t>{1, 0, 0}})},
  };
  for (const Case& c : cases) EXPECT_FALSE(run(c.recipe)) << c.what;
}

TEST(LoadExecutable, BothReleasesLoadTheSameImage) {
  ASSERT_TRUE(fs::exists(EXE_109) && fs::exists(EXE_107));
  std::vector<uint8_t> file109 = load(EXE_109);
  // The comparison below reads this buffer at a fixed offset, so a file of another size must stop
  // the test first.
  ASSERT_EQ(file109.size(), 104448u);

  for (const fs::path& path : {EXE_109, EXE_107}) {
    // Done before each release, or the second could pass on what the first left behind.
    dirty_game_memory();
    ASSERT_EQ(load_game_executable(path.c_str()), 0) << path << ": " << load_error_text();
    EXPECT_EQ(std::memcmp(game_memory, file109.data() + GAME_DATA_FILE_OFFSET, GAME_DATA_SIZE), 0) << path;
    EXPECT_TRUE(upper_memory_clear()) << path;
  }
}

TEST(LoadExecutable, IdentifiesReleasesBySizeAndDigest) {
  std::vector<uint8_t> file109 = load(EXE_109);
  std::vector<uint8_t> file107 = load(EXE_107);
  ASSERT_STREQ(identify_executable(file109.data(), file109.size()), "1.09");
  ASSERT_STREQ(identify_executable(file107.data(), file107.size()), "1.07");
  // One changed bit leaves the size right, so the digest has to catch it.
  file107[5000] ^= 0x10;
  EXPECT_EQ(identify_executable(file107.data(), file107.size()), nullptr);
  // Same bytes, but one short of the release size.
  EXPECT_EQ(identify_executable(file109.data(), 104447), nullptr);
}

TEST(LoadExecutable, Failures) {
  TempDir dir("exe");
  std::vector<uint8_t> file107 = load(EXE_107);
  // The size still fits 1.07, so this gets past the size check and fails on the digest.
  file107[12345] ^= 0xFF;
  std::vector<uint8_t> random109(104448);
  for (size_t i = 0; i < random109.size(); ++i) random109[i] = static_cast<uint8_t>(i * 31 + 7);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    std::string reason;
  };
  // Result -2 means the size is not supported and -3 that the digest is not; the reason quotes the
  // size or the first 16 digest characters. The huge file holds 1048577 bytes, yet 1048576 is the
  // size reported.
  const Case cases[] = {
      {"empty.exe", {}, -2, "KORVAN.EXE taninmadi (boy 0); desteklenen surumler 1.07 ve 1.09"},
      {"short.exe", std::vector<uint8_t>(104447, 1), -2,
       "KORVAN.EXE taninmadi (boy 104447); desteklenen surumler 1.07 ve 1.09"},
      {"huge.exe", std::vector<uint8_t>(1048577, 2), -2,
       "KORVAN.EXE taninmadi (boy 1048576); desteklenen surumler 1.07 ve 1.09"},
      {"other109.exe", random109, -3,
       "KORVAN.EXE taninmadi (SHA-256 " + digest_of(random109).substr(0, 16) +
           "...); desteklenen surumler 1.07 ve 1.09"},
      {"changed107.exe", file107, -3,
       "KORVAN.EXE taninmadi (SHA-256 " + digest_of(file107).substr(0, 16) +
           "...); desteklenen surumler 1.07 ve 1.09"},
  };
  for (const Case& c : cases) {
    fs::path path = dir.path / c.name;
    write_file(path, c.bytes);
    // A refused file must leave game memory alone; the first and last bytes are checked for this
    // mark afterwards.
    std::memset(game_memory, 0x5A, GAME_MEMORY_SIZE);
    EXPECT_EQ(load_game_executable(path.c_str()), c.result) << c.name;
    EXPECT_EQ(load_error_text(), c.reason) << c.name;
    EXPECT_EQ(game_memory[0], 0x5A) << c.name << " changed game memory";
    EXPECT_EQ(game_memory[GAME_MEMORY_SIZE - 1], 0x5A) << c.name << " changed game memory";
  }
  fs::path missing = dir.path / "missing.exe";
  // A file that cannot be opened has its own result, -1, and its reason names the path.
  EXPECT_EQ(load_game_executable(missing.c_str()), -1);
  EXPECT_EQ(load_error_text(), missing.string() + " acilamadi");
}

TEST(StaticInitialisers, ClearTheirObjectsAndAreIdempotent) {
  dirty_game_memory();
  // dirty_game_memory marks only some slots; here each one needs a mark, so that both a cleared
  // slot and an untouched neighbour can be told apart.
  for (uint32_t i = 0; i < POINTER_SLOT_COUNT; ++i) pointer_slots[i] = game_memory;
  run_static_initialisers();
  std::vector<uint8_t> once(game_memory, game_memory + GAME_MEMORY_SIZE);
  std::vector<void*> slots_once(pointer_slots, pointer_slots + POINTER_SLOT_COUNT);
  // A second run must change nothing, in memory or in the slots.
  run_static_initialisers();
  EXPECT_EQ(std::vector<uint8_t>(game_memory, game_memory + GAME_MEMORY_SIZE), once);
  EXPECT_EQ(std::vector<void*>(pointer_slots, pointer_slots + POINTER_SLOT_COUNT), slots_once);

  // Each offset starts a 16-byte object with four pointer slots, the first at offset / 4: 96808
  // uses slots 24202 to 24205. The next byte and the next slot must keep their marks.
  for (uint32_t offset : {97752u, 117792u, 117912u, 97272u, 117816u, 96832u, 117840u, 96808u, 97720u}) {
    for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(game_memory[offset + b], 0) << offset;
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(pointer_slots[offset / 4 + w], nullptr) << offset;
    EXPECT_EQ(game_memory[offset + 16], 0xA5) << "cleared past the object at " << offset;
    EXPECT_EQ(pointer_slots[offset / 4 + 4], game_memory) << offset;
  }
  // The byte just before the lowest object, at 96808, to show that clearing does not start early.
  EXPECT_EQ(game_memory[96807], 0xA5);
  // The slots point at no object: later tests would free them.
  std::fill(pointer_slots, pointer_slots + POINTER_SLOT_COUNT, nullptr);
}

TEST(GameMemory, LittleEndianAccessAndFields) {
  std::memset(game_memory, 0, 64);
  set_u32(8, 0x11223344);
  EXPECT_EQ(game_memory[8], 0x44);
  EXPECT_EQ(game_memory[11], 0x11);
  // An unaligned read: bytes 9 and 10 hold 33 and 22, giving 0x2233.
  EXPECT_EQ(mem_u16(9), 0x2233);
  set_i16(20, -2);
  EXPECT_EQ(mem_u16(20), 0xFFFE);
  // Only two bytes were written at 20 and the two above are still zero, so the wider read gives
  // 65534 and not -2.
  EXPECT_EQ(mem_i32(20), 0xFFFE);
  set_f64(32, 0.0174532925199433);
  EXPECT_DOUBLE_EQ(mem_f64(32), 0.0174532925199433);
  EXPECT_EQ(game_memory[39], 0x3F);  // sign/exponent byte last

  constexpr I32Field field{40};
  field.set(-5);
  EXPECT_EQ(mem_i32(40), -5);
  constexpr GameArray<int16_t, 4, 6> array{48};
  array.set(3, 7);
  // Elements lie 6 bytes apart, so element 3 is at 48 + 3 * 6 = 66.
  EXPECT_EQ(mem_i16(48 + 18), 7);
  EXPECT_EQ(game_address_to_offset(0x415000 + 5020), 5020u);

  constexpr SlotField<int> slot{32363};
  int target = 0;
  slot.set(&target);
  EXPECT_EQ(pointer_slots[32363], &target);
  // Also keeps the global slot from pointing at a local variable after the test ends.
  slot.clear();
  EXPECT_EQ(slot.get(), nullptr);
}

TEST(GameMemoryDeathTest, OutOfRangeAccessStops) {
  // The read starts in range, but its last two bytes lie past the end.
  EXPECT_DEATH(mem_u32(GAME_MEMORY_SIZE - 2), "out of range");
  // The count itself is the first index that is not valid.
  EXPECT_DEATH(slot_get(POINTER_SLOT_COUNT), "out of range");
}

}  // namespace
