// The program on the stand-in copy, headless: Ctrl+F1 on the title opens the board
// editor, clicks paint cells and pick a kind, and S saves the set to the per-user folder.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "game/assets/picture.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

constexpr uint32_t EDITOR_PICTURE_NAME = 5068;
constexpr uint32_t EDITOR_OPENED_MS = 5050;  // the F1 of Ctrl+F1

using whole_program::Capture;
using whole_program::close;
using whole_program::expected_picture;
using whole_program::read_capture;

// Share of sampled pixels of the area that look like the picture.
double match(const Capture& c, const std::vector<uint32_t>& picture, int left, int top, int right,
             int bottom) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += 3)
    for (int x = left; x < right; x += 3) {
      ++samples;
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
    }
  return static_cast<double>(hits) / samples;
}

TEST(EditorEndToEnd, CtrlF1OpensTheEditorAndSTheSetIsSaved) {
  const fs::path& game = whole_program::standin_game();
  ASSERT_TRUE(fs::exists(game / "KORVAN.EXE"));
  const whole_program::RunFolders folders("editor-e2e");
  const fs::path& captures = folders.captures;
  const fs::path& user = folders.user;
  const TempDir& dir = folders.dir;

  // Space leaves the credits; Ctrl+F1 (virtual keys 0x11, 0x70) opens the editor; a
  // click puts kind 1 into cell (0, 0); a click on the palette at (150, 400) picks
  // kind 5, put into cell (6, 10) at (200, 200); S (0x53) saves.
  whole_program::Launch launch = folders.launch();
  launch.script =
      "2500:K20;5000:K11;5050:K70;5100:U11;7000:M21,51;7050:L;7100:l;7400:M150,400;7450:L;7500:l;"
      "7600:M200,200;7650:L;7700:l;8000:K53";
  launch.quit_ms = 9000;
  launch.switches = "--pencere --hemen";
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  ASSERT_EQ(finished.status, 0) << finished.output;

  // The saved set is the stand-in's with the two painted cells.
  const std::string original = read_file(game / "STANDARD.BDS");
  const std::string saved = read_file(user / "STANDARD.BDS");
  ASSERT_EQ(original.size(), 20000u);
  ASSERT_EQ(saved.size(), 20000u);
  std::string expected = original;
  expected[0] = 1;
  expected[20 * 10 + 6] = 5;
  EXPECT_TRUE(saved == expected);
  EXPECT_NE(original, saved);

  set_game_folder(game.c_str());
  ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  const std::vector<uint32_t> picture = expected_picture(EDITOR_PICTURE_NAME);

  std::vector<Capture> shots;
  for (const whole_program::CaptureFile& file : whole_program::capture_files(captures)) {
    Capture c;
    c.ms = file.ms;
    ASSERT_TRUE(read_capture(file.path, c)) << file.path.filename().string();
    ASSERT_GE(c.width, 640);
    shots.push_back(std::move(c));
  }
  ASSERT_GE(shots.size(), 10u);

  // An editor frame: the backdrop below the palette and help, and the palette's bricks
  // standing out from it.
  auto editor_shown = [&](const Capture& c) {
    return match(c, picture, 0, 440, 640, 476) > 0.9 && match(c, picture, 20, 385, 306, 434) < 0.5;
  };
  ASSERT_TRUE(editor_shown(shots.back())) << "the editor is not on the screen at the end";
  for (const Capture& c : shots) {
    if (c.ms < EDITOR_OPENED_MS) {
      EXPECT_FALSE(editor_shown(c)) << c.ms;
    }
  }
  // The painted cell (0, 0) shows a brick on the last capture, not the backdrop.
  EXPECT_LT(match(shots.back(), picture, 21, 51, 49, 64), 0.5);
  const Capture* before_click = nullptr;
  for (const Capture& c : shots)
    if (c.ms > EDITOR_OPENED_MS + 1000 && c.ms < 7000) before_click = &c;
  ASSERT_NE(before_click, nullptr);
  ASSERT_TRUE(editor_shown(*before_click));
  EXPECT_GT(match(*before_click, picture, 21, 51, 49, 64), 0.9);
}

}  // namespace
