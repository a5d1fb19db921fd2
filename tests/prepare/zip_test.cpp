// The zip directory, single entries, and whole-archive extraction into the table.
#include <gtest/gtest.h>

#include "prepare/archive.h"
#include "prepare/copy_table.h"
#include "prepare/installer_table.h"
#include "prepare_support.h"

namespace {

// Builds archives in memory with build_zip, damages some of them in chosen ways and checks what
// the zip reader makes of them. The tests climb through three levels: read_zip_directory lists the
// entries, extract_zip_entry unpacks one of them, and extract_zip fills the copy table from a
// whole archive. The table is shared state, so this fixture empties it before and after each test,
// and tests that extract more than once release it themselves in between.
struct TableFixture : ::testing::Test {
  void SetUp() override { release_copy_table(); }
  void TearDown() override { release_copy_table(); }
  static const CopyFile& entry(std::string_view name) { return copy_table()[manifest_index(name)]; }
  static int present_count() {
    int count = 0;
    for (const CopyFile& file : copy_table()) count += file.present ? 1 : 0;
    return count;
  }
};

const Bytes HELLO = text_bytes("hello, hello, hello, zip world");

TEST(ZipDirectory, ReadsNamesSizesAndDataOffsets) {
  Bytes zip = build_zip({{"A/ONE.TXT", HELLO, 0}, {"TWO.BIN", Bytes(1000, 7), 8}});
  auto entries = read_zip_directory(zip.data(), zip.size());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "A/ONE.TXT");
  EXPECT_EQ((*entries)[0].method, 0u);
  // The local header is 30 bytes long and the name A/ONE.TXT 9, so the first entry's data starts
  // at 39.
  EXPECT_EQ((*entries)[0].data_offset, 30u + 9u);
  EXPECT_EQ((*entries)[1].uncompressed_size, 1000u);
  EXPECT_EQ((*entries)[1].method, 8u);
  EXPECT_EQ((*entries)[1].crc32, reference_crc(Bytes(1000, 7)));
}

TEST(ZipDirectory, FindsTheEndRecordBehindTheLongestComment) {
  // The comment length is a 16-bit field, so 65535 is the largest. The 22-byte end record then
  // starts 65557 bytes before the end, and the search must reach back that far.
  for (size_t comment : {size_t{0}, size_t{1}, size_t{65535}}) {
    Bytes zip = build_zip({{"ONE.TXT", HELLO, 0}}, {std::string(comment, 'c')});
    auto entries = read_zip_directory(zip.data(), zip.size());
    ASSERT_TRUE(entries) << comment;
    EXPECT_EQ(entries->size(), 1u) << comment;
  }
}

TEST(ZipDirectory, FailsWithoutAnEndRecord) {
  Bytes zip = build_zip({{"ONE.TXT", HELLO, 0}});
  struct Case {
    const char* label;
    Bytes bytes;
  };
  // Without a comment the end record is the last 22 bytes: one case loses all of it, the next
  // keeps just 21 bytes, one too few to be a record.
  Bytes no_end(zip.begin(), zip.end() - 22);
  Bytes tiny(zip.end() - 21, zip.end());
  for (const Case& c : {Case{"end record cut away", no_end}, Case{"shorter than an end record", tiny},
                        Case{"empty", Bytes{}}}) {
    EXPECT_FALSE(read_zip_directory(c.bytes.data(), c.bytes.size())) << c.label;
  }
}

TEST(ZipDirectory, SkipsEntriesWithoutALocalHeader) {
  ZipItem broken{"BAD.TXT", HELLO, 0};
  broken.break_local_signature = true;
  Bytes zip = build_zip({broken, {"GOOD.TXT", HELLO, 0}});
  auto entries = read_zip_directory(zip.data(), zip.size());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "GOOD.TXT");
}

TEST(ZipDirectory, StopsWhereTheCentralDirectoryLeavesTheBuffer) {
  Bytes zip = build_zip({{"ONE.TXT", HELLO, 0}});
  // Point the directory near the end and give it a name length that runs past it.
  size_t end = zip.size() - 22;
  Bytes forged = zip;
  // The end record holds the directory's offset at byte 16. Two of its four bytes are enough here,
  // since the archive is far smaller than 64 KiB.
  size_t central = forged[end + 16] | (forged[end + 17] << 8);
  forged[central + 28] = 0xFF;
  forged[central + 29] = 0xFF;
  auto entries = read_zip_directory(forged.data(), forged.size());
  // The end record was found, so the result is an empty list and not the failure a missing record
  // gives.
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
  // A directory offset beyond the buffer yields no entries at all.
  forged = zip;
  // Byte 19 is the top byte of the offset, which becomes at least 0x7F000000, about 2 GiB.
  forged[end + 19] = 0x7F;
  entries = read_zip_directory(forged.data(), forged.size());
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

struct EntryCase {
  const char* label;
  ZipItem item;
  ZipOptions options;
};

TEST(ZipEntry, RejectsDamagedEntries) {
  ZipItem bad_crc{"X", HELLO, 8};
  bad_crc.crc_xor = 1;
  // HELLO has 30 bytes. A delta of 1 records 31, so the output ends early; -1 records 29, so it
  // would overrun by one.
  ZipItem one_more{"X", HELLO, 8};
  one_more.uncompressed_delta = 1;
  ZipItem one_less{"X", HELLO, 8};
  one_less.uncompressed_delta = -1;
  ZipItem stored_mismatch{"X", HELLO, 0};
  stored_mismatch.uncompressed_delta = -1;
  ZipItem huge{"X", HELLO, 8};
  huge.forced_uncompressed = ZIP_ENTRY_LIMIT + 1;
  ZipItem unsupported{"X", HELLO, 12};
  const EntryCase cases[] = {
      {"bad CRC", bad_crc, {}},
      {"deflate yields one byte less than recorded", one_more, {}},
      {"deflate yields one byte more than recorded", one_less, {}},
      {"stored sizes differ", stored_mismatch, {}},
      {"recorded size above the limit", huge, {}},
      {"unsupported method", unsupported, {}},
      {"stored data cut short", {"X", HELLO, 0}, {"", 0, true}},
      {"deflated data cut short", {"X", HELLO, 8}, {"", 0, true}},
  };
  for (const EntryCase& c : cases) {
    Bytes zip = build_zip({c.item}, c.options);
    auto entries = read_zip_directory(zip.data(), zip.size());
    ASSERT_TRUE(entries && entries->size() == 1) << c.label;
    EXPECT_FALSE(extract_zip_entry(zip.data(), zip.size(), (*entries)[0])) << c.label;
  }
}

TEST(ZipEntry, ExtractsStoredAndDeflated) {
  for (uint16_t method : {uint16_t{0}, uint16_t{8}}) {
    Bytes zip = build_zip({{"X", HELLO, method}});
    auto entries = read_zip_directory(zip.data(), zip.size());
    ASSERT_TRUE(entries && entries->size() == 1);
    auto data = extract_zip_entry(zip.data(), zip.size(), (*entries)[0]);
    ASSERT_TRUE(data) << method;
    EXPECT_EQ(*data, HELLO);
  }
}

TEST(ZipEntry, ADataOffsetPastTheEndFails) {
  Bytes zip = build_zip({{"X", HELLO, 0}});
  // Built by hand so that only two bytes lie behind the offset while the entry asks for 30.
  ZipEntry entry{"X", zip.size() - 2, HELLO.size(), HELLO.size(), 0, reference_crc(HELLO)};
  EXPECT_FALSE(extract_zip_entry(zip.data(), zip.size(), entry));
  // Adding the 30 bytes to this offset wraps round 64 bits to 26, which lies inside the archive. A
  // bounds check on that sum would accept it.
  entry.data_offset = UINT64_MAX - 3;
  EXPECT_FALSE(extract_zip_entry(zip.data(), zip.size(), entry));
}

using ZipExtraction = TableFixture;

TEST_F(ZipExtraction, TakesTheFolderOfTheExecutableTwoLevelsDown) {
  std::vector<ZipItem> items = game_items("Games/Korvan/");
  // Files one level deeper and beside the folder must not count.
  items.push_back({"Games/Korvan/extra/TALLY.DAT", text_bytes("deeper"), 0});
  items.push_back({"Games/NOTES.TXT", text_bytes("outside"), 0});
  std::vector<ZipItem> without_optional;
  for (ZipItem& item : items) {
    // The filter drops the two files of the game folder itself and keeps the decoys of the same
    // names, so a decoy taken by mistake would show up as present.
    if (item.name != "Games/Korvan/TALLY.DAT" && item.name != "Games/Korvan/NOTES.TXT") {
      without_optional.push_back(item);
    }
  }
  Bytes zip = build_zip(without_optional);
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  EXPECT_EQ(present_count(), MANIFEST_REQUIRED);
  EXPECT_FALSE(entry("TALLY.DAT").present);
  EXPECT_FALSE(entry("NOTES.TXT").present);
  EXPECT_EQ(entry("SND26.WAV").data, read_bytes(STANDIN_GAME / "SND26.WAV"));
  EXPECT_EQ(entry("KORVAN.EXE").data, read_bytes(STANDIN_GAME / "KORVAN.EXE"));
}

TEST_F(ZipExtraction, NamesCompareWithoutCaseAndAreStoredAsTheManifestWritesThem) {
  // The folder's spelling differs as well, and both entries must still count as one folder. The
  // content is plain text and nearly the whole game is missing, yet extract_zip returns 0: it
  // judges neither.
  Bytes zip = build_zip({{"korvan/korvan.exe", HELLO, 8}, {"KORVAN/snd01.wav", HELLO, 0}});
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  EXPECT_TRUE(entry("KORVAN.EXE").present);
  EXPECT_STREQ(entry("SND01.WAV").name, "SND01.WAV");
  EXPECT_EQ(entry("SND01.WAV").data, HELLO);
}

TEST_F(ZipExtraction, SkipsEntriesThatFailAndKeepsTheRest) {
  ZipItem bad{"K/SND02.WAV", HELLO, 8};
  bad.crc_xor = 0x100;
  Bytes zip = build_zip({{"K/KORVAN.EXE", HELLO, 0}, bad, {"K/SND03.WAV", HELLO, 8}});
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  EXPECT_FALSE(entry("SND02.WAV").present);
  EXPECT_TRUE(entry("SND03.WAV").present);
}

TEST_F(ZipExtraction, HostileNamesOnlyEverReachTheTableAsManifestNames) {
  // Whatever the archive calls a file, the table (and so the disk) sees a manifest name.
  const std::vector<std::string> prefixes = {"../", "../../x/", "/abs/", "C:\\evil\\", "a/../../"};
  for (const std::string& prefix : prefixes) {
    release_copy_table();
    Bytes zip = build_zip({{prefix + "KORVAN.EXE", HELLO, 0},
                           {prefix + "SND01.WAV", HELLO, 8},
                           {prefix + "../SND02.WAV", HELLO, 8},
                           {prefix + "sub/SND03.WAV", HELLO, 8}});
    ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0) << prefix;
    EXPECT_TRUE(entry("SND01.WAV").present) << prefix;
    // Folders are compared as written: the extra ../ or sub/ makes another folder than the one of
    // KORVAN.EXE, and the dots are not resolved.
    EXPECT_FALSE(entry("SND02.WAV").present) << prefix;
    EXPECT_FALSE(entry("SND03.WAV").present) << prefix;
    for (const CopyFile& file : copy_table()) {
      EXPECT_EQ(std::string(file.name).find_first_of("/\\"), std::string::npos);
    }
  }
}

TEST_F(ZipExtraction, UnpacksAZipHoldingOnlyTheInstaller) {
  Bytes installer = read_bytes(STANDIN_INSTALLER);
  // The first .exe is not the installer, so the search has to go on past it to the second, whose
  // name differs in case and sits in a subfolder.
  Bytes zip = build_zip({{"readme.exe", Bytes(840345, 1), 0}, {"setup/Korvan19.EXE", installer, 8}});
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  EXPECT_EQ(entry("KORVAN.EXE").data, read_bytes(STANDIN_GAME / "KORVAN.EXE"));
  EXPECT_TRUE(entry("SND26.WAV").present);
}

TEST_F(ZipExtraction, RejectsInstallerLookalikes) {
  Bytes installer = read_bytes(STANDIN_INSTALLER);
  Bytes flipped = installer;
  // This keeps the size and alters the content, the next copy changes the size, and the last two
  // cases have the right bytes under a wrong name.
  flipped[1000] ^= 1;
  Bytes longer = installer;
  longer.push_back(0);
  const std::vector<std::pair<const char*, ZipItem>> cases = {
      {"one flipped byte", {"korvan19.exe", flipped, 8}},
      {"one byte longer", {"korvan19.exe", longer, 8}},
      {"name not ending in .exe", {"korvan19.ex_", installer, 8}},
      {"name only the extension", {".exe", installer, 8}},
  };
  for (const auto& [label, item] : cases) {
    release_copy_table();
    Bytes zip = build_zip({item});
    EXPECT_EQ(extract_zip(zip.data(), zip.size()), -1) << label;
    EXPECT_FALSE(entry("KORVAN.EXE").present) << label;
  }
}

TEST_F(ZipExtraction, LaterTwinsOfAStoredFileAreNeverUnpacked) {
  constexpr size_t SONG = 256 * 1024;
  std::vector<ZipItem> items = {{"K/KORVAN.EXE", HELLO, 0}};
  for (int copy = 0; copy < 100; ++copy) {
    // Each twin is filled with its own number, so the stored bytes tell which one was taken: zeros
    // mean the first.
    items.push_back({"K/TUNE1.MDS", Bytes(SONG, static_cast<uint8_t>(copy)), 8});
  }
  Bytes zip = build_zip(items);
  uint64_t unpacked = 0;
  ASSERT_EQ(extract_zip(zip.data(), zip.size(), ZIP_TOTAL_LIMIT, &unpacked), 0);
  EXPECT_EQ(entry("TUNE1.MDS").data, Bytes(SONG, 0)) << "the first twin wins";
  // 30 bytes for the executable and 262144 for the song make 262174; a hundred twins would come to
  // 25 MiB.
  EXPECT_EQ(unpacked, HELLO.size() + SONG) << "only the first twin is unpacked";
}

TEST_F(ZipExtraction, ATwinAfterOneThatFailedIsStillTried) {
  ZipItem damaged{"K/TUNE1.MDS", text_bytes("damaged"), 8};
  // A twin is passed over only once its file is stored; a failed one leaves the place open, so the
  // good one still fills it.
  damaged.crc_xor = 1;
  Bytes zip = build_zip({{"K/KORVAN.EXE", HELLO, 0}, damaged, {"K/TUNE1.MDS", text_bytes("good"), 8}});
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  EXPECT_EQ(entry("TUNE1.MDS").data, text_bytes("good"));
}

TEST_F(ZipExtraction, ABombWithinTheEntryLimitIsRefusedAtTheTotalBudget) {
  // Ten distinct game files of 1 MiB each, every one well under the per-entry limit.
  constexpr uint64_t MIB = 1024 * 1024;
  std::vector<ZipItem> items = {{"K/KORVAN.EXE", HELLO, 0}};
  for (int i = 1; i <= 10; ++i) {
    items.push_back({"K/" + std::string(MANIFEST_NAMES[static_cast<size_t>(i)]), Bytes(MIB, 0x55), 8});
  }
  Bytes zip = build_zip(items);
  struct Case {
    uint64_t budget;
    int result;
    uint64_t unpacked;
  };
  // The 30 bytes of HELLO count too. Three songs fit into 4 MiB, the fourth would bring the sum to
  // 4 MiB and 30 bytes, and it is refused before it is unpacked. A sum equal to the budget passes.
  const Case cases[] = {
      {4 * MIB, -1, HELLO.size() + 3 * MIB},                  // the fourth song would pass the budget
      {HELLO.size() + 10 * MIB, 0, HELLO.size() + 10 * MIB},  // exactly enough
      {ZIP_TOTAL_LIMIT, 0, HELLO.size() + 10 * MIB},
  };
  for (const Case& c : cases) {
    release_copy_table();
    uint64_t unpacked = 0;
    EXPECT_EQ(extract_zip(zip.data(), zip.size(), c.budget, &unpacked), c.result) << c.budget;
    EXPECT_EQ(unpacked, c.unpacked) << c.budget;
  }
}

TEST_F(ZipExtraction, TheDefaultBudgetIs256MiBInAll) {
  // Entries that claim the full per-entry size but hold a few bytes: each fails at once,
  // yet each is charged, so the fifth passes the 256 MiB budget.
  std::vector<ZipItem> items = {{"K/KORVAN.EXE", {}, 0}};
  for (int i = 1; i <= 5; ++i) {
    ZipItem claim{"K/" + std::string(MANIFEST_NAMES[static_cast<size_t>(i)]), HELLO, 8};
    claim.forced_uncompressed = static_cast<int64_t>(ZIP_ENTRY_LIMIT);
    items.push_back(claim);
  }
  Bytes zip = build_zip(items);
  uint64_t unpacked = 0;
  EXPECT_EQ(extract_zip(zip.data(), zip.size(), ZIP_TOTAL_LIMIT, &unpacked), -1);
  // The count follows the recorded sizes, not the few bytes really produced. The fifth claim is
  // refused before it is charged.
  EXPECT_EQ(unpacked, 4 * ZIP_ENTRY_LIMIT);
}

TEST_F(ZipExtraction, InstallerLookalikesCountAgainstTheBudget) {
  std::vector<ZipItem> items;
  // These have the installer's exact size and an .exe name, so only unpacking can show that they
  // are not it, and each costs a full INSTALLER_SIZE.
  for (int i = 0; i < 4; ++i)
    items.push_back({"setup" + std::to_string(i) + ".exe", Bytes(INSTALLER_SIZE, 1), 8});
  items.push_back({"korvan19.exe", read_bytes(STANDIN_INSTALLER), 8});
  Bytes zip = build_zip(items);
  uint64_t unpacked = 0;
  EXPECT_EQ(extract_zip(zip.data(), zip.size(), 3 * INSTALLER_SIZE, &unpacked), -1);
  EXPECT_EQ(unpacked, 3 * INSTALLER_SIZE) << "the fourth is refused before it is unpacked";
  EXPECT_FALSE(entry("KORVAN.EXE").present);
  release_copy_table();
  // The four lookalikes and the genuine file fill this budget exactly. unpacked still holds the
  // first call's total, so the expected value also shows that the call starts its count anew.
  EXPECT_EQ(extract_zip(zip.data(), zip.size(), 5 * INSTALLER_SIZE, &unpacked), 0);
  EXPECT_EQ(unpacked, 5 * INSTALLER_SIZE);
  EXPECT_TRUE(entry("KORVAN.EXE").present);
}

TEST_F(ZipExtraction, TheStandInZipYieldsTheWholeGameFolder) {
  Bytes zip = read_bytes(STANDIN_ZIP);
  ASSERT_EQ(extract_zip(zip.data(), zip.size()), 0);
  // The loop covers the optional files too, which an earlier test deliberately leaves out.
  for (std::string_view name : MANIFEST_NAMES) {
    EXPECT_EQ(entry(name).data, read_bytes(STANDIN_GAME / std::string(name))) << name;
  }
}

}  // namespace
