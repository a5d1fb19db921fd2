// The window picture as each renderer on this machine shows it, read back and compared
// with the plain reference of the filter's formulas.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/surface.h"
#include "platform/video.h"
#include "tests/platform/crt_reference.h"

namespace {

using namespace crt_reference;

struct Shown {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
};

namespace fs = std::filesystem;

// Presents once with a capture and reads the captured window back.
Shown present_and_read(const fs::path& folder) {
  Shown s;
  fs::remove_all(folder);
  fs::create_directories(folder);
  setenv("KRV_KAYIT", folder.c_str(), 1);
  setenv("KRV_KAYIT_ARALIK", "0", 1);
  char name[32];
  std::snprintf(name, sizeof name, "kare_%05u.bmp", static_cast<unsigned>(ticks_ms()));
  present_frame();
  unsetenv("KRV_KAYIT");
  unsetenv("KRV_KAYIT_ARALIK");
  SDL_Surface* shot = SDL_LoadBMP((folder / name).c_str());
  if (!shot) return s;
  SDL_Surface* rgb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_XRGB8888);
  SDL_DestroySurface(shot);
  if (!rgb) return s;
  s.w = rgb->w;
  s.h = rgb->h;
  s.pixels.resize(static_cast<size_t>(s.w) * s.h);
  for (int y = 0; y < s.h; ++y)
    std::memcpy(&s.pixels[static_cast<size_t>(y) * s.w],
                static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch,
                static_cast<size_t>(s.w) * 4);
  SDL_DestroySurface(rgb);
  return s;
}

struct Case {
  const char* renderer;
  int w, h, crt, style;
  int limit;           // no channel further from the reference than this
  double within_four;  // at least this share of channels within 4
};

class RendererPicture : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    setenv("KRV_OTO", "1", 1);
    unsetenv("KRV_KAYIT");
    unsetenv("KRV_CRT");
    unsetenv("KRV_YAN");
    use_virtual_clock(1'000'000'000);
  }
  void TearDown() override {
    video_shutdown();
    set_crt_filter(0);
    set_side_style(1);
    for (const char* v : {"KRV_OTO", "KRV_PENCERE", "KRV_CIZICI"}) unsetenv(v);
    set_clock_source(nullptr);
  }
};

// Stated tolerances: the software renderer shows the processor's composition (within 4
// of the formulas, see the composition test); OpenGL samples and blends in its own
// fixed point and rasterises the mesh by its own rule, so a few pixels along the bent
// outline and where sampling rounds the other way are further off.
TEST_P(RendererPicture, MatchesReferenceFormulas) {
  const Case cs = GetParam();
  setenv("KRV_CIZICI", cs.renderer, 1);
  setenv("KRV_PENCERE", (std::to_string(cs.w) + "x" + std::to_string(cs.h)).c_str(), 1);
  ASSERT_EQ(init_video("renderer picture test", 0), 0) << SDL_GetError();
  const char* name = SDL_GetRendererName(static_cast<SDL_Renderer*>(video_renderer_handle()));
  if (std::string(name) != cs.renderer) GTEST_SKIP() << "renderer " << cs.renderer << " not offered here";
  // 256 colours of unrelated values, every game pixel a different index from its neighbours.
  uint8_t entries[256 * 4];
  uint32_t seed = 4242;
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1664525u + 1013904223u;
    for (int c = 0; c < 3; ++c) entries[4 * i + c] = static_cast<uint8_t>(seed >> (8 + 8 * c));
    entries[4 * i + 3] = 0;
  }
  set_palette_entries(0, 256, entries);
  Surface* primary = primary_surface();
  ASSERT_NE(primary, nullptr);
  Picture picture(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint8_t v = static_cast<uint8_t>(seed >> 24);
      primary->pixels[y * primary->pitch + x] = v;
      picture[static_cast<size_t>(y) * 640 + x] = 0xFF000000u | palette_display_colours()[v];
    }
  set_crt_filter(cs.crt);
  set_side_style(cs.style);
  const Shown shown = present_and_read(fs::path(KRV_BUILD_DIR) / "test_output" / "platform" /
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_EQ(shown.w, cs.w);
  ASSERT_EQ(shown.h, cs.h);
  const PresentLayout l = compute_layout(cs.w, cs.h, cs.crt);
  Reference ref{picture, cs.w, cs.h, l.k, cs.crt, cs.style, l, {}, {}};
  if (cs.crt) ref.rasterise_mesh();
  int64_t beyond = 0, within = 0, channels = 0;
  int first_x = -1, first_y = -1, got = 0, want = 0;
  for (int y = 0; y < cs.h; ++y)
    for (int x = 0; x < cs.w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int r = ref.pixel(x, y, c), g = channel(shown.pixels[static_cast<size_t>(y) * cs.w + x], c);
        const int d = std::abs(r - g);
        ++channels;
        within += d <= 4;
        if (d > cs.limit && ++beyond == 1) {
          first_x = x;
          first_y = y;
          got = g;
          want = r;
        }
      }
  EXPECT_LE(beyond, cs.crt && std::string(cs.renderer) == "opengl" ? channels / 500 : 0)
      << name << ": first at (" << first_x << "," << first_y << ") got " << got << " want " << want;
  EXPECT_GE(static_cast<double>(within) / channels, cs.within_four) << name;
}

INSTANTIATE_TEST_SUITE_P(EachRenderer, RendererPicture,
                         ::testing::Values(Case{"software", 1280, 960, 1, 1, 4, 0.999},
                                           Case{"software", 1920, 1080, 1, 2, 4, 0.999},
                                           Case{"software", 1920, 1080, 0, 1, 2, 1.0},
                                           Case{"opengl", 1280, 960, 1, 1, 24, 0.97},
                                           Case{"opengl", 1920, 1080, 1, 2, 24, 0.97},
                                           Case{"opengl", 1920, 1080, 0, 1, 8, 0.99}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return std::string(c.renderer) + "_" + std::to_string(c.w) + "x" +
                                  std::to_string(c.h) + (c.crt ? "_crt" : "_plain") + "_style" +
                                  std::to_string(c.style);
                         });

}  // namespace
