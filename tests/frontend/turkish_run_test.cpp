// The program on the stand-in copy, headless, once in Turkish (the default) and once
// with "--ingilizce": the Turkish run prepares the per-user "tr" folder and its title
// screen shows other texts than the English one, where only the texts differ.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

constexpr uint32_t TITLE_PICTURE_NAME = 10464;
constexpr uint32_t KEY_AT_MS = 2500;

const char* const PATCHED[] = {"GLOSSY.SBK",  "CARVED2.SBK",  "HALLFAME.PCX", "LOBBY.PCX",
                               "MINILET.SBK", "PLAINLET.SBK", "LETTERS.SBK"};

using whole_program::Capture;
using whole_program::close;

struct ProgramRun {
  fs::path user;
  std::vector<Capture> shots;
  std::string output;
};

ProgramRun run_program(const fs::path& root, const std::string& tag, const std::string& extra) {
  ProgramRun run;
  run.user = root / (tag + "-user");
  const fs::path captures = root / (tag + "-kareler");
  fs::create_directories(run.user);
  fs::create_directories(captures);
  const fs::path out = root / (tag + "-out.txt");
  whole_program::Launch launch;
  launch.user = run.user;
  launch.captures = captures;
  launch.script = std::to_string(KEY_AT_MS) + ":K20";
  launch.quit_ms = 5200;
  launch.switches = "--pencere --hemen " + extra;
  const whole_program::Finished finished = whole_program::run(launch, out);
  run.output = finished.output;
  EXPECT_EQ(finished.status, 0) << run.output;
  run.shots = whole_program::read_captures(captures, whole_program::whole_game_scale);
  return run;
}

// The title picture as the screen shows it, read through the given translation folder.
std::vector<uint32_t> title_picture(const fs::path& translation) {
  return whole_program::expected_picture(TITLE_PICTURE_NAME, translation);
}

// Share of sampled game pixels in rows top ... bottom that match the picture.
double match(const Capture& c, const std::vector<uint32_t>& picture, int top, int bottom) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += 4)
    for (int x = 0; x < 640; x += 4, ++samples)
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
  return static_cast<double>(hits) / samples;
}

// Game pixels in rows top ... bottom that differ between two captures.
int differing(const Capture& a, const Capture& b, int top, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 640; ++x) count += a.at(x, y) != b.at(x, y);
  return count;
}

std::vector<const Capture*> titles(const ProgramRun& run, const std::vector<uint32_t>& picture) {
  std::vector<const Capture*> out;
  // Rows 300 ... 440 hold only the picture on the title screen.
  for (const Capture& c : run.shots)
    if (c.ms > KEY_AT_MS && match(c, picture, 300, 440) > 0.8) out.push_back(&c);
  return out;
}

// Under the sanitizers the audio libraries' own start-up allocations would count as
// leaks of the run; the runs are judged by their pictures, files and exit status.
TEST(TurkishEndToEnd, PreparesTheFolderAndDrawsTurkishTexts) {
  TempDir dir("turkce");
  ASSERT_FALSE(dir.path.empty());
  const ProgramRun turkish = run_program(dir.path, "tr", "");
  const ProgramRun english = run_program(dir.path, "en", "--ingilizce");

  // Only the Turkish run prepared its per-user "tr" folder, byte-equal to the ready files.
  const fs::path prepared = turkish.user / "tr";
  for (const char* name : PATCHED) {
    ASSERT_TRUE(fs::exists(prepared / name)) << name << "\n" << turkish.output;
    EXPECT_TRUE(read_file(prepared / name) == read_file(fs::path(KRV_STANDIN_DIR) / "tr-ready" / name))
        << name;
  }
  EXPECT_EQ(read_file(prepared / "METINLER.TXT"), read_file(fs::path(KRV_BUILD_DIR) / "tr" / "METINLER.TXT"));
  EXPECT_EQ(turkish.output.find("kurulamad"), std::string::npos) << turkish.output;
  EXPECT_FALSE(fs::exists(english.user / "tr"));

  const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
  set_game_folder(game.c_str());
  ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  const std::vector<const Capture*> tr_titles = titles(turkish, title_picture(prepared));
  const std::vector<const Capture*> en_titles = titles(english, title_picture(""));
  set_game_folder("");
  ASSERT_GE(tr_titles.size(), 2u) << "the Turkish title never reached the screen";
  ASSERT_GE(en_titles.size(), 2u) << "the English title never reached the screen";

  const Capture& tr_last = *tr_titles.back();
  const Capture& en_last = *en_titles.back();
  // Within one run the text rows stand still (only the logo's dots move) ...
  EXPECT_EQ(differing(*tr_titles[tr_titles.size() - 2], tr_last, 120, 480), 0);
  EXPECT_EQ(differing(*en_titles[en_titles.size() - 2], en_last, 120, 480), 0);
  // ... and the picture below the big texts is the same in both languages ...
  EXPECT_EQ(differing(tr_last, en_last, 300, 440), 0);
  // ... while the two big centred lines and the bottom lines differ.
  EXPECT_GT(differing(tr_last, en_last, 180, 260), 2000);
  EXPECT_GT(differing(tr_last, en_last, 445, 480), 500);
}

}  // namespace
