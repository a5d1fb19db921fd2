// One title frame and one credits frame of game logic and drawing on the stand-in copy.
// The virtual clock stands in for time, so frame waits cost nothing and every title
// frame runs its dot step; no window exists, so nothing is presented.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/executable.h"
#include "app/folders.h"
#include "app/main_loop.h"
#include "game/game_frame.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

bool prepare(int32_t mode) {
  static bool loaded = false;
  if (!loaded) {
    const std::string game = std::string(KRV_STANDIN_DIR) + "/game";
    set_game_folder(game.c_str());
    if (std::getenv("KRV_KAYIT_DIZIN")) set_user_folder(std::getenv("KRV_KAYIT_DIZIN"));
    if (load_game_executable((game + "/KORVAN.EXE").c_str()) != 0) return false;
    run_static_initialisers();
    use_virtual_clock(1000000000ull);
    create_primary_surface();
    if (main_loop_start() != 0) return false;
    game_frame();  // the one-time set-up and the credits
    loaded = true;
  }
  if (game_mode.get() != mode) {
    mode_change_pending.set(1);
    next_mode.set(mode);
    game_frame();
  }
  return game_mode.get() == mode;
}

void run_frames(benchmark::State& state, int32_t mode) {
  if (!prepare(mode)) {
    state.SkipWithError("the stand-in copy could not be loaded");
    return;
  }
  for (auto _ : state) {
    advance_virtual_clock(50000000ull);
    game_frame();
  }
}

void BM_title_frame(benchmark::State& state) { run_frames(state, MODE_TITLE); }
void BM_credits_frame(benchmark::State& state) { run_frames(state, MODE_CREDITS); }

}  // namespace

BENCHMARK(BM_title_frame)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_credits_frame)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
