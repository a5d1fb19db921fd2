// The recording's header with the game files' digests made beforehand (as a start makes
// them on a worker while the display starts) is the header made on the spot, field by
// field; and the digests are the files' own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/session.h"
#include "tests/app/test_support.h"

namespace {

std::string short_digest(const std::string& bytes) {
  char hex[65];
  sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return std::string(hex, 16);
}

// The game folder and the per-user folder set for one test, and put back after it.
class SessionHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_game = game_folder() ? game_folder() : "";
    set_user_folder((user.path / "kayit").string().c_str());
  }
  void TearDown() override {
    set_game_folder(saved_game.c_str());
    release_user_folder();
  }
  TempDir user{"session-header-user"};
  std::string saved_game;
};

TEST_F(SessionHeader, DigestsMadeBeforehandGiveTheSameHeader) {
  TempDir folders("session-header-game");
  const std::string standin = std::string(KRV_STANDIN_DIR) + "/game";
  write_file(folders.path / "junk" / "KORVAN.EXE", std::string("not a program"));
  write_file(folders.path / "junk" / "LEVELS.DAT", std::string("\x01\x02\x03", 3));
  write_file(folders.path / "none" / "NOTES.TXT", std::string("notes"));
  write_file(folders.path / "none" / "SND01.WAV", std::string());
  write_file(user.path / "kayit" / "ayarlar.ini", std::string("ayarlari\ncrt=1\n"));
  struct Case {
    std::string folder;
    const char* release;  // nullptr: no release field
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {standin, "stand-in", {"KORVAN.EXE", "PIECES2.SBK", "SND01.WAV"}},
      {(folders.path / "junk").string(), "unknown", {"KORVAN.EXE", "LEVELS.DAT"}},
      {(folders.path / "none").string(), nullptr, {"NOTES.TXT", "SND01.WAV"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    set_game_folder(c.folder.c_str());
    const GameFileDigests digests = game_file_digests();
    SessionFacts inline_facts;
    inline_facts.switches = "--pencere";
    inline_facts.language = "tr";
    SessionFacts early_facts = inline_facts;
    early_facts.game_files = &digests;
    const session_file::Header on_the_spot = session_header(inline_facts);
    const session_file::Header made_early = session_header(early_facts);
    EXPECT_EQ(made_early.fields, on_the_spot.fields);

    const std::string* release = made_early.find("release");
    if (c.release == nullptr) {
      EXPECT_EQ(release, nullptr);
    } else if (std::string(c.release) == "stand-in") {
      ASSERT_NE(release, nullptr);
      EXPECT_NE(*release, "unknown");
    } else {
      ASSERT_NE(release, nullptr);
      EXPECT_EQ(*release, c.release);
    }
    for (const std::string& name : c.names) {
      const std::string* value = made_early.find("game:" + name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(*value, short_digest(read_file(fs::path(c.folder) / name))) << name;
    }
    ASSERT_NE(made_early.find("user:ayarlar.ini"), nullptr);
    EXPECT_EQ(*made_early.find("user:ayarlar.ini"), "ayarlari\ncrt=1\n");
  }
}

// What the start made is what the header says: the folder is not read again.
TEST_F(SessionHeader, TakesTheDigestsItIsGiven) {
  set_game_folder((std::string(KRV_STANDIN_DIR) + "/game").c_str());
  GameFileDigests given;
  given.has_release = true;
  given.release = "given";
  given.files = {{"game:A.DAT", "0123456789abcdef"}, {"game:B.DAT", "fedcba9876543210"}};
  SessionFacts facts;
  facts.game_files = &given;
  const session_file::Header header = session_header(facts);
  ASSERT_NE(header.find("release"), nullptr);
  EXPECT_EQ(*header.find("release"), "given");
  ASSERT_NE(header.find("game:B.DAT"), nullptr);
  EXPECT_EQ(*header.find("game:B.DAT"), "fedcba9876543210");
  EXPECT_EQ(header.find("game:KORVAN.EXE"), nullptr);
}

}  // namespace
