// The band that tells of a failed save: what it shows, in which language, and when
// it goes.
#include "frontend/save_notice.h"

#include <gtest/gtest.h>

#include "frontend/translation.h"
#include "game/game_frame.h"
#include "platform/clock.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;
using frontend_test::STANDIN_TURKISH;

// Follows the failed-save band from show_save_failed_notice() to its end. The overlay is a 640 by
// 480 picture, null once the band is gone; the tests move the virtual clock or game_mode, then
// call save_notice_frame() before they look again. Notice, mode and translation outlive a single
// test, hence the resets around each one.
class SaveNoticeTest : public FrontendTest {
 protected:
  void SetUp() override {
    FrontendTest::SetUp();
    save_notice_reset();
    game_mode.set(MODE_EDITOR);
  }
  void TearDown() override {
    save_notice_reset();
    // Undoes what the Turkish test loaded, so that later tests get English text again.
    set_translation_folder(nullptr);
    translation_load();
    FrontendTest::TearDown();
  }
  // Pixels of the band that are not its plain shade.
  static int lettered(const uint32_t* o) {
    int n = 0;
    // The count stays inside rows 205 to 264, since the overlay outside the band is 0 and would
    // count as lettered.
    for (int y = 205; y < 265; ++y)
      for (int x = 0; x < 640; ++x) n += o[y * 640 + x] != 0xC0000000u;
    return n;
  }
};

TEST_F(SaveNoticeTest, ShowsABandWithTheTextOverTheScreenAndGoesAfterItsTime) {
  show_save_failed_notice();
  ASSERT_EQ(save_notice_showing(), 1);
  const uint32_t* o = save_notice_overlay();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o[100 * 640 + 320], 0u) << "the screen above the band shows through";
  EXPECT_EQ(o[300 * 640 + 320], 0u);
  EXPECT_EQ(o[206 * 640 + 2], 0xC0000000u);
  EXPECT_GT(lettered(o), 200);
  EXPECT_STREQ(save_failed_text(), "SAVE FAILED");

  // One millisecond short of the limit, in nanoseconds; the next step lands on SAVE_NOTICE_MS
  // exactly, where the band must be gone.
  advance_virtual_clock((SAVE_NOTICE_MS - 1) * 1000000ull);
  save_notice_frame();
  EXPECT_EQ(save_notice_showing(), 1);
  advance_virtual_clock(1000000ull);
  save_notice_frame();
  EXPECT_EQ(save_notice_showing(), 0);
  EXPECT_EQ(save_notice_overlay(), nullptr);
}

TEST_F(SaveNoticeTest, GoesWhenTheGameChangesScreens) {
  show_save_failed_notice();
  save_notice_frame();
  EXPECT_EQ(save_notice_showing(), 1);
  game_mode.set(MODE_TITLE);
  save_notice_frame();
  EXPECT_EQ(save_notice_showing(), 0);
}

TEST_F(SaveNoticeTest, SpeaksTheActiveTranslation) {
  show_save_failed_notice();
  // A copy, because the picture behind the pointer need not outlast the reset and the second
  // notice.
  const std::vector<uint32_t> english(save_notice_overlay(), save_notice_overlay() + 640 * 480);
  save_notice_reset();
  TempDir turkish_folder("notice-tr");
  for (const char* name : {"LETTERS.SBK", "LOBBY.PCX"})
    fs::copy_file(STANDIN_TURKISH / name, turkish_folder.path / name);
  fs::copy_file(fs::path(KRV_BUILD_DIR) / "tr" / "METINLER.TXT", turkish_folder.path / "METINLER.TXT");
  set_translation_folder(turkish_folder.path.c_str());
  ASSERT_EQ(translation_load(), 1);
  EXPECT_STREQ(save_failed_text(), "KAYDED\xDDLEMED\xDD");  // Windows-1254 capital dotted I
  show_save_failed_notice();
  const uint32_t* turkish = save_notice_overlay();
  ASSERT_NE(turkish, nullptr);
  int differ = 0;
  for (size_t i = 0; i < english.size(); ++i) differ += english[i] != turkish[i];
  EXPECT_GT(differ, 200);
}

TEST_F(SaveNoticeTest, WithoutTheLettersNothingShows) {
  TempDir game("notice-game");
  // An empty game folder has no letter file to draw with, so the notice does not start at all.
  set_game_folder(game.path.c_str());
  show_save_failed_notice();
  EXPECT_EQ(save_notice_showing(), 0);
  EXPECT_EQ(save_notice_overlay(), nullptr);
}

}  // namespace
