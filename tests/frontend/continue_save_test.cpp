// "devam.ini": the written form, the reader's validation, and the start-of-game hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/folders.h"

#include "frontend/continue_save.h"
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "game/game_frame.h"
#include "game/play.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;
using frontend_test::STANDIN_GAME;

class ContinueTest : public FrontendTest {
 protected:
  void TearDown() override {
    continue_apply();  // leaves no request behind for the next test
    FrontendTest::TearDown();
  }
  void play_state(int32_t lv, uint32_t sc, int32_t li) {
    game_mode.set(MODE_PLAY);
    level.set(lv);
    score.set(static_cast<int32_t>(sc));
    lives.set(li);
  }
};

TEST_F(ContinueTest, WrittenFormDuringPlay) {
  struct Case {
    int32_t level, lives;
    uint32_t score;
    const char* text;
  } cases[] = {
      {3, 2, 12345, "# Korvan recomp devam kaydi\nbolum=3\nskor=12345\ncan=2\n"},
      {0, 0, 0, "# Korvan recomp devam kaydi\nbolum=0\nskor=0\ncan=1\n"},  // no lives: 1
      {49, -3, 7, "# Korvan recomp devam kaydi\nbolum=49\nskor=7\ncan=1\n"},
      {1, 5, 4294967295u, "# Korvan recomp devam kaydi\nbolum=1\nskor=4294967295\ncan=5\n"},  // unsigned
  };
  for (const Case& c : cases) {
    play_state(c.level, c.score, c.lives);
    ASSERT_EQ(continue_write(), 1);
    EXPECT_EQ(read_file(user_file("devam.ini")), c.text);
  }
}

// The front end's two saves under a write that fails part-way: each says it failed
// and the file from before is kept byte for byte.
TEST_F(ContinueTest, FailedWritesOfTheSaveAndTheSettingsAreReportedAndKeepTheOldFile) {
  const std::string old_save = "# Korvan recomp devam kaydi\nbolum=7\nskor=99\ncan=4\n";
  const std::string old_settings = "# eski ayarlar\ncrt=0\n";
  const int steps[] = {REPLACE_STEP_CREATE, REPLACE_STEP_WRITE, REPLACE_STEP_FSYNC, REPLACE_STEP_CLOSE,
                       REPLACE_STEP_RENAME};
  for (const int step : steps) {
    SCOPED_TRACE(step);
    write_file(user_file("devam.ini"), old_save);
    write_file(user_file("ayarlar.ini"), old_settings);
    play_state(3, 120, 2);
    set_replace_fault(step, ENOSPC);
    const int saved = continue_write();
    const int settings_saved = settings_save(Settings{});
    set_replace_fault(REPLACE_STEP_NONE, 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(settings_saved, 0);
    EXPECT_EQ(read_file(user_file("devam.ini")), old_save);
    EXPECT_EQ(read_file(user_file("ayarlar.ini")), old_settings);
  }
  EXPECT_EQ(continue_write(), 1);
  EXPECT_EQ(settings_save(Settings{}), 1);
  EXPECT_NE(read_file(user_file("ayarlar.ini")), old_settings);
}

TEST_F(ContinueTest, NothingIsWrittenOutsidePlay) {
  for (int32_t mode : {MODE_TITLE, MODE_EDITOR, MODE_HIGH_SCORES, MODE_CREDITS}) {
    play_state(2, 100, 3);
    game_mode.set(mode);
    EXPECT_EQ(continue_write(), 0) << mode;
    EXPECT_FALSE(fs::exists(user_file("devam.ini"))) << mode;
  }
}

TEST_F(ContinueTest, WriteReadRoundTrip) {
  play_state(17, 98765, 4);
  ASSERT_EQ(continue_write(), 1);
  ContinueData d;
  ASSERT_EQ(continue_read(&d), 1);
  EXPECT_EQ(d.level, 17);
  EXPECT_EQ(d.score, 98765u);
  EXPECT_EQ(d.lives, 4);
}

TEST_F(ContinueTest, ReaderValidation) {
  struct Case {
    const char* text;
    int valid;
    int32_t level;
    uint32_t score;
    int32_t lives;
  } cases[] = {
      {"bolum=0\nskor=0\ncan=1\n", 1, 0, 0, 1},
      {"bolum=49\nskor=5\ncan=20\n", 1, 49, 5, 20},
      {"bolum=50\nskor=5\ncan=3\n", 0, 0, 0, 0},
      {"bolum=-1\nskor=5\ncan=3\n", 0, 0, 0, 0},
      {"bolum=4\nskor=5\ncan=0\n", 0, 0, 0, 0},
      {"bolum=4\nskor=5\ncan=21\n", 0, 0, 0, 0},
      {"bolum=4\ncan=3\n", 0, 0, 0, 0},            // no score line
      {"skor=\nbolum=4\ncan=3\n", 0, 0, 0, 0},     // a score line without a number
      {"bolum=4\ncan=3\nskor=77\n", 1, 4, 77, 3},  // the score may come last
      {"can=3\nskor=9\nbolum=4\n", 1, 4, 9, 3},
      {"bolum=4\nskor=1\ncan=3\nbolum=60\n", 0, 0, 0, 0},  // later lines override
      {"bolum=60\nskor=1\ncan=3\nbolum=6\n", 1, 6, 1, 3},
      {"bolum=4\nskor=4294967295\ncan=3\n", 1, 4, 4294967295u, 3},
      {"bolum=4\nskor=4294967296\ncan=3\n", 0, 0, 0, 0},  // beyond 32 bits: no score
      {"bolum=4\nskor=-1\ncan=3\n", 0, 0, 0, 0},          // negative: no score
      {"bolum=4\nskor= +12\ncan=3\n", 1, 4, 12, 3},
      {"bolum=4\r\nskor=12\r\ncan=3\r\n", 1, 4, 12, 3},
      {"bolum=99999999999\nskor=1\ncan=3\n", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"# only a comment\n", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    write_file(user_file("devam.ini"), c.text);
    ContinueData d{-5, 5, -5};
    EXPECT_EQ(continue_read(&d), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(d.level, c.level) << c.text;
      EXPECT_EQ(d.score, c.score) << c.text;
      EXPECT_EQ(d.lives, c.lives) << c.text;
    }
  }
  fs::remove(user_file("devam.ini"));
  EXPECT_EQ(continue_read(nullptr), 0);
}

TEST_F(ContinueTest, ALongLineIsReadInPiecesOf95) {
  write_file(user_file("devam.ini"), std::string(95, 'x') + "bolum=3\nskor=1\ncan=2\n");
  ContinueData d;
  ASSERT_EQ(continue_read(&d), 1);
  EXPECT_EQ(d.level, 3);
  write_file(user_file("devam.ini"), std::string(94, 'x') + "bolum=3\nskor=1\ncan=2\n");
  EXPECT_EQ(continue_read(&d), 0);
}

TEST_F(ContinueTest, ApplyOnlyWhenRequested) {
  write_file(user_file("devam.ini"), "bolum=8\nskor=4000\ncan=6\n");
  play_state(0, 0, 3);
  continue_apply();  // a new game: nothing taken, the file stays
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(lives.get(), 3);
  EXPECT_TRUE(fs::exists(user_file("devam.ini")));

  continue_request();
  EXPECT_EQ(continue_is_requested(), 1);
  continue_apply();
  EXPECT_EQ(continue_is_requested(), 0);
  EXPECT_EQ(level.get(), 8);
  EXPECT_EQ(score.get(), 4000);
  EXPECT_EQ(lives.get(), 6);
  EXPECT_FALSE(fs::exists(user_file("devam.ini")));

  // The request is used up: the next game starts plainly.
  write_file(user_file("devam.ini"), "bolum=9\nskor=1\ncan=2\n");
  play_state(0, 0, 3);
  continue_apply();
  EXPECT_EQ(level.get(), 0);
}

std::vector<std::string> removed_for_good;
int note_durable(const char* path) {
  removed_for_good.emplace_back(path);
  return 0;
}

// Where the durable store is not the file system itself (the web page), the taken save
// must leave the store too, or a reload would offer it once more.
TEST_F(ContinueTest, TheTakenSaveLeavesTheDurableStore) {
  write_file(user_file("devam.ini"), "bolum=4\nskor=10\ncan=3\n");
  removed_for_good.clear();
  set_durable_hook(note_durable);
  play_state(0, 0, 3);
  continue_request();
  continue_apply();
  set_durable_hook(nullptr);
  EXPECT_EQ(level.get(), 4);
  EXPECT_FALSE(fs::exists(user_file("devam.ini")));
  ASSERT_EQ(removed_for_good.size(), 1u);
  EXPECT_EQ(fs::path(removed_for_good[0]), user_file("devam.ini"));
}

TEST_F(ContinueTest, OnlyThePerUserFoldersSaveCounts) {
  // A save left in the game folder is neither offered nor applied: nothing could remove
  // it there, so every continue would start from it again.
  TempDir game("continue-game");
  write_file(game.path / "DEVAM.INI", "bolum=8\nskor=4000\ncan=6\n");
  set_game_folder(game.path.c_str());
  EXPECT_EQ(continue_read(nullptr), 0);
  play_state(0, 0, 3);
  continue_request();
  continue_apply();
  EXPECT_EQ(level.get(), 0);
  EXPECT_EQ(lives.get(), 3);
  EXPECT_TRUE(fs::exists(game.path / "DEVAM.INI"));

  // Beside one in the per-user folder, that one is offered, taken and removed, in any case
  // of its name; the game folder's stays as it was.
  write_file(user_file("Devam.ini"), "bolum=2\nskor=70\ncan=4\n");
  ContinueData d;
  ASSERT_EQ(continue_read(&d), 1);
  EXPECT_EQ(d.level, 2);
  continue_request();
  continue_apply();
  EXPECT_EQ(level.get(), 2);
  EXPECT_EQ(score.get(), 70);
  EXPECT_FALSE(fs::exists(user_file("Devam.ini")));
  EXPECT_EQ(continue_read(nullptr), 0);
  EXPECT_TRUE(fs::exists(game.path / "DEVAM.INI"));
  set_game_folder(STANDIN_GAME.c_str());
}

TEST_F(ContinueTest, AnInvalidSaveIsLeftAndChangesNothing) {
  write_file(user_file("devam.ini"), "bolum=8\ncan=6\n");
  play_state(1, 50, 3);
  continue_request();
  continue_apply();
  EXPECT_EQ(continue_is_requested(), 0);
  EXPECT_EQ(level.get(), 1);
  EXPECT_EQ(score.get(), 50);
  EXPECT_EQ(lives.get(), 3);
  EXPECT_TRUE(fs::exists(user_file("devam.ini")));
}

}  // namespace
