// The program on the stand-in copy, headless: a click on the title starts play, the
// play screen (board, score, paddle) reaches the window, and after a second click the
// ball flies.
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
#include "game/play.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"

namespace {

constexpr uint32_t PLAY_AT_MS = 5700;    // the click on the title
constexpr uint32_t LAUNCH_AT_MS = 9000;  // the click that launches the ball
constexpr int PADDLE_AT = 400;

struct Capture {
  uint32_t ms = 0;
  std::vector<uint32_t> pixels;  // XRGB
  int width = 0;
  int height = 0;
  uint32_t at(int x, int y) const {  // game pixel
    const int scale = width / 640;
    return pixels[static_cast<size_t>(y * scale) * static_cast<size_t>(width) +
                  static_cast<size_t>(x * scale)] &
           0xFFFFFF;
  }
};

bool read_capture(const fs::path& path, Capture& out) {
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  if (!loaded) return false;
  SDL_Surface* rgb = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
  SDL_DestroySurface(loaded);
  if (!rgb) return false;
  out.width = rgb->w;
  out.height = rgb->h;
  out.pixels.resize(static_cast<size_t>(rgb->w) * static_cast<size_t>(rgb->h));
  for (int y = 0; y < rgb->h; ++y)
    std::memcpy(
        &out.pixels[static_cast<size_t>(y) * static_cast<size_t>(rgb->w)],
        static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgb->pitch),
        static_cast<size_t>(rgb->w) * 4);
  SDL_DestroySurface(rgb);
  return true;
}

std::vector<uint32_t> backdrop() {
  Surface* s = create_surface(640, 480);
  EXPECT_EQ(load_picture(s, mem_string(PLAY_PICTURE_NAME), PALETTE_TO_TARGET, 0, 0), 0);
  std::vector<uint32_t> out(640 * 480);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t v = s->pixels[i];
    out[i] = display_colour(target_palette.red(v).get(), target_palette.green(v).get(),
                            target_palette.blue(v).get()) &
             0xFFFFFF;
  }
  destroy_surface(s);
  return out;
}

bool close(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// Share of sampled pixels of the box that show the backdrop.
double match(const Capture& c, const std::vector<uint32_t>& picture, int left, int top, int right, int bottom,
             int step) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += step)
    for (int x = left; x < right; x += step) {
      ++samples;
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
    }
  return static_cast<double>(hits) / samples;
}

TEST(PlayEndToEnd, PlayReachesTheScreenAndTheBallFlies) {
  const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
  ASSERT_TRUE(fs::exists(game / "KORVAN.EXE"));
  TempDir dir("play-e2e");
  const fs::path captures = dir.path / "kareler";
  const fs::path user = dir.path / "user";
  fs::create_directories(captures);
  fs::create_directories(user);
  const std::string at = std::to_string(PADDLE_AT);
  const std::string script = "2500:K20;5600:M" + at + ",240;" + std::to_string(PLAY_AT_MS) + ":L;5750:l;" +
                             std::to_string(LAUNCH_AT_MS) + ":L;9050:l";
  const std::string command =
      "env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_OTO=1 KRV_KAYIT_DIZIN='" + user.string() +
      "' KRV_KAYIT='" + captures.string() + "' KRV_KAYIT_ARALIK=250 KRV_GIRDI='" + script +
      "' KRV_SURE=10500 '" KRV_PROGRAM "' '" + game.string() + "' --pencere --hemen > '" +
      (dir.path / "out.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir.path / "out.txt");

  set_game_folder(game.c_str());
  ASSERT_EQ(load_game_executable((game / "KORVAN.EXE").c_str()), 0);
  const std::vector<uint32_t> picture = backdrop();

  std::vector<Capture> play;
  for (const auto& entry : fs::directory_iterator(captures)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kare_", 0) != 0) continue;
    Capture c;
    c.ms = static_cast<uint32_t>(std::stoul(name.substr(5)));
    ASSERT_TRUE(read_capture(entry.path(), c)) << name;
    ASSERT_GE(c.width, 640);
    // Play at full brightness: the empty lower field shows the backdrop.
    if (c.ms > PLAY_AT_MS && match(c, picture, 20, 360, 620, 440, 4) > 0.9) play.push_back(std::move(c));
  }
  std::sort(play.begin(), play.end(), [](const Capture& a, const Capture& b) { return a.ms < b.ms; });
  ASSERT_GE(play.size(), 4u) << "play never reached the screen";

  // The serve's fade-in runs before the first play frame draws the paddle; from then
  // on every capture shows it under the pointer and nowhere else on its row.
  const auto paddle_shown = [&](const Capture& c) {
    return match(c, picture, PADDLE_AT - 20, 451, PADDLE_AT + 20, 459, 1) < 0.5;
  };
  const auto first = std::find_if(play.begin(), play.end(), paddle_shown);
  ASSERT_NE(first, play.end()) << "the paddle never appeared";
  EXPECT_LT(first->ms, PLAY_AT_MS + 2500);
  play.erase(play.begin(), first);
  for (const Capture& c : play) {
    // Bricks cover the field's upper rows of the first board.
    EXPECT_LT(match(c, picture, 20, 50, 620, 350, 3), 0.9) << c.ms;
    // The score's digit sits at the top left.
    EXPECT_LT(match(c, picture, 30, 4, 60, 31, 1), 0.9) << c.ms;
    EXPECT_TRUE(paddle_shown(c)) << c.ms;
    EXPECT_GT(match(c, picture, 40, 451, 200, 459, 1), 0.95) << c.ms;
  }

  // Before the launch the field above the paddle (and its glue) stands still; after
  // it the ball moves.
  std::vector<const Capture*> before, after;
  for (const Capture& c : play) (c.ms < LAUNCH_AT_MS ? before : after).push_back(&c);
  ASSERT_GE(before.size(), 2u);
  ASSERT_GE(after.size(), 2u);
  const auto field_differs = [](const Capture& a, const Capture& b) {
    for (int y = 60; y < 430; ++y)
      for (int x = 20; x < 620; ++x)
        if (a.at(x, y) != b.at(x, y)) return true;
    return false;
  };
  EXPECT_FALSE(field_differs(*before[before.size() - 2], *before.back()));
  bool moved = false;
  for (size_t i = 1; i < after.size(); ++i) moved = moved || field_differs(*after[i - 1], *after[i]);
  EXPECT_TRUE(moved) << "the ball did not fly";
}

}  // namespace
