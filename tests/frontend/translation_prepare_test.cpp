// Preparing the translation folder: from the stand-in's plain files into the per-user
// "tr" folder, byte-equal to the ready Turkish files; reuse, refusal and repair.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/folders.h"
#include "frontend/patch_recipe.h"
#include "frontend/patch_table.h"
#include "frontend/translation.h"
#include "tests/app/test_support.h"
#include "tests/frontend/translation_test_support.h"

namespace {

using namespace trt;

const char* const PATCHED[] = {"GLOSSY.SBK",  "CARVED2.SBK",  "HALLFAME.PCX", "LOBBY.PCX",
                               "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK"};

const std::string MESSAGE_END = " kurulamadı (oyun dosyası tanınmadı)\n";
std::string message_for(const char* name) {
  return std::string("Korvan: Türkçe katman: ") + name + MESSAGE_END;
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class Prepare : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.path.empty());
    source = root.path / "kaynak";
    game = root.path / "oyun";
    user = root.path / "kullanici";
    fs::create_directories(source);
    fs::copy(fs::path(KRV_STANDIN_DIR) / "game", game);
    fs::copy_file(fs::path(KRV_BUILD_DIR) / "tr" / "METINLER.TXT", source / "METINLER.TXT");
    set_user_folder(user.c_str());
    out = user / "tr";
  }
  void TearDown() override { release_user_folder(); }

  // Runs the built-in preparation, keeping what it wrote to standard error.
  const char* prepare(const fs::path& from) {
    testing::internal::CaptureStderr();
    const char* result = translation_prepare(from.c_str(), game.c_str());
    messages = testing::internal::GetCapturedStderr();
    return result;
  }
  static std::string ready(const char* name) {
    return read_file(fs::path(KRV_STANDIN_DIR) / "tr-ready" / name);
  }

  TempDir root{"prepare"};
  fs::path source, game, user, out;
  std::string messages;
};

TEST_F(Prepare, BuildsTheUserFolderFromThePlainFiles) {
  const char* result = prepare(source);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(fs::path(result), out);
  EXPECT_EQ(messages, "");
  for (const char* name : PATCHED) {
    ASSERT_TRUE(fs::exists(out / name)) << name;
    EXPECT_TRUE(read_file(out / name) == ready(name)) << name;
  }
  EXPECT_EQ(read_file(out / "METINLER.TXT"), read_file(source / "METINLER.TXT"));
  // Nothing else: no temporary files are left behind.
  int count = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 8);
  // The prepared folder serves the game's reads of those files and the texts.
  set_translation_folder(result);
  EXPECT_EQ(translation_load(), 1);
  set_translation_folder(nullptr);
  translation_load();
}

TEST_F(Prepare, SecondRunRewritesOnlyTheTextFile) {
  ASSERT_NE(prepare(source), nullptr);
  ino_t before[7];
  for (int i = 0; i < 7; ++i) before[i] = inode_of(out / PATCHED[i]);
  const ino_t text_before = inode_of(out / "METINLER.TXT");
  write_file(source / "METINLER.TXT", "a=yeni\n");
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(messages, "");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(inode_of(out / PATCHED[i]), before[i]) << PATCHED[i];
  EXPECT_NE(inode_of(out / "METINLER.TXT"), text_before);
  EXPECT_EQ(read_file(out / "METINLER.TXT"), "a=yeni\n");
}

// An unchanged text file is not written again; one that differs only past the first
// bytes, or only in length, is.
TEST_F(Prepare, AnUnchangedTextFileIsNotRewritten) {
  const std::string long_text(40000, 'x');
  struct Case {
    const char* what;
    std::string before, after;
    bool rewritten;
  } cases[] = {
      {"the same", "a=bir\n", "a=bir\n", false},
      {"the same, longer than one read", long_text, long_text, false},
      {"a change far in", long_text, long_text.substr(0, 39999) + "y", true},
      {"one byte more", "a=bir\n", "a=bir\n\n", true},
      {"one byte less", "a=bir\n", "a=bir", true},
  };
  for (const Case& c : cases) {
    write_file(source / "METINLER.TXT", c.before);
    ASSERT_NE(prepare(source), nullptr) << c.what;
    const ino_t before = inode_of(out / "METINLER.TXT");
    write_file(source / "METINLER.TXT", c.after);
    ASSERT_NE(prepare(source), nullptr) << c.what;
    EXPECT_EQ(inode_of(out / "METINLER.TXT") != before, c.rewritten) << c.what;
    EXPECT_EQ(read_file(out / "METINLER.TXT"), c.after) << c.what;
  }
}

TEST_F(Prepare, ReadyMadeSourceIsUsedAsItIs) {
  for (const char* name : PATCHED)
    fs::copy_file(fs::path(KRV_STANDIN_DIR) / "tr-ready" / name, source / name);
  // Names are matched without regard to case.
  fs::rename(source / "LOBBY.PCX", source / "lobby.pcx");
  const std::string from = source.string();
  testing::internal::CaptureStderr();
  const char* result = translation_prepare(from.c_str(), game.c_str());
  messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, from.c_str());
  EXPECT_EQ(messages, "");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Prepare, ReadyMadeCheckNeedsAllSeven) {
  struct Case {
    const char* what;
    const char* name;
    std::string contents;  // written over the ready file (unless it is removed)
  } cases[] = {
      {"one missing", "LETTERS.SBK", ""},
      {"one empty", "GLOSSY.SBK", std::string()},
      {"one with the plain contents", "MINILET.SBK", read_file(game / "MINILET.SBK")},
  };
  for (const Case& c : cases) {
    for (const char* name : PATCHED)
      fs::copy_file(fs::path(KRV_STANDIN_DIR) / "tr-ready" / name, source / name,
                    fs::copy_options::overwrite_existing);
    if (std::string(c.what) == "one missing") {
      fs::remove(source / c.name);
    } else {
      write_file(source / c.name, c.contents);
    }
    const char* result = prepare(source);
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(fs::path(result), out) << c.what;
    for (const char* name : PATCHED)
      EXPECT_TRUE(read_file(out / name) == ready(name)) << c.what << " " << name;
  }
}

TEST_F(Prepare, WrongPlainFileIsNamedAndTheOthersAreBuilt) {
  std::string glossy = read_file(game / "GLOSSY.SBK");
  glossy[glossy.size() / 2] = static_cast<char>(glossy[glossy.size() / 2] ^ 0x55);
  write_file(game / "GLOSSY.SBK", glossy);
  const char* result = prepare(source);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(messages, message_for("GLOSSY.SBK"));
  EXPECT_FALSE(fs::exists(out / "GLOSSY.SBK"));
  for (const char* name : PATCHED) {
    if (std::string(name) == "GLOSSY.SBK") continue;
    EXPECT_TRUE(read_file(out / name) == ready(name)) << name;
  }
}

TEST_F(Prepare, MissingShortLongOrLowerCasePlainFiles) {
  fs::remove(game / "CARVED2.SBK");
  std::string lobby = read_file(game / "LOBBY.PCX");
  write_file(game / "LOBBY.PCX", lobby.substr(0, lobby.size() - 1));
  std::string minilet = read_file(game / "MINILET.SBK");
  write_file(game / "MINILET.SBK", minilet + "x");
  fs::rename(game / "LETTERS.SBK", game / "letters.sbk");
  write_file(game / "HALLFAME.PCX", "");
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(messages, message_for("CARVED2.SBK") + message_for("HALLFAME.PCX") + message_for("LOBBY.PCX") +
                          message_for("MINILET.SBK"));
  EXPECT_TRUE(read_file(out / "LETTERS.SBK") == ready("LETTERS.SBK"));
  EXPECT_TRUE(read_file(out / "GLOSSY.SBK") == ready("GLOSSY.SBK"));
  EXPECT_TRUE(read_file(out / "PLAINLET.SBK") == ready("PLAINLET.SBK"));
  for (const char* name : {"CARVED2.SBK", "HALLFAME.PCX", "LOBBY.PCX", "MINILET.SBK"})
    EXPECT_FALSE(fs::exists(out / name)) << name;
}

TEST_F(Prepare, DamagedOrStaleOutputFiles) {
  ASSERT_NE(prepare(source), nullptr);
  // A damaged Turkish file is rebuilt from the plain one.
  write_file(out / "PLAINLET.SBK", "kaputt");
  // A wrong file under another spelling is replaced, not left to shadow the new one.
  fs::remove(out / "MINILET.SBK");
  write_file(out / "minilet.sbk", "eski");
  // A wrong file whose plain file is no longer recognised is removed, so that the game
  // reads its own version instead.
  write_file(out / "LOBBY.PCX", "eski");
  write_file(game / "LOBBY.PCX", "not the plain file");
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(messages, message_for("LOBBY.PCX"));
  EXPECT_TRUE(read_file(out / "PLAINLET.SBK") == ready("PLAINLET.SBK"));
  EXPECT_TRUE(read_file(out / "MINILET.SBK") == ready("MINILET.SBK"));
  EXPECT_FALSE(fs::exists(out / "minilet.sbk"));
  EXPECT_FALSE(fs::exists(out / "LOBBY.PCX"));
}

TEST_F(Prepare, RefusesWithoutAUsableTextFile) {
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no text file
  } cases[] = {{"missing", nullptr}, {"empty", ""}};
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove(source / "METINLER.TXT", ignored);
    if (c.contents) write_file(source / "METINLER.TXT", c.contents);
    EXPECT_EQ(prepare(source), nullptr) << c.what;
    EXPECT_FALSE(fs::exists(out / "METINLER.TXT")) << c.what;
    EXPECT_FALSE(fs::exists(out / "METINLER.TXT.yeni")) << c.what;
  }
  EXPECT_EQ(translation_prepare(nullptr, game.c_str()), nullptr);
  EXPECT_EQ(translation_prepare("", game.c_str()), nullptr);
}

TEST_F(Prepare, TextFileFoundWithoutRegardToCase) {
  fs::rename(source / "METINLER.TXT", source / "metinler.txt");
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(read_file(out / "METINLER.TXT"), read_file(source / "metinler.txt"));
}

TEST_F(Prepare, RefusesWhenTheOutputFolderCannotBeWritten) {
  // "tr" is taken by a plain file, so the folder cannot be made and nothing written.
  fs::create_directories(user);
  write_file(out, "kein Ordner");
  EXPECT_EQ(prepare(source), nullptr);
  EXPECT_EQ(read_file(out), "kein Ordner");
}

// A file that was rebuilt but could not be stored is reported as what happened, not
// as a game file that was not recognised; the other files are still built.
TEST_F(Prepare, WriteFailuresNameTheirCause) {
  fs::create_directories(out / "GLOSSY.SBK.yeni");  // in the temporary file's way
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(messages,
            std::string("Korvan: Türkçe katman: GLOSSY.SBK yazılamadı (") + std::strerror(EISDIR) + ")\n");
  EXPECT_FALSE(fs::exists(out / "GLOSSY.SBK"));
  for (const char* name : PATCHED) {
    if (std::string(name) != "GLOSSY.SBK") {
      EXPECT_EQ(read_file(out / name), ready(name)) << name;
    }
  }
  fs::remove(out / "GLOSSY.SBK.yeni");

  // A disk that fills up while the text file is copied: no translation, and it says why.
  const std::string text_before = read_file(out / "METINLER.TXT");
  write_file(source / "METINLER.TXT", text_before + "# bir satır daha\n");
  set_replace_fault(REPLACE_STEP_WRITE, ENOSPC);
  const char* result = prepare(source);
  set_replace_fault(REPLACE_STEP_NONE, 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(messages,
            std::string("Korvan: Türkçe katman: METINLER.TXT yazılamadı (") + std::strerror(ENOSPC) + ")\n");
  EXPECT_EQ(read_file(out / "METINLER.TXT"), text_before) << "the earlier copy is kept whole";
  EXPECT_FALSE(fs::exists(out / "METINLER.TXT.yeni"));
}

// The rebuilt files are committed together: a failure at any step of that commit names
// every file it kept out, leaves none of them torn or half-named, and removes an earlier
// wrong copy (the game then reads its own); the next start builds them.
TEST_F(Prepare, AFailedCommitOfTheRebuiltFilesLeavesNoneTorn) {
  ASSERT_NE(prepare(source), nullptr);  // the text file is in place and is not rewritten
  struct Case {
    const char* label;
    int step;
    int error;
  };
  const Case cases[] = {
      {"flush to disk failed", REPLACE_STEP_FSYNC, EIO},
      {"rename failed", REPLACE_STEP_RENAME, EXDEV},
      {"folder flush failed", REPLACE_STEP_FOLDER_SYNC, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* name : PATCHED) fs::remove(out / name);
    write_file(out / "LOBBY.PCX", "an older copy");  // not the Turkish file: rebuilt
    set_replace_fault(c.step, c.error);
    const char* result = prepare(source);
    set_replace_fault(REPLACE_STEP_NONE, 0);
    EXPECT_EQ(result, out.string());
    std::string want;
    for (const char* name : PATCHED)
      want +=
          std::string("Korvan: Türkçe katman: ") + name + " yazılamadı (" + std::strerror(c.error) + ")\n";
    EXPECT_EQ(messages, want);
    // Only the text file is left: what the game would read of the others is its own.
    for (const auto& entry : fs::directory_iterator(out))
      EXPECT_EQ(entry.path().filename(), "METINLER.TXT") << entry.path();
  }
  ASSERT_NE(prepare(source), nullptr);
  EXPECT_EQ(messages, "");
  for (const char* name : PATCHED) EXPECT_EQ(read_file(out / name), ready(name)) << name;
}

TEST_F(Prepare, RefusesAnOutputPathThatWouldBeCut) {
  release_user_folder();
  const std::string long_folder = root.path.string() + "/" + std::string(1100, 'u');
  set_user_folder(long_folder.c_str());
  EXPECT_EQ(prepare(source), nullptr);
}

// A table of one made-up file: recipes are tried in order and the first that fits wins.
TEST_F(Prepare, RecipesAreTriedInOrder) {
  const Bytes plain_a = to_bytes("plain release A");
  const Bytes plain_b = to_bytes("plain release B!");
  const Bytes turkish = to_bytes("Turkish release");
  Bytes from_a;
  op_literal(from_a, to_bytes("Turkish"));
  op_copy(from_a, 5, 8);
  op_end(from_a);
  Bytes from_b;
  op_literal(from_b, turkish);
  op_end(from_b);
  Bytes broken;  // for input B, but does not reach the end opcode
  op_literal(broken, to_bytes("Turkish"));
  Bytes table;
  put_entry(table, "FONT.SBK", turkish, {{plain_a, from_a}, {plain_b, broken}, {plain_b, from_b}});
  struct Case {
    const char* what;
    Bytes plain;
    bool built;
  } cases[] = {
      {"first recipe", plain_a, true},
      {"third after a broken second", plain_b, true},
      {"no recipe", to_bytes("plain release C"), false},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove(out / "FONT.SBK", ignored);
    write_file(game / "font.sbk", c.plain);
    testing::internal::CaptureStderr();
    const char* result = prepare_translation_folder(table.data(), table.size(), source.c_str(), game.c_str());
    messages = testing::internal::GetCapturedStderr();
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(fs::exists(out / "FONT.SBK"), c.built) << c.what;
    if (c.built) {
      EXPECT_TRUE(to_bytes(read_file(out / "FONT.SBK")) == turkish) << c.what;
      EXPECT_EQ(messages, "") << c.what;
    } else {
      EXPECT_EQ(messages, message_for("FONT.SBK")) << c.what;
    }
  }
  // A broken built-in table refuses rather than guessing.
  Bytes cut(table.begin(), table.end() - 1);
  EXPECT_EQ(prepare_translation_folder(cut.data(), cut.size(), source.c_str(), game.c_str()), nullptr);
}

}  // namespace
