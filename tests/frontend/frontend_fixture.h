// The front-end on the stand-in copy: a hidden window, the stand-in game folder and
// executable, a fresh per-user folder and the virtual clock with scripted input.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/video.h"
#include "tests/app/test_support.h"

namespace frontend_test {

inline const fs::path STANDIN_GAME = fs::path(KRV_STANDIN_DIR) / "game";
inline const fs::path STANDIN_TURKISH = fs::path(KRV_STANDIN_DIR) / "tr-ready";
inline constexpr uint64_t START_NS = 1000000000ull;

class FrontendTest : public ::testing::Test {
 protected:
  std::unique_ptr<TempDir> user;

  static void SetUpTestSuite() {
    setenv("KRV_OTO", "1", 1);
    unsetenv("KRV_KAYIT");
    unsetenv("KRV_KAYIT_DIZIN");
    ASSERT_EQ(init_video("frontend test", 0), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    video_shutdown();
    unsetenv("KRV_OTO");
  }
  void SetUp() override {
    set_game_folder(STANDIN_GAME.c_str());
    set_translation_folder(nullptr);
    ASSERT_EQ(load_game_executable((STANDIN_GAME / "KORVAN.EXE").c_str()), 0);
    user = std::make_unique<TempDir>("frontend");
    set_user_folder(user->path.c_str());
    use_virtual_clock(START_NS);
    restart_frame_pacing();
    unsetenv("KRV_GIRDI");
    unsetenv("KRV_SURE");
    reset_input_script();
    // Pumping first brings waiting system events into SDL's queue, so that the flush drops them
    // too.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }
  void TearDown() override {
    unsetenv("KRV_GIRDI");
    unsetenv("KRV_SURE");
    reset_input_script();
    // The folder is released while its directory still exists; the TempDir goes last.
    release_user_folder();
    user.reset();
  }
  fs::path user_file(const char* name) const { return user->path / name; }
  // Scripted input: "delay:command" entries relative to now, plus a quit at `quit_after` ms.
  static void script(const std::vector<std::string>& entries, uint64_t quit_after = 3000) {
    std::string text;
    for (const std::string& e : entries) {
      const size_t colon = e.find(':');
      // With ticks_ms() at 1000, "50:K0D" becomes "1050:K0D;". The colon comes along with the
      // command, so each entry needs one.
      text += std::to_string(ticks_ms() + std::stoul(e.substr(0, colon))) + e.substr(colon) + ";";
    }
    setenv("KRV_GIRDI", text.c_str(), 1);
    setenv("KRV_SURE", std::to_string(ticks_ms() + quit_after).c_str(), 1);
    reset_input_script();
  }
};

}  // namespace frontend_test
