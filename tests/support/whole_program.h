// Whole-program runs on the stand-in copy, headless: the command that starts the
// program with its environment, its screen captures read back in time order, and the
// pictures the screens are expected to show.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdint>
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
#include "tests/support/headless.h"

namespace whole_program {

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

// A capture file, "kare_%05u.bmp" with the ms of the run it was taken at.
struct CaptureFile {
  uint32_t ms = 0;
  fs::path path;
};

// The folder's capture files in time order; callers read them with read_capture so
// that each test decides how hard a file that does not read fails.
inline std::vector<CaptureFile> capture_files(const fs::path& folder) {
  std::vector<CaptureFile> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("kare_", 0) != 0) continue;
    files.push_back({static_cast<uint32_t>(std::stoul(name.substr(5))), entry.path()});
  }
  std::sort(files.begin(), files.end(),
            [](const CaptureFile& a, const CaptureFile& b) { return a.ms < b.ms; });
  return files;
}

// At least the game's width: a window shown before the game's size took hold is left out.
inline bool game_sized(const Capture& c) { return c.width >= 640; }

// A whole multiple of the game's 640 x 480.
inline bool whole_game_scale(const Capture& c) {
  return c.width >= 640 && c.width % 640 == 0 && c.height == c.width * 3 / 4;
}

// The folder's captures that `keep` accepts, in time order.
inline std::vector<Capture> read_captures(const fs::path& folder, bool (*keep)(const Capture&)) {
  std::vector<Capture> shots;
  for (const CaptureFile& file : capture_files(folder)) {
    Capture c;
    c.ms = file.ms;
    EXPECT_TRUE(read_capture(file.path, c)) << file.path.filename().string();
    if (keep(c)) shots.push_back(std::move(c));
  }
  return shots;
}

// The picture named at a game-memory offset as the screen shows it at full brightness,
// 640 x 480 XRGB, read through `translation` (empty: the game folder's own). The game
// executable must be loaded.
inline std::vector<uint32_t> expected_picture(uint32_t name_offset, const fs::path& translation = {}) {
  set_translation_folder(translation.empty() ? "" : translation.c_str());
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

// Within 12 on each colour channel: the screen's scaling and fades leave small errors.
inline bool close(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// One headless run of the program on the stand-in copy.
struct Launch {
  fs::path user;            // the per-user folder
  fs::path captures;        // empty: no captures
  int capture_every = 250;  // ms
  std::string script;       // scripted input
  int quit_ms = 0;
  fs::path game;          // the game folder; empty: the stand-in copy
  std::string switches;   // after the game folder
  std::string unset;      // "-u NAME" items, so that the caller's environment does not leak in
  std::string extra_env;  // further "NAME=value" items
  // Runs on the real clock instead of the program's virtual time: only for the few
  // tests of what the real clock does (pacing, the audio device, the music thread).
  bool real_clock = false;
  // KRV_OTO: no message boxes, a hidden window, and no settings saved after the menu.
  bool automatic = true;
};

// "-u NAME" for every KRV_ variable the caller has set, so that a run depends on what
// its launch names alone.
inline std::string unset_caller_variables() {
  std::string items;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "KRV_", 4) == 0)
      if (const char* equals = std::strchr(*e, '='))
        items += "-u " + std::string(*e, static_cast<size_t>(equals - *e)) + " ";
  return items;
}

// The shell command for `l`, its output and errors going to `out`.
inline std::string program_command(const Launch& l, const fs::path& out) {
  std::string env = "env -u KRV_SANAL_SAAT -u KRV_OTO " + (l.unset.empty() ? "" : l.unset + " ") +
                    headless_env(l.real_clock) + (l.automatic ? "KRV_OTO=1 " : "") + "KRV_KAYIT_DIZIN='" +
                    l.user.string() + "' ";
  if (!l.captures.empty())
    env +=
        "KRV_KAYIT='" + l.captures.string() + "' KRV_KAYIT_ARALIK=" + std::to_string(l.capture_every) + " ";
  // Music to the system MIDI synthesizer by name: whether this machine has one (or a
  // SoundFont to fall back on) must not change what a run records.
  env += "KRV_SENTEZ=0 ";
  if (!l.extra_env.empty()) env += l.extra_env + " ";
  // One environment string holds at most 128 kB on Linux: a longer script goes by file.
  if (l.script.size() > 65536) {
    const fs::path file = out.parent_path() / "girdi.txt";
    write_file(file, l.script);
    env += "KRV_GIRDI_DOSYA='" + file.string() + "' ";
  } else {
    env += "KRV_GIRDI='" + l.script + "' ";
  }
  return env + "KRV_SURE=" + std::to_string(l.quit_ms) + " '" KRV_PROGRAM "' '" +
         (l.game.empty() ? standin_game() : l.game).string() + "' " + l.switches + " > '" + out.string() +
         "' 2>&1";
}

// A fresh temporary folder with a run's captures folder and per-user folder, and a
// launch that uses both.
struct RunFolders {
  TempDir dir;
  fs::path captures;
  fs::path user;
  explicit RunFolders(const std::string& tag)
      : dir(tag), captures(dir.path / "kareler"), user(dir.path / "user") {
    fs::create_directories(captures);
    fs::create_directories(user);
  }
  Launch launch() const {
    Launch l;
    l.user = user;
    l.captures = captures;
    return l;
  }
};

struct Finished {
  int status = -1;
  std::string output;
};

inline Finished run(const Launch& l, const fs::path& out) {
  Finished f;
  f.status = std::system(program_command(l, out).c_str());
  f.output = read_file(out);
  return f;
}

}  // namespace whole_program
