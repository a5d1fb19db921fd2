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
#include "tests/support/whole_program.h"

namespace session {

using whole_program::Capture;
using whole_program::read_capture;
using whole_program::standin_game;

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
  whole_program::Launch launch;
  launch.user = user;
  if (o.capture_every > 0) {
    launch.captures = captures;
    launch.capture_every = o.capture_every;
  }
  launch.script = o.script;
  launch.quit_ms = o.quit_ms;
  launch.switches = "--pencere " + o.switches;
  launch.unset = "-u KRV_TV_SES -u KRV_SENTEZ -u KRV_CRT";
  if (o.record_mix) launch.extra_env = "KRV_SES_KAYIT='" + recording.string() + "'";
  const whole_program::Finished finished = whole_program::run(launch, dir.path / "out.txt");
  ProgramRun run;
  run.status = finished.status;
  run.output = finished.output;
  run.shots = whole_program::read_captures(captures, whole_program::whole_game_scale);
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
  return whole_program::expected_picture(name_offset, translation);
}

using whole_program::close;

// Share of sampled pixels of the box that show the picture.
inline double match(const Capture& c, const std::vector<uint32_t>& picture, int left, int top, int right,
                    int bottom, int step = 4) {
  int hits = 0, samples = 0;
  for (int y = top; y < bottom; y += step)
    for (int x = left; x < right; x += step, ++samples)
      hits += close(c.at(x, y), picture[static_cast<size_t>(y * 640 + x)]);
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
