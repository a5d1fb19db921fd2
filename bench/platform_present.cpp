// Palette conversion of one 640 x 480 frame, ours beside the platform layer's own, and
// whole presentations on each renderer this machine offers.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/compose.h"
#include "platform/crt.h"
#include "platform/surface.h"
#include "platform/video.h"

namespace {

struct Frame {
  std::vector<uint8_t> indices = std::vector<uint8_t>(640 * 480);
  uint32_t colours[256];
  Frame() {
    uint32_t seed = 12345;
    for (uint8_t& v : indices) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 24);
    }
    for (int i = 0; i < 256; ++i)
      colours[i] = display_colour(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 3));
  }
};

void BM_ConvertOurs(benchmark::State& state) {
  Frame f;
  std::vector<uint32_t> out(640 * 480);
  for (auto _ : state) {
    convert_indexed_frame(f.indices.data(), 640, f.colours, reinterpret_cast<uint8_t*>(out.data()), 640 * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ConvertOurs);

void BM_ConvertPlatformLayer(benchmark::State& state) {
  Frame f;
  SDL_Surface* src = SDL_CreateSurfaceFrom(640, 480, SDL_PIXELFORMAT_INDEX8, f.indices.data(), 640);
  SDL_Palette* palette = SDL_CreatePalette(256);
  SDL_Color cs[256];
  for (int i = 0; i < 256; ++i)
    cs[i] = SDL_Color{static_cast<Uint8>(f.colours[i] >> 16), static_cast<Uint8>(f.colours[i] >> 8),
                      static_cast<Uint8>(f.colours[i]), 255};
  SDL_SetPaletteColors(palette, cs, 0, 256);
  SDL_SetSurfacePalette(src, palette);
  SDL_Surface* dst = SDL_CreateSurface(640, 480, SDL_PIXELFORMAT_XRGB8888);
  if (!src || !dst || !SDL_BlitSurface(src, nullptr, dst, nullptr)) state.SkipWithError(SDL_GetError());
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::DoNotOptimize(dst->pixels);
    benchmark::ClobberMemory();
  }
  SDL_DestroySurface(dst);
  SDL_DestroySurface(src);
  SDL_DestroyPalette(palette);
}
BENCHMARK(BM_ConvertPlatformLayer);

// One whole presentation as the program runs it: the renderer chosen for this machine
// (or the one KRV_CIZICI names), at three window sizes, without and with the CRT filter.
// Wall time is what a frame costs the loop; CPU time counts every thread of the process.
void present_case(benchmark::State& state, const char* renderer) {
  // Hints rather than the environment: the platform layer may have read its environment already.
  if (!std::getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!std::getenv("SDL_AUDIO_DRIVER")) SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  setenv("KRV_OTO", "1", 1);
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", static_cast<int>(state.range(0)),
                static_cast<int>(state.range(1)));
  setenv("KRV_PENCERE", size, 1);
  unsetenv("KRV_KAYIT");
  if (renderer)
    setenv("KRV_CIZICI", renderer, 1);
  else
    unsetenv("KRV_CIZICI");
  // A virtual clock, so the 60 Hz pacing wait does not count.
  use_virtual_clock(1'000'000'000);
  if (init_video("bench", 0) != 0) {
    state.SkipWithError("no window");
    set_clock_source(nullptr);
    return;
  }
  state.SetLabel(SDL_GetRendererName(static_cast<SDL_Renderer*>(video_renderer_handle())));
  Frame f;
  std::copy(f.indices.begin(), f.indices.end(), primary_surface()->pixels);
  set_crt_filter(static_cast<int>(state.range(2)));
  set_side_style(1);
  present_frame();  // textures and tables for this size
  // Every frame differs from the last everywhere (the worst case: a fade or a new screen).
  uint8_t flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    uint8_t* p = primary_surface()->pixels;
    for (size_t i = 0; i < f.indices.size(); ++i) p[i] = static_cast<uint8_t>(f.indices[i] + flip);
    present_frame();
  }
  video_shutdown();
  set_crt_filter(0);
  unsetenv("KRV_CIZICI");
  set_clock_source(nullptr);
}

// The processor's composition alone (no renderer): the whole frame changing (a fade),
// or a ball-sized part of it (play), on one thread and on the threads the program uses.
void BM_Compose(benchmark::State& state) {
  Frame f;
  std::vector<uint32_t> picture(640 * 480);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = f.colours[f.indices[i]];
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const int crt = static_cast<int>(state.range(2));
  const bool whole = state.range(4) != 0;
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  set_compose_threads(static_cast<int32_t>(state.range(3)));
  const ComposeInput in{picture.data(), w, h, compute_layout(w, h, crt), crt, 1};
  compose_frame(in, out.data(), w);
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    if (whole) {
      for (uint32_t& v : picture) v ^= 0x010101u;
    } else {
      // An 8 x 8 ball moving across, and a paddle-sized strip near the foot.
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
          picture[static_cast<size_t>(200 + y) * 640 + (n * 3 + x) % 640] ^= 0x808080u;
      for (int32_t x = 0; x < 64; ++x) picture[450 * 640 + (n * 2 + x) % 640] ^= 0x404040u;
    }
    compose_frame(in, out.data(), w);
    benchmark::DoNotOptimize(out.data());
  }
  set_compose_threads(1);
  compose_forget();
}
BENCHMARK(BM_Compose)
    ->ArgNames({"w", "h", "crt", "threads", "whole"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Args({1280, 960, 0, 1, 1})
    ->Args({1920, 1080, 0, 1, 1})
    ->Args({1280, 960, 1, 1, 1})
    ->Args({1920, 1080, 1, 1, 1})
    ->Args({1920, 1080, 1, 2, 1})
    ->Args({1920, 1080, 1, 4, 1})
    ->Args({1280, 960, 1, 1, 0})
    ->Args({1920, 1080, 1, 1, 0});

// The filtered frame changing everywhere on one thread, by each inner loop this
// processor can run (pixels a step: 1 the plain loop, 4 the baseline SIMD, 2 and 8 AVX2).
void BM_ComposeLoop(benchmark::State& state) {
  const int32_t steps = static_cast<int32_t>(state.range(2));
  if (set_compose_pixels_per_step(steps) != steps) {
    state.SkipWithError("not on this processor");
    set_compose_pixels_per_step(8);
    return;
  }
  Frame f;
  std::vector<uint32_t> picture(640 * 480);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = f.colours[f.indices[i]];
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  set_compose_threads(1);
  const ComposeInput in{picture.data(), w, h, compute_layout(w, h, 1), 1, 1};
  compose_frame(in, out.data(), w);
  for (auto _ : state) {
    for (uint32_t& v : picture) v ^= 0x010101u;
    compose_frame(in, out.data(), w);
    benchmark::DoNotOptimize(out.data());
  }
  set_compose_pixels_per_step(8);
  compose_forget();
}
BENCHMARK(BM_ComposeLoop)
    ->ArgNames({"w", "h", "steps"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 4})
    ->Args({1920, 1080, 2})
    ->Args({1920, 1080, 8});

void BM_PresentChosen(benchmark::State& state) { present_case(state, nullptr); }
void BM_PresentSoftware(benchmark::State& state) { present_case(state, "software"); }
void BM_PresentOpenGL(benchmark::State& state) { present_case(state, "opengl"); }

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "crt"})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
  for (int crt : {0, 1})
    for (auto [w, h] : {std::pair{1280, 960}, std::pair{1920, 1080}, std::pair{2560, 1440}})
      b->Args({w, h, crt});
}
BENCHMARK(BM_PresentChosen)->Apply(sizes);
BENCHMARK(BM_PresentSoftware)->Apply(sizes);
BENCHMARK(BM_PresentOpenGL)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
