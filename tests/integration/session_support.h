// Whole-program runs on the stand-in copy, headless: one run with scripted input, its
// screen captures, its per-user folder and its mix recording, and the pictures the
// screens are expected to show.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "game/assets/picture.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"

namespace session {

inline const fs::path& standin_game() {
  static const fs::path game = fs::path(KRV_STANDIN_DIR) / "game";
  return game;
}

struct Capture {
  uint32_t ms = 0;
  std::vector<uint32_t> pixels;  // XRGB
  int width = 0;
  int height = 0;
  uint32_t at(int x, int y) const {  // game pixel (x, y)
    const int scale = width / 640;
    return pixels[static_cast<size_t>(y * scale) * static_cast<size_t>(width) +
                  static_cast<size_t>(x * scale)] &
           0xFFFFFF;
  }
};

inline bool read_capture(const fs::path& path, Capture& out) {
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

struct ProgramRun {
  int status = -1;
  std::string output;
  std::vector<Capture> shots;  // in time order
  std::vector<float> mix;      // interleaved left / right, when recorded
};

struct Options {
  std::string script;
  int quit_ms = 0;
  std::string switches;   // besides the folder and "--pencere"
  int capture_every = 0;  // ms; 0 takes no captures
  bool record_mix = false;
};

// Runs the program with `user` as its per-user folder (kept by the caller, so that a
// later run can start from what this one left there).
inline ProgramRun run_program(const fs::path& user, const Options& o) {
  TempDir dir("session");
  const fs::path captures = dir.path / "kareler";
  fs::create_directories(captures);
  fs::create_directories(user);
  const fs::path recording = dir.path / "mix.f32";
  std::string env =
      "env -u KRV_TV_SES -u KRV_SENTEZ -u KRV_CRT SDL_VIDEO_DRIVER=offscreen "
      "SDL_AUDIO_DRIVER=dummy KRV_OTO=1 KRV_KAYIT_DIZIN='" +
      user.string() + "' ";
  if (o.capture_every > 0)
    env += "KRV_KAYIT='" + captures.string() + "' KRV_KAYIT_ARALIK=" + std::to_string(o.capture_every) + " ";
  if (o.record_mix) env += "KRV_SES_KAYIT='" + recording.string() + "' ";
  const std::string command = env + "KRV_GIRDI='" + o.script + "' KRV_SURE=" + std::to_string(o.quit_ms) +
                              " '" KRV_PROGRAM "' '" + standin_game().string() + "' --pencere " + o.switches +
                              " > '" + (dir.path / "out.txt").string() + "' 2>&1";
  ProgramRun run;
  run.status = std::system(command.c_str());
  run.output = read_file(dir.path / "out.txt");
  for (const auto& entry : fs::directory_iterator(captures)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kare_", 0) != 0) continue;
    Capture c;
    c.ms = static_cast<uint32_t>(std::stoul(name.substr(5)));
    EXPECT_TRUE(read_capture(entry.path(), c)) << name;
    if (c.width >= 640 && c.width % 640 == 0 && c.height == c.width * 3 / 4)
      run.shots.push_back(std::move(c));
  }
  std::sort(run.shots.begin(), run.shots.end(),
            [](const Capture& a, const Capture& b) { return a.ms < b.ms; });
  if (o.record_mix) {
    const std::string bytes = read_file(recording);
    run.mix.resize(bytes.size() / 8 * 2);
    std::memcpy(run.mix.data(), bytes.data(), run.mix.size() * 4);
  }
  if (const char* keep = std::getenv("KRV_TEST_KEEP")) {
    std::error_code ignored;
    fs::copy(captures, fs::path(keep) / dir.path.filename(), fs::copy_options::recursive, ignored);
  }
  return run;
}

// The picture named at a game-memory offset as the screen shows it at full brightness,
// read through `translation` (empty: the game folder's own).
inline std::vector<uint32_t> expected_picture(uint32_t name_offset, const fs::path& translation = {}) {
  set_game_folder(standin_game().c_str());
  set_translation_folder(translation.empty() ? "" : translation.c_str());
  EXPECT_EQ(load_game_executable((standin_game() / "KORVAN.EXE").c_str()), 0);
  Surface* s = create_surface(640, 480);
  EXPECT_EQ(load_picture(s, mem_string(name_offset), PALETTE_TO_TARGET, 0, 0), 0);
  std::vector<uint32_t> out(640 * 480);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t v = s->pixels[i];
    out[i] = display_colour(target_palette.red(v).get(), target_palette.green(v).get(),
                            target_palette.blue(v).get()) &
             0xFFFFFF;
  }
  destroy_surface(s);
  set_translation_folder("");
  return out;
}

inline bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// Share of sampled pixels of the box that show the picture.
inline double match(const Capture& c, const std::vector<uint32_t>& picture, int left, int top, int right,
                    int bottom, int step = 4) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += step)
    for (int x = left; x < right; x += step, ++samples)
      hits += near(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
  return samples ? static_cast<double>(hits) / samples : 0.0;
}

// Mean of the three channels over the box.
inline double brightness(const Capture& c, int left, int top, int right, int bottom) {
  double sum = 0;
  int samples = 0;
  for (int y = top; y < bottom; y += 2)
    for (int x = left; x < right; x += 2, ++samples) {
      const uint32_t p = c.at(x, y);
      sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    }
  return samples ? sum / (3.0 * samples) : 0.0;
}

// "key=value" lines of a text file, comment lines left out.
inline std::map<std::string, std::string> ini_values(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    if (!line.empty() && line[0] != '#' && eq != std::string::npos)
      out[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return out;
}

}  // namespace session
