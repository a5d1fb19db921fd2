// Palette conversion of one 640 x 480 frame, ours beside the platform layer's own, and a
// whole presentation at 1280 x 960 on the software renderer with and without the CRT filter.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/clock.h"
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

void BM_PresentFrame1280x960(benchmark::State& state) {
  // Hints rather than the environment: the platform layer may have read its environment already.
  if (!std::getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  if (!std::getenv("SDL_AUDIO_DRIVER")) SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  setenv("KRV_OTO", "1", 1);
  setenv("KRV_PENCERE", "1280x960", 1);
  unsetenv("KRV_KAYIT");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // A virtual clock, so the 60 Hz pacing wait does not count.
  use_virtual_clock(1'000'000'000);
  if (init_video("bench", 0) != 0) {
    state.SkipWithError("no window");
    return;
  }
  state.SetLabel(SDL_GetRendererName(static_cast<SDL_Renderer*>(video_renderer_handle())));
  Frame f;
  std::copy(f.indices.begin(), f.indices.end(), primary_surface()->pixels);
  set_crt_filter(static_cast<int>(state.range(0)));
  set_side_style(1);
  for (auto _ : state) present_frame();
  video_shutdown();
  set_crt_filter(0);
  set_clock_source(nullptr);
}
BENCHMARK(BM_PresentFrame1280x960)->Arg(0)->Arg(1)->ArgName("crt")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
