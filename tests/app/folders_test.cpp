#include "app/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/executable.h"
#include "app/program.h"
#include "test_support.h"

namespace {

std::string read_stream(FILE* file) {
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

TEST(CommandLine, SwitchesAndFolder) {
  struct Case {
    std::vector<std::string> args;
    int windowed, english, game_esc, immediate;
    std::string folder;
  };
  const std::string long_folder(1500, 'x');
  const Case cases[] = {
      {{"korvan"}, 0, 0, 0, 0, ""},
      {{"korvan", "--pencere", "--hemen"}, 1, 0, 0, 1, ""},
      {{"korvan", "oyun", "--ingilizce", "ikinci", "--ozgun-esc"}, 0, 1, 1, 0, "oyun"},
      {{"korvan", "--bilinmeyen", "-x", "--game=/a", "klasor"}, 0, 0, 0, 0, "klasor"},
      {{"korvan", "--PENCERE", "--pencere=1"}, 0, 0, 0, 0, ""},
      {{"korvan", long_folder}, 0, 0, 0, 0, long_folder.substr(0, 1023)},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    StartOptions o = parse_command_line(static_cast<int>(argv.size()), argv.data());
    std::string label = c.args.size() > 1 ? c.args[1].substr(0, 20) : "none";
    EXPECT_EQ(o.windowed, c.windowed) << label;
    EXPECT_EQ(o.english, c.english) << label;
    EXPECT_EQ(o.game_esc, c.game_esc) << label;
    EXPECT_EQ(o.immediate, c.immediate) << label;
    EXPECT_EQ(std::string(o.folder), c.folder) << label;
  }
}

TEST(ProgramFolder, TextUpToTheLastSeparator) {
  struct Case {
    const char* argv0;
    bool found;
    const char* folder;
  };
  const Case cases[] = {
      {"/korvan", true, "/"},
      {"build/korvan", true, "build"},
      {"a/b\\c/korvan", true, "a/b\\c"},
      {"C:\\Oyun\\korvan", true, "C:\\Oyun"},
      {"korvan", false, ""},
      {"\\korvan", true, "/"},
  };
  for (const Case& c : cases) {
    char out[PATH_CAPACITY] = "";
    EXPECT_EQ(program_folder(c.argv0, out, sizeof out), c.found) << c.argv0;
    if (c.found) {
      EXPECT_STREQ(out, c.folder) << c.argv0;
    }
  }
}

TEST(AsciiCase, IgnoresCaseTheSameUnderEveryLocale) {
  // A Turkish locale must not change how "i" and "I" compare.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  EXPECT_TRUE(ascii_iequal("tally.dat", "TALLY.DAT"));
  EXPECT_TRUE(ascii_iequal("PIECES2.SBK", "pieces2.sbk"));
  EXPECT_TRUE(ascii_iequal("i", "I"));
  EXPECT_FALSE(ascii_iequal("tally.da", "tally.dat"));
  EXPECT_FALSE(ascii_iequal("\xc4\xb1", "I"));  // dotless i is not an ASCII letter
  std::setlocale(LC_ALL, saved.c_str());
}

struct FoldersFixture : ::testing::Test {
  TempDir root{"folders"};
  fs::path game = root.path / "game";
  fs::path translation = root.path / "tr";
  fs::path user = root.path / "user";

  void SetUp() override {
    fs::create_directories(game);
    fs::create_directories(translation);
    set_game_folder(game.c_str());
    set_translation_folder("");
    set_user_folder(user.c_str());
  }
  void TearDown() override {
    set_translation_folder("");
    release_user_folder();
    set_durable_hook(nullptr);
  }
  static std::string read_via(FILE* file) { return file ? read_stream(file) : std::string("<none>"); }
};

TEST_F(FoldersFixture, FindInFolderIgnoresCase) {
  write_file(game / "TALLY.DAT", "scores");
  char path[PATH_CAPACITY];
  ASSERT_EQ(find_in_folder(game.c_str(), "tally.dat", path, sizeof path), 1);
  EXPECT_EQ(std::string(path), (game / "TALLY.DAT").string());
  EXPECT_EQ(find_in_folder(game.c_str(), "tally.dab", path, sizeof path), 0);
  EXPECT_EQ(find_in_folder((root.path / "nowhere").c_str(), "x", path, sizeof path), 0);
}

TEST_F(FoldersFixture, GameFilesReadTranslationFirstAndWriteToTheGameFolder) {
  write_file(game / "TALLY.DAT", "game");
  write_file(game / "LOBBY.PCX", "game picture");
  EXPECT_EQ(read_via(open_game_file("tally.dat", "r")), "game");

  write_file(translation / "Tally.Dat", "translated");
  set_translation_folder(translation.c_str());
  EXPECT_EQ(read_via(open_game_file("tally.dat", "rb")), "translated");
  EXPECT_EQ(read_via(open_game_file("lobby.pcx", "rb")), "game picture");
  EXPECT_EQ(read_via(open_translation_file("lobby.pcx", "rb")), "<none>");
  EXPECT_EQ(open_game_file("missing.bds", "rb"), nullptr);

  // Writing never goes to the translation folder; a new name is created as given.
  FILE* out = open_game_file("tally.dat", "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("rewritten", out);
  std::fclose(out);
  EXPECT_EQ(read_file(game / "TALLY.DAT"), "rewritten");
  EXPECT_EQ(read_file(translation / "Tally.Dat"), "translated");
  out = open_game_file("NEW.BDS", "wb");
  ASSERT_NE(out, nullptr);
  std::fclose(out);
  EXPECT_TRUE(fs::exists(game / "NEW.BDS"));
}

TEST_F(FoldersFixture, UserFilesLiveInTheUserFolderAndFallBackForReading) {
  write_file(game / "TALLY.DAT", "default table");
  EXPECT_EQ(read_via(open_user_file("tally.dat", "rb")), "default table");

  FILE* out = open_user_file("devam.ini", "w");
  ASSERT_NE(out, nullptr);
  std::fputs("level=3\n", out);
  std::fclose(out);
  EXPECT_EQ(read_file(user / "devam.ini"), "level=3\n");
  EXPECT_FALSE(fs::exists(game / "devam.ini"));

  write_file(user / "TALLY.DAT", "player table");
  EXPECT_EQ(read_via(open_user_file("Tally.dat", "rb")), "player table");

  remove_user_file("DEVAM.INI");
  EXPECT_FALSE(fs::exists(user / "devam.ini"));
  EXPECT_TRUE(fs::exists(game / "TALLY.DAT"));
}

TEST_F(FoldersFixture, ReplacingAFileNeverLeavesItHalfWritten) {
  const std::string table(660, 'T');
  const auto* bytes = reinterpret_cast<const uint8_t*>(table.data());
  write_file(user / "Tally.Dat", "old");
  ASSERT_EQ(replace_user_file("TALLY.DAT", bytes, table.size()), 0);
  EXPECT_EQ(read_file(user / "Tally.Dat"), table);  // the existing spelling is kept
  EXPECT_FALSE(fs::exists(user / "Tally.Dat.yeni"));

  ASSERT_EQ(replace_game_file("NEW.BDS", bytes, 3), 0);
  EXPECT_EQ(read_file(game / "NEW.BDS"), "TTT");

  // A target that cannot be replaced stays as it was and no temporary file remains.
  fs::create_directories(user / "devam.ini");
  EXPECT_EQ(replace_user_file("devam.ini", bytes, table.size()), -2);
  EXPECT_TRUE(fs::is_directory(user / "devam.ini"));
  EXPECT_FALSE(fs::exists(user / "devam.ini.yeni"));
  EXPECT_EQ(replace_user_file("nowhere/x.ini", bytes, 1), -1);
}

TEST_F(FoldersFixture, LoadGameFileReadsWholeFiles) {
  std::string content(70000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  write_file(game / "BIG.BIN", content);
  write_file(game / "EMPTY.BIN", "");
  size_t size = 99;
  uint8_t* data = load_game_file("big.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, content.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), content);
  std::free(data);
  data = load_game_file("empty.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  std::free(data);
  size = 99;
  EXPECT_EQ(load_game_file("none.bin", &size), nullptr);
  EXPECT_EQ(size, 99u);
  // Neither the folder itself nor a folder inside it is a game file.
  fs::create_directories(game / "SUB.WAV");
  EXPECT_EQ(load_game_file("", &size), nullptr);
  EXPECT_EQ(load_game_file("sub.wav", &size), nullptr);
  char path[PATH_CAPACITY];
  EXPECT_EQ(find_in_folder(game.c_str(), "", path, sizeof path), 0);
}

// Game files larger than their kind allows are refused as unreadable by every opener,
// in any folder and any case of the name; one at the limit opens. The files are sparse:
// nothing of them is written or read.
TEST_F(FoldersFixture, GameFilesLargerThanTheirKindAllowsAreRefused) {
  struct Case {
    const char* name;
    uint64_t limit;
  };
  const uint64_t MIB = 1024 * 1024;
  const Case cases[] = {{"BACKDROP.PCX", 2 * MIB}, {"PIECES2.SBK", 80 * MIB}, {"SND01.WAV", 32 * MIB},
                        {"tune1.mds", 4 * MIB},    {"STANDARD.BDS", MIB},     {"TALLY.DAT", MIB},
                        {"METINLER.TXT", 4 * MIB}, {"devam.ini", 16 * MIB}};
  auto sized = [](const fs::path& path, uint64_t size) {
    write_file(path, "");
    fs::resize_file(path, size);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(game_file_limit(c.name), c.limit);
    for (const fs::path& folder : {game, translation, user}) {
      sized(folder / c.name, c.limit);
      FILE* at_limit = open_in_folder(folder.c_str(), c.name, "rb");
      EXPECT_NE(at_limit, nullptr) << folder;
      if (at_limit) std::fclose(at_limit);
      sized(folder / c.name, c.limit + 1);
      errno = 0;
      EXPECT_EQ(open_in_folder(folder.c_str(), c.name, "rb"), nullptr) << folder;
      EXPECT_EQ(errno, EFBIG) << folder;
    }
    set_translation_folder(translation.c_str());
    EXPECT_EQ(open_translation_file(c.name, "rb"), nullptr);
    EXPECT_EQ(open_game_file(c.name, "rb"), nullptr);
    EXPECT_EQ(open_user_file(c.name, "rb"), nullptr);
    set_translation_folder("");
    EXPECT_EQ(open_game_file(c.name, "rb"), nullptr);
    size_t size = 7;
    EXPECT_EQ(load_game_file(c.name, &size), nullptr);
    EXPECT_EQ(size, 7u);
    // Writing is not bounded here: the writer knows what it writes.
    FILE* writing = open_game_file(c.name, "ab");
    EXPECT_NE(writing, nullptr);
    if (writing) std::fclose(writing);
    for (const fs::path& folder : {game, translation, user}) fs::remove(folder / c.name);
  }
}

TEST_F(FoldersFixture, RememberedFolderIsTheFirstLineWithoutLineEnd) {
  struct Case {
    const char* content;
    bool found;
    const char* folder;
  };
  const Case cases[] = {
      {"/oyunlar/korvan\r\n/ikinci\n", true, "/oyunlar/korvan"},
      {"/oyunlar/korvan", true, "/oyunlar/korvan"},
      {"\n/ikinci\n", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    write_file(user / "oyun_yolu.txt", c.content);
    char out[PATH_CAPACITY] = "";
    EXPECT_EQ(remembered_game_folder(out, sizeof out), c.found) << c.content;
    if (c.found) {
      EXPECT_STREQ(out, c.folder);
    }
  }
  fs::remove(user / "oyun_yolu.txt");
  char out[PATH_CAPACITY];
  EXPECT_FALSE(remembered_game_folder(out, sizeof out));
}

// The search order, exercised without boxes.
struct SearchFixture : FoldersFixture {
  fs::path program_dir = root.path / "bin";
  fs::path work_dir = root.path / "work";
  fs::path remembered = root.path / "remembered";
  std::string argv0 = (program_dir / "korvan").string();
  fs::path saved_cwd = fs::current_path();

  void SetUp() override {
    FoldersFixture::SetUp();
    for (const fs::path& p : {program_dir, work_dir, remembered}) fs::create_directories(p);
    fs::current_path(work_dir);
    setenv("KRV_OTO", "1", 1);
  }
  void TearDown() override {
    fs::current_path(saved_cwd);
    unsetenv("KRV_OTO");
    FoldersFixture::TearDown();
  }
  static void put_exe(const fs::path& folder, size_t size) {
    write_file(folder / "KORVAN.EXE", std::string(size, 'M'));
  }
  std::string search(const char* folder_argument = nullptr) {
    StartOptions options;
    if (folder_argument) std::snprintf(options.folder, sizeof options.folder, "%s", folder_argument);
    char* argv[] = {argv0.data()};
    char out[PATH_CAPACITY] = "";
    testing::internal::CaptureStderr();
    int code = find_game_folder(options, 1, argv, out);
    last_stderr = testing::internal::GetCapturedStderr();
    return code == 0 ? std::string(out) : "exit " + std::to_string(code);
  }
  std::string last_stderr;
};

TEST_F(SearchFixture, TakesTheFirstQualifyingFolderInOrder) {
  write_file(user / "oyun_yolu.txt", remembered.string() + "\r\n");
  put_exe(remembered, 158208);
  EXPECT_EQ(search(), remembered.string());
  put_exe(work_dir, 104448);
  EXPECT_EQ(search(), ".");
  put_exe(program_dir, 158208);
  EXPECT_EQ(search(), program_dir.string());
  // A wrong size does not qualify in the search...
  put_exe(program_dir, 1000);
  EXPECT_EQ(search(), ".");
}

TEST_F(SearchFixture, FolderArgumentOnlyNeedsTheFile) {
  put_exe(program_dir, 1000);
  EXPECT_EQ(search(program_dir.c_str()), program_dir.string());
  EXPECT_EQ(search(remembered.c_str()), "exit 1");
  // The game's own line, then one in English.
  EXPECT_EQ(last_stderr, "Korvan: '" + remembered.string() + "' klasöründe KORVAN.EXE bulunamadı.\n" +
                             "Korvan: there is no KORVAN.EXE in the folder '" + remembered.string() + "'.\n");
}

TEST_F(SearchFixture, NothingFoundPrintsUsage) {
  write_file(user / "oyun_yolu.txt", "\n");
  EXPECT_EQ(search(), "exit 1");
  EXPECT_EQ(last_stderr.rfind("Korvan: KORVAN.EXE bulunamadı.\nKullanım: " + argv0 + " [oyun klasörü]", 0),
            0u)
      << last_stderr;
}

// A FIFO (or any non-regular file) under a game file's name would block the open
// itself: every opener refuses it at once, so these return rather than hang.
TEST_F(FoldersFixture, NamesThatAreNoRegularFileOpenNothingWithoutBlocking) {
  for (const fs::path& folder : {game, translation, user})
    ASSERT_EQ(mkfifo((folder / "SND26.WAV").c_str(), 0600), 0) << folder;
  ASSERT_EQ(mkfifo((game / "KORVAN.EXE").c_str(), 0600), 0);
  set_translation_folder(translation.c_str());

  EXPECT_EQ(open_game_file("snd26.wav", "rb"), nullptr);
  EXPECT_EQ(open_user_file("snd26.wav", "rb"), nullptr);
  EXPECT_EQ(open_translation_file("snd26.wav", "rb"), nullptr);
  EXPECT_EQ(open_in_folder(game.c_str(), "snd26.wav", "rb"), nullptr);
  EXPECT_EQ(open_game_file("snd26.wav", "wb"), nullptr) << "writing into a FIFO without a reader";
  EXPECT_EQ(open_regular_file((game / "SND26.WAV").c_str(), "r+b"), nullptr);
  size_t size = 7;
  EXPECT_EQ(load_game_file("snd26.wav", &size), nullptr);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(file_size((game / "KORVAN.EXE").c_str()), -1);
  EXPECT_LT(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  fs::create_directories(game / "SUB");
  EXPECT_EQ(open_regular_file((game / "SUB").c_str(), "rb"), nullptr) << "a folder is no file either";
  EXPECT_EQ(open_regular_file((game / "SUB").c_str(), "bogus"), nullptr);

  // A regular file beside them still opens in every mode, and the stream blocks as usual.
  write_file(game / "SND27.WAV", "RIFF");
  EXPECT_EQ(read_via(open_game_file("snd27.wav", "rb")), "RIFF");
  FILE* both = open_regular_file((game / "SND27.WAV").c_str(), "r+b");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(std::fputs("WAVE", both), 1);
  std::fclose(both);
  FILE* append = open_regular_file((game / "SND27.WAV").c_str(), "ab");
  ASSERT_NE(append, nullptr);
  std::fputs("!", append);
  std::fclose(append);
  EXPECT_EQ(read_file(game / "SND27.WAV"), "WAVE!");
}

// Faults at every step of a replacement: the old file stays byte for byte, no
// temporary file is left, and the caller hears of it with the system's reason.
TEST_F(FoldersFixture, AReplacementThatFailsAtAnyStepLeavesTheOldFileAndSaysWhy) {
  struct Case {
    const char* label;
    int step;
    int error;
    int result;
  };
  const Case cases[] = {
      {"temporary file refused", REPLACE_STEP_CREATE, EACCES, REPLACE_CANNOT_CREATE},
      {"disk full half-way", REPLACE_STEP_WRITE, ENOSPC, REPLACE_FAILED},
      {"write error half-way", REPLACE_STEP_WRITE, EIO, REPLACE_FAILED},
      {"flush to disk failed", REPLACE_STEP_FSYNC, EIO, REPLACE_FAILED},
      {"close failed (quota)", REPLACE_STEP_CLOSE, EDQUOT, REPLACE_FAILED},
      {"rename failed", REPLACE_STEP_RENAME, EXDEV, REPLACE_FAILED},
  };
  std::string old(660, '\0');
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7);
  const std::string fresh(900, 'N');
  const auto* bytes = reinterpret_cast<const uint8_t*>(fresh.data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(user / "tally.dat", old);
    set_replace_fault(c.step, c.error);
    errno = 0;
    const int result = replace_user_file("tally.dat", bytes, fresh.size());
    const int reason = errno;
    set_replace_fault(REPLACE_STEP_NONE, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(reason, c.error);
    EXPECT_EQ(read_file(user / "tally.dat"), old);
    EXPECT_FALSE(fs::exists(user / "tally.dat.yeni"));
  }
  // The streaming form, given up part-way, leaves the old file too.
  ReplacingFile file;
  ASSERT_EQ(replace_begin(file, (user / "tally.dat").c_str()), REPLACE_OK);
  ASSERT_TRUE(replace_write(file, bytes, 10));
  replace_abandon(file);
  EXPECT_EQ(read_file(user / "tally.dat"), old);
  EXPECT_FALSE(fs::exists(user / "tally.dat.yeni"));
  // Once a write has failed nothing more is written or committed.
  ASSERT_EQ(replace_begin(file, (user / "tally.dat").c_str()), REPLACE_OK);
  set_replace_fault(REPLACE_STEP_WRITE, ENOSPC);
  EXPECT_FALSE(replace_write(file, bytes, 100));
  set_replace_fault(REPLACE_STEP_NONE, 0);
  EXPECT_FALSE(replace_write(file, bytes, 100));
  EXPECT_EQ(replace_commit(file), REPLACE_FAILED);
  EXPECT_EQ(file.error, ENOSPC);
  EXPECT_EQ(read_file(user / "tally.dat"), old);
  EXPECT_FALSE(fs::exists(user / "tally.dat.yeni"));
}

// Several files committed as one set: each is whole with its new bytes, or (a fault at
// any step) each keeps its old bytes and says why; a file that had failed before the
// commit stays out of it; the folders are flushed after the renames, and a failed flush
// fails the files it holds.
TEST_F(FoldersFixture, ASetOfReplacementsIsCommittedWholeOrNotAtAll) {
  const fs::path other = root.path / "other";
  fs::create_directories(other);
  const fs::path targets[] = {user / "a.dat", user / "b.dat", other / "c.dat"};
  const std::string fresh[] = {std::string(5000, 'A'), "b", std::string(70000, 'C')};
  const auto start_set = [&](ReplacingFile(&set)[3]) {
    for (int i = 0; i < 3; ++i) {
      write_file(targets[i], "old" + std::to_string(i));
      ASSERT_EQ(replace_begin(set[i], targets[i].c_str()), REPLACE_OK);
      ASSERT_TRUE(replace_write(set[i], fresh[i].data(), fresh[i].size()));
    }
  };
  const auto no_temporary_files = [&] {
    for (const fs::path& folder : {user, other})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".yeni"), std::string::npos) << entry.path();
  };
  {
    ReplacingFile set[3];
    start_set(set);
    int results[3] = {-9, -9, -9};
    replace_commit_all(set, 3, results);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(results[i], REPLACE_OK) << i;
      EXPECT_EQ(read_file(targets[i]), fresh[i]) << i;
    }
    no_temporary_files();
  }
  struct Case {
    const char* label;
    int step;
    int error;
  };
  const Case cases[] = {
      {"flush to disk failed", REPLACE_STEP_FSYNC, EIO},
      {"close failed (quota)", REPLACE_STEP_CLOSE, EDQUOT},
      {"rename failed", REPLACE_STEP_RENAME, EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReplacingFile set[3];
    start_set(set);
    int results[3] = {};
    set_replace_fault(c.step, c.error);
    replace_commit_all(set, 3, results);
    set_replace_fault(REPLACE_STEP_NONE, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(results[i], REPLACE_FAILED) << i;
      EXPECT_EQ(set[i].error, c.error) << i;
      EXPECT_EQ(read_file(targets[i]), "old" + std::to_string(i)) << i;
    }
    no_temporary_files();
  }
  {
    // One file's write failed before the commit: it stays old, the others are made.
    ReplacingFile set[3];
    start_set(set);
    set_replace_fault(REPLACE_STEP_WRITE, ENOSPC);
    EXPECT_FALSE(replace_write(set[1], "more", 4));
    set_replace_fault(REPLACE_STEP_NONE, 0);
    int results[3] = {};
    replace_commit_all(set, 3, results);
    EXPECT_EQ(results[0], REPLACE_OK);
    EXPECT_EQ(results[1], REPLACE_FAILED);
    EXPECT_EQ(set[1].error, ENOSPC);
    EXPECT_EQ(results[2], REPLACE_OK);
    EXPECT_EQ(read_file(targets[0]), fresh[0]);
    EXPECT_EQ(read_file(targets[1]), "old1");
    EXPECT_EQ(read_file(targets[2]), fresh[2]);
    no_temporary_files();
  }
  {
    // The folders' flush failed: the new bytes are in place but not known to be on the
    // disk, and every file is told.
    ReplacingFile set[3];
    start_set(set);
    int results[3] = {};
    set_replace_fault(REPLACE_STEP_FOLDER_SYNC, EIO);
    replace_commit_all(set, 3, results);
    set_replace_fault(REPLACE_STEP_NONE, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(results[i], REPLACE_FAILED) << i;
      EXPECT_EQ(set[i].error, EIO) << i;
      EXPECT_EQ(read_file(targets[i]), fresh[i]) << i;
    }
  }
  ReplacingFile none[1];
  replace_commit_all(none, 0, nullptr);  // an empty set is no error
}

namespace {
std::vector<std::string> durable_calls;
int durable_answer = 0;
int record_durable(const char* path) {
  durable_calls.emplace_back(path);
  return durable_answer;
}
}  // namespace

// Where the file system is not the durable store, the store is asked after every
// replacement or removal, and a refusal fails the save instead of reporting it made.
TEST_F(FoldersFixture, TheDurableStoreIsAskedBeforeASaveCountsAsMade) {
  durable_calls.clear();
  durable_answer = 0;
  set_durable_hook(record_durable);
  const auto* bytes = reinterpret_cast<const uint8_t*>("new");
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 3), REPLACE_OK);
  ASSERT_EQ(durable_calls.size(), 1u);
  EXPECT_EQ(fs::path(durable_calls[0]), user / "tally.dat");

  durable_answer = ENOSPC;
  errno = 0;
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 2), REPLACE_FAILED);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(durable_calls.size(), 2u);

  // A failed replacement never reaches the store.
  set_replace_fault(REPLACE_STEP_RENAME, EXDEV);
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 1), REPLACE_FAILED);
  set_replace_fault(REPLACE_STEP_NONE, 0);
  EXPECT_EQ(durable_calls.size(), 2u);

  durable_answer = 0;
  remove_user_file("tally.dat");
  EXPECT_FALSE(fs::exists(user / "tally.dat"));
  ASSERT_EQ(durable_calls.size(), 3u);
  EXPECT_EQ(fs::path(durable_calls[2]), user / "tally.dat");
  remove_user_file("tally.dat");  // nothing left to remove: nothing to tell
  EXPECT_EQ(durable_calls.size(), 3u);
  set_durable_hook(nullptr);
}

TEST_F(FoldersFixture, AReplacementSurvivesShortWritesAndReportsAnUnflushedFolder) {
  write_file(user / "tally.dat", "old");
  const std::string fresh(300, 'S');
  const auto* bytes = reinterpret_cast<const uint8_t*>(fresh.data());
  // The system may store fewer bytes than asked without any error: the rest follows.
  set_replace_fault(REPLACE_STEP_SHORT_WRITES, 0);
  EXPECT_EQ(replace_user_file("tally.dat", bytes, fresh.size()), REPLACE_OK);
  set_replace_fault(REPLACE_STEP_NONE, 0);
  EXPECT_EQ(read_file(user / "tally.dat"), fresh);

  // After the rename only the folder's flush is left: the new bytes are in place, but
  // the save is not known to be on the disk, and the caller is told.
  set_replace_fault(REPLACE_STEP_FOLDER_SYNC, EIO);
  errno = 0;
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 5), REPLACE_FAILED);
  EXPECT_EQ(errno, EIO);
  set_replace_fault(REPLACE_STEP_NONE, 0);
  EXPECT_EQ(read_file(user / "tally.dat"), "SSSSS");

  // Something in the temporary file's place, a link or a FIFO, is never written through.
  fs::create_symlink(root.path / "elsewhere", user / "tally.dat.yeni");
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 5), REPLACE_CANNOT_CREATE);
  EXPECT_FALSE(fs::exists(root.path / "elsewhere"));
  fs::remove(user / "tally.dat.yeni");
  ASSERT_EQ(mkfifo((user / "tally.dat.yeni").c_str(), 0600), 0);
  EXPECT_EQ(replace_user_file("tally.dat", bytes, 5), REPLACE_CANNOT_CREATE);
  EXPECT_EQ(read_file(user / "tally.dat"), "SSSSS");
  const std::string long_name(PATH_CAPACITY, 'x');
  EXPECT_EQ(replace_file(long_name.c_str(), bytes, 1), REPLACE_CANNOT_CREATE);
  EXPECT_EQ(replace_file("", bytes, 1), REPLACE_CANNOT_CREATE);
}

// Two copies of the program saving one file at the same moment: each save is made and
// reported made, and the file is always one whole version, never the short one over the
// long one's tail. No temporary file is left.
TEST_F(FoldersFixture, TwoWritersOfOneFileEachLeaveAWholeFile) {
  const std::string long_text(64 * 1024, 'L');
  const std::string short_text(100, 's');
  const std::string path = (user / "tally.dat").string();
  for (int round = 0; round < 60; ++round) {
    std::atomic<int> ready{0};
    int results[2] = {-9, -9};
    auto writer = [&](int which) {
      const std::string& text = which == 0 ? long_text : short_text;
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      results[which] = replace_file(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
    ASSERT_EQ(results[0], REPLACE_OK) << "round " << round;
    ASSERT_EQ(results[1], REPLACE_OK) << "round " << round;
    const std::string now = read_file(path);
    ASSERT_TRUE(now == long_text || now == short_text) << "round " << round << ": torn, " << now.size();
  }
  for (const auto& entry : fs::directory_iterator(user))
    EXPECT_EQ(entry.path().filename(), "tally.dat") << "left behind";
}

// A killed writer's temporary file goes with the next save of the same file; one a live
// writer holds (locked) stays, and that save is still made under a name of its own.
TEST_F(FoldersFixture, TemporaryFilesOfKilledWritersAreRemovedByTheNextSave) {
  const std::string fresh = "fresh";
  const auto* bytes = reinterpret_cast<const uint8_t*>(fresh.data());
  write_file(user / "tally.dat.yeni", "killed while writing");
  write_file(user / "tally.dat.yeni.x1y2z3", "killed while writing");
  write_file(user / "tally.dat.yeni.live01", "still being written");
  write_file(user / "tally.dat.yenilik", "not a temporary file");
  write_file(user / "other.dat.yeni", "another file's");
  const int live = ::open((user / "tally.dat.yeni.live01").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ASSERT_EQ(replace_user_file("tally.dat", bytes, fresh.size()), REPLACE_OK);
  EXPECT_EQ(read_file(user / "tally.dat"), fresh);
  EXPECT_FALSE(fs::exists(user / "tally.dat.yeni"));
  EXPECT_FALSE(fs::exists(user / "tally.dat.yeni.x1y2z3"));
  EXPECT_EQ(read_file(user / "tally.dat.yeni.live01"), "still being written");
  EXPECT_TRUE(fs::exists(user / "tally.dat.yenilik"));
  EXPECT_TRUE(fs::exists(user / "other.dat.yeni"));

  // The plain temporary name held by a live writer: this save takes another name.
  write_file(user / "tally.dat.yeni", "still being written");
  const int plain = ::open((user / "tally.dat.yeni").c_str(), O_RDONLY);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(::flock(plain, LOCK_EX), 0);
  ASSERT_EQ(replace_user_file("tally.dat", bytes, 3), REPLACE_OK);
  EXPECT_EQ(read_file(user / "tally.dat"), "fre");
  EXPECT_EQ(read_file(user / "tally.dat.yeni"), "still being written");
  ::close(plain);
  ::close(live);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(user)) entries += entry.path().filename() != "";
  EXPECT_EQ(entries, 5) << "tally.dat, the two held files, tally.dat.yenilik and other.dat.yeni";
}

TEST_F(FoldersFixture, TheRememberedFolderIsReplacedWholeOrReportedAndKept) {
  EXPECT_EQ(remember_game_folder("/oyunlar/korvan"), 1);
  EXPECT_EQ(read_file(user / "oyun_yolu.txt"), "/oyunlar/korvan\n");
  fs::create_directories(user / "oyun_yolu.txt.yeni");  // in the temporary file's way
  testing::internal::CaptureStderr();
  EXPECT_EQ(remember_game_folder("/baska"), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("Korvan: oyun klasörü hatırlanamadı (oyun_yolu.txt yazılamadı: ", 0), 0u) << said;
  EXPECT_EQ(read_file(user / "oyun_yolu.txt"), "/oyunlar/korvan\n");
}

}  // namespace
