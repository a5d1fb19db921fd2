// Opens a real window headless, presents a known picture and checks the captured frames.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "platform/clock.h"
#include "platform/compose.h"
#include "platform/crt.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/video.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

// 32 x 32 blocks; block (bx, by) has palette index 1 + bx + 20 * by.
uint8_t picture_index(int x, int y) { return static_cast<uint8_t>(1 + x / 32 + 20 * (y / 32)); }
Rgb palette_rgb(int i) { return Rgb{(i * 5) & 255, 255 - i, (i * 37) & 255}; }

void load_picture() {
  uint8_t entries[256 * 4];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = palette_rgb(i);
    entries[4 * i] = static_cast<uint8_t>(c.r);
    entries[4 * i + 1] = static_cast<uint8_t>(c.g);
    entries[4 * i + 2] = static_cast<uint8_t>(c.b);
    entries[4 * i + 3] = 0;
  }
  set_palette_entries(0, 256, entries);
  Surface* p = primary_surface();
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) p->pixels[y * p->pitch + x] = picture_index(x, y);
}

struct Capture {
  SDL_Surface* surface = nullptr;
  explicit Capture(const std::string& path) {
    if (SDL_Surface* raw = SDL_LoadBMP(path.c_str())) {
      surface = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888);
      SDL_DestroySurface(raw);
    }
  }
  ~Capture() { SDL_DestroySurface(surface); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  int width() const { return surface->w; }
  int height() const { return surface->h; }
  Rgb at(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return Rgb{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
               static_cast<int>(v & 255)};
  }
};

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want ("
                                       << want.r << "," << want.g << "," << want.b << ")";
}

int brightness(Rgb c) { return c.r + c.g + c.b; }

class Presentation : public ::testing::Test {
 protected:
  fs::path folder;
  uint64_t start_ms = 0;

  void SetUp() override {
    folder = fs::path(KRV_BUILD_DIR) / "test_output" / "platform" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
    setenv("KRV_OTO", "1", 1);
    setenv("KRV_KAYIT", folder.c_str(), 1);
    setenv("KRV_KAYIT_ARALIK", "0", 1);
    unsetenv("KRV_CRT");
    unsetenv("KRV_YAN");
    unsetenv("KRV_FPS");
    // A virtual clock: capture names are known and pacing waits cost nothing.
    start_ms = 100000 + 1000 * static_cast<uint64_t>(std::rand() % 1000);
    use_virtual_clock(start_ms * 1'000'000);
  }
  void TearDown() override {
    video_shutdown();
    set_crt_filter(0);
    set_side_style(1);
    for (const char* v :
         {"KRV_OTO", "KRV_KAYIT", "KRV_KAYIT_ARALIK", "KRV_PENCERE", "KRV_CRT", "KRV_YAN", "KRV_FPS"})
      unsetenv(v);
    set_clock_source(nullptr);
  }

  void open(const char* size) {
    setenv("KRV_PENCERE", size, 1);
    ASSERT_EQ(init_video("presentation test", 0), 0) << SDL_GetError();
    load_picture();
  }

  // Presents once and returns the path of its capture.
  std::string present() {
    char name[32];
    std::snprintf(name, sizeof name, "kare_%05u.bmp", static_cast<unsigned>(ticks_ms()));
    present_frame();
    return (folder / name).string();
  }

  // The capture at `path` is exactly a whole composition of the primary surface as it is now.
  static void expect_whole(const std::string& path, int w, int h, int crt, int style) {
    Capture c(path);
    ASSERT_NE(c.surface, nullptr) << path;
    ASSERT_EQ(c.width(), w);
    ASSERT_EQ(c.height(), h);
    std::vector<uint32_t> picture(640 * 480), want(static_cast<size_t>(w) * h);
    const Surface* p = primary_surface();
    convert_indexed_frame(p->pixels, p->pitch, palette_display_colours(),
                          reinterpret_cast<uint8_t*>(picture.data()), 640 * 4);
    // Into a buffer of its own: the composition kept for the window is not disturbed.
    compose_frame(ComposeInput{picture.data(), w, h, compute_layout(w, h, crt), crt, style}, want.data(), w);
    int64_t differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb g = c.at(x, y);
        const uint32_t v = want[static_cast<size_t>(y) * w + x];
        const bool same = g.r == static_cast<int>((v >> 16) & 255) &&
                          g.g == static_cast<int>((v >> 8) & 255) && g.b == static_cast<int>(v & 255);
        if (!same && differing++ == 0) {
          first_x = x;
          first_y = y;
        }
      }
    EXPECT_EQ(differing, 0) << "first at (" << first_x << "," << first_y << ")";
  }

  // The game pixel (gx, gy) seen through a layout.
  static void expect_picture(const Capture& c, const PresentLayout& l, int tolerance) {
    for (int by = 0; by < 15; by += 2)
      for (int bx = 0; bx < 20; bx += 3) {
        const int gx = bx * 32 + 16, gy = by * 32 + 16;
        const int wx = static_cast<int>(l.x + (gx + 0.5f) * l.scale);
        const int wy = static_cast<int>(l.y + (gy + 0.5f) * l.scale);
        EXPECT_TRUE(near(c.at(wx, wy), palette_rgb(picture_index(gx, gy)), tolerance))
            << "block " << bx << "," << by;
      }
  }
};

// The first frame waits for nothing it does not show: the sound device and gamepads
// start once it has been handed to the display.
TEST_F(Presentation, SoundAndGamepadsStartOnceTheFirstFrameShows) {
  audio_close();
  while (SDL_WasInit(SDL_INIT_GAMEPAD)) SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
  while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open("640x480");
  EXPECT_EQ(audio_is_open(), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMEPAD), 0u);
  expect_whole(present(), 640, 480, 0, 1);
  EXPECT_EQ(audio_is_open(), 1);
  EXPECT_NE(SDL_WasInit(SDL_INIT_GAMEPAD), 0u);
  // Later frames start nothing again.
  present();
  EXPECT_EQ(audio_is_open(), 1);
  audio_close();
}

TEST_F(Presentation, PlainPictureAtTwoSizesAndEachSideStyle) {
  struct Case {
    const char* size;
    int style;
  } cases[] = {{"1280x960", 0},  {"1280x960", 1},  {"1280x960", 2}, {"1920x1080", 0},
               {"1920x1080", 1}, {"1920x1080", 2}, {"1920x1080", 3}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << cs.size << " style " << cs.style);
    open(cs.size);
    set_side_style(cs.style);
    const std::string path = present();
    video_shutdown();
    advance_virtual_clock(5'000'000);
    ASSERT_TRUE(fs::exists(path)) << path;
    Capture c(path);
    ASSERT_NE(c.surface, nullptr);
    int w = 0, h = 0;
    std::sscanf(cs.size, "%dx%d", &w, &h);
    ASSERT_EQ(c.width(), w);
    ASSERT_EQ(c.height(), h);
    const PresentLayout l = compute_layout(w, h, 0);
    expect_picture(c, l, 2);
    if (l.x < 2) continue;  // 4:3: no margins, no decoration
    const int left = static_cast<int>(l.x) / 2;
    const int right = static_cast<int>(l.x + l.w) + left;
    for (int y : {5, h / 2, h - 5}) {
      const Rgb a = c.at(left, y), b = c.at(right, y);
      switch (cs.style) {
        case 1: {
          const uint32_t v = copper_row_colour(y, h);
          const Rgb want{static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
                         static_cast<int>(v & 255)};
          EXPECT_TRUE(near(a, want, 1)) << "left copper row " << y;
          EXPECT_TRUE(near(b, want, 1)) << "right copper row " << y;
          // Black edges next to the picture.
          EXPECT_TRUE(near(c.at(static_cast<int>(l.x) - 2, y), Rgb{0, 0, 0}, 0));
          EXPECT_TRUE(near(c.at(static_cast<int>(l.x + l.w) + 1, y), Rgb{0, 0, 0}, 0));
          break;
        }
        case 2:
          // A dimmed blur of a bright picture: not black, nothing above 110.
          EXPECT_GT(brightness(a), 20) << y;
          EXPECT_LE(std::max({a.r, a.g, a.b}), 111) << y;
          EXPECT_GT(brightness(b), 20) << y;
          EXPECT_LE(std::max({b.r, b.g, b.b}), 111) << y;
          break;
        default:
          EXPECT_TRUE(near(a, Rgb{0, 0, 0}, 0)) << "style " << cs.style << " leaves the margins black";
          EXPECT_TRUE(near(b, Rgb{0, 0, 0}, 0));
      }
    }
  }
}

TEST_F(Presentation, LetterboxAboveAndBelow) {
  open("1280x1200");
  set_side_style(1);
  const std::string path = present();
  Capture c(path);
  ASSERT_NE(c.surface, nullptr);
  const PresentLayout l = compute_layout(1280, 1200, 0);
  EXPECT_EQ(l.y, 120);
  expect_picture(c, l, 2);
  for (int x : {0, 640, 1279}) {
    EXPECT_TRUE(near(c.at(x, 60), Rgb{0, 0, 0}, 0));
    EXPECT_TRUE(near(c.at(x, 1140), Rgb{0, 0, 0}, 0));
  }
}

TEST_F(Presentation, CrtFilterScanlinesBarrelAndVignette) {
  open("1280x960");
  set_crt_filter(1);
  const std::string path = present();
  Capture c(path);
  ASSERT_NE(c.surface, nullptr);
  // In the middle the mesh is close to the identity: rows alternate bright (picture plus
  // glow) and dark (the scanline at alpha 110 over the foot of each game row).
  // (Renderers may round the mesh by half a pixel, so the phase of the pattern is not fixed.)
  int darker = 0;
  for (int wy = 461; wy < 500; ++wy) {
    const int above = brightness(c.at(640, wy - 1)), here = brightness(c.at(640, wy)),
              below = brightness(c.at(640, wy + 1));
    if (here * 10 < std::max(above, below) * 9) ++darker;
  }
  EXPECT_GE(darker, 18) << "scanlines at every game row";
  // The barrel bend pulls the corners in, leaving black; without the filter they show the picture.
  EXPECT_TRUE(near(c.at(3, 3), Rgb{0, 0, 0}, 0));
  EXPECT_TRUE(near(c.at(1276, 956), Rgb{0, 0, 0}, 0));
  // The middle of the left edge is not pulled in, but the vignette darkens it.
  const Rgb edge = c.at(12, 480);
  const Rgb plain = palette_rgb(picture_index(6, 240));
  EXPECT_GT(brightness(edge), 0);
  EXPECT_LT(brightness(edge), brightness(plain) + 0.32 * brightness(plain));

  set_crt_filter(0);
  advance_virtual_clock(1'000'000);
  Capture off(present());
  ASSERT_NE(off.surface, nullptr);
  EXPECT_TRUE(near(off.at(3, 3), palette_rgb(picture_index(1, 1)), 2));
}

TEST_F(Presentation, CrtAtGameSizeStillEnlargesByTwoAndStripesAtThree) {
  open("640x480");
  set_crt_filter(1);
  Capture small(present());
  ASSERT_NE(small.surface, nullptr);
  EXPECT_EQ(small.width(), 640);
  EXPECT_GT(brightness(small.at(320, 240)), 0);
  video_shutdown();
  // At 1920 x 1080, k = 3: the stripe mask tints neighbouring columns differently.
  open("1920x1080");
  set_side_style(0);
  advance_virtual_clock(1'000'000);
  Capture big(present());
  ASSERT_NE(big.surface, nullptr);
  EXPECT_TRUE(near(big.at(100, 540), Rgb{0, 0, 0}, 0)) << "CRT with no side style keeps margins black";
  const Rgb a = big.at(960, 541), b = big.at(961, 541);
  EXPECT_NE(a.r - a.g, b.r - b.g) << "adjacent columns carry different stripe colours";
}

TEST_F(Presentation, CopperStripRefilledOnlyWhenHeightChanges) {
  open("1920x1080");
  set_side_style(1);
  unsetenv("KRV_KAYIT");
  SDL_Window* window = static_cast<SDL_Window*>(video_window_handle());
  const uint32_t fills = copper_fill_count();
  present_frame();
  EXPECT_EQ(copper_fill_count(), fills + 1);
  present_frame();
  EXPECT_EQ(copper_fill_count(), fills + 1);
  SDL_SetWindowSize(window, 2000, 1080);
  SDL_SyncWindow(window);
  present_frame();
  EXPECT_EQ(copper_fill_count(), fills + 1) << "a width change keeps the strip";
  SDL_SetWindowSize(window, 2000, 1000);
  SDL_SyncWindow(window);
  present_frame();
  present_frame();
  EXPECT_EQ(copper_fill_count(), fills + 2) << "a height change refills it once";
  SDL_SetWindowSize(window, 1333, 1000);  // exactly 4:3: no decoration drawn at all
  SDL_SyncWindow(window);
  present_frame();
  EXPECT_EQ(copper_fill_count(), fills + 2);
}

// The software renderer composes into the window itself, over the frame before: after a
// change in one place and after a resize, the window shows exactly a whole composition
// of the picture it now holds.
TEST_F(Presentation, ComposedWindowAfterAChangeAndAResizeIsWhole) {
  struct Case {
    int crt, style;
  } cases[] = {{0, 2}, {1, 1}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(testing::Message() << "crt " << cs.crt << " style " << cs.style);
    open("1920x1080");
    if (std::string(SDL_GetRendererName(static_cast<SDL_Renderer*>(video_renderer_handle()))) != "software")
      GTEST_SKIP() << "the processor composes for the software renderer only";
    set_crt_filter(cs.crt);
    set_side_style(cs.style);
    SDL_Window* window = static_cast<SDL_Window*>(video_window_handle());
    present();
    advance_virtual_clock(17'000'000);
    // One block of the picture changes: only its part of the window is composed again.
    Surface* p = primary_surface();
    for (int y = 200; y < 232; ++y)
      for (int x = 320; x < 352; ++x) p->pixels[y * p->pitch + x] = 3;
    expect_whole(present(), 1920, 1080, cs.crt, cs.style);
    advance_virtual_clock(17'000'000);
    SDL_SetWindowSize(window, 1600, 1000);
    SDL_SyncWindow(window);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) p->pixels[y * p->pitch + x] = 7;
    expect_whole(present(), 1600, 1000, cs.crt, cs.style);
    video_shutdown();
    advance_virtual_clock(17'000'000);
  }
}

// Rows of the picture are converted again only when their indices or colours changed:
// whatever was drawn over a row (overlay, cursor, a full-colour frame) is gone once it
// is no longer asked for, and a colour change shows with the same indices.
TEST_F(Presentation, PictureRowsFollowWhatWasDrawnOverThemAndThePalette) {
  open("1280x960");
  set_side_style(0);
  std::vector<uint32_t> overlay(640 * 480, 0);
  for (int y = 100; y < 140; ++y)
    for (int x = 100; x < 140; ++x) overlay[y * 640 + x] = 0x80FF00FFu;
  std::vector<uint32_t> rgb(640 * 480, 0xFF204080u);
  uint8_t entry[4] = {9, 200, 77, 0};
  struct Step {
    const char* what;
    std::function<void()> before;  // drawn over the frame presented first
    std::function<void()> after;   // back to the plain picture, or a change of it
  } steps[] = {
      {"overlay", [&] { set_overlay(overlay.data()); }, [] { set_overlay(nullptr); }},
      {"cursor",
       [] {
         set_cursor_visible(1);
         set_mouse_position(300, 470);
       },
       [] { set_cursor_visible(0); }},
      {"full-colour frame", [&] { present_rgb_frame(rgb.data()); }, [] {}},
      {"palette", [] {}, [&] { set_palette_entries(picture_index(0, 0), 1, entry); }},
      {"indices", [] {},
       [] {
         Surface* p = primary_surface();
         for (int x = 0; x < 640; ++x) p->pixels[300 * p->pitch + x] = 5;
       }},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.before();
    present();
    advance_virtual_clock(17'000'000);
    st.after();
    expect_whole(present(), 1280, 960, 0, 0);
    advance_virtual_clock(17'000'000);
  }
}

TEST_F(Presentation, OverlayCursorAndFullColourFrame) {
  open("1280x960");
  std::vector<uint32_t> overlay(640 * 480, 0);
  for (int y = 100; y < 140; ++y)
    for (int x = 100; x < 140; ++x) overlay[y * 640 + x] = 0xFFFF00FFu;
  set_overlay(overlay.data());
  set_cursor_visible(1);
  set_mouse_position(300, 200);
  Capture c(present());
  set_overlay(nullptr);
  ASSERT_NE(c.surface, nullptr);
  EXPECT_TRUE(near(c.at(2 * 120, 2 * 120), Rgb{255, 0, 255}, 1));
  EXPECT_TRUE(near(c.at(2 * 160, 2 * 120), palette_rgb(picture_index(160, 120)), 2));
  EXPECT_TRUE(near(c.at(2 * 300 + 1, 2 * 200 + 1), Rgb{0, 0, 0}, 1)) << "cursor tip";
  EXPECT_TRUE(near(c.at(2 * 301 + 1, 2 * 205 + 1), Rgb{255, 255, 255}, 1)) << "cursor body";

  std::vector<uint32_t> rgb(640 * 480, 0xFF204080u);
  advance_virtual_clock(1'000'000);
  char name[32];
  std::snprintf(name, sizeof name, "kare_%05u.bmp", static_cast<unsigned>(ticks_ms()));
  present_rgb_frame(rgb.data());
  set_cursor_visible(0);
  Capture full((folder / name).string());
  ASSERT_NE(full.surface, nullptr);
  EXPECT_TRUE(near(full.at(50, 50), Rgb{0x20, 0x40, 0x80}, 1));
  EXPECT_TRUE(near(full.at(2 * 301 + 1, 2 * 205 + 1), Rgb{255, 255, 255}, 1))
      << "cursor over a full-colour frame";
  // The next presentation shows the primary surface again.
  advance_virtual_clock(1'000'000);
  Capture back(present());
  ASSERT_NE(back.surface, nullptr);
  EXPECT_TRUE(near(back.at(50, 50), palette_rgb(picture_index(25, 25)), 2));
}

TEST_F(Presentation, CaptureIntervalNamesAndRateLog) {
  open("1280x960");
  unsetenv("KRV_KAYIT_ARALIK");  // one capture per second
  setenv("KRV_FPS", "1", 1);
  // Captures persist their last time across runs of this process; start well clear of it.
  use_virtual_clock((start_ms + 2'000'000) * 1'000'000);
  const uint64_t first = ticks_ms();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 70; ++i) present_frame();  // timer pacing: 70 x 16.67 ms on the virtual clock
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GE(ticks_ms() - first, 1166u);
  EXPECT_LE(ticks_ms() - first, 1168u);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.size(), std::string("kare_0000000.bmp").size()) << name;
    EXPECT_EQ(name.rfind("kare_", 0), 0u) << name;
    ++files;
  }
  EXPECT_EQ(files, 2) << "the first presentation, then one a second later";
  char want[32];
  std::snprintf(want, sizeof want, "kare_%05u.bmp", static_cast<unsigned>(first));
  EXPECT_TRUE(fs::exists(folder / want));
  unsigned long long at = 0;
  int count = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "[fps %llu] %d\n", &at, &count), 2) << log;
  EXPECT_GE(at - first, 1000u);
  EXPECT_GE(count, 60);
  EXPECT_LE(count, 62);
  // Beside the count, every frame interval of that second (virtual time: 1/60 s each).
  const size_t listed = log.find("\n[aralik ");
  ASSERT_NE(listed, std::string::npos) << log;
  unsigned long long listed_at = 0;
  int used = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + listed + 1, "[aralik %llu] %n", &listed_at, &used), 1) << log;
  EXPECT_EQ(listed_at, at);
  std::vector<unsigned long long> intervals;
  for (const char* p = log.c_str() + listed + 1 + used; *p >= '0' && *p <= '9';) {
    char* end = nullptr;
    intervals.push_back(std::strtoull(p, &end, 10));
    p = *end == ',' ? end + 1 : end;
  }
  EXPECT_GE(static_cast<int>(intervals.size()), count - 1);
  EXPECT_LE(static_cast<int>(intervals.size()), count);
  for (const unsigned long long us : intervals) {
    EXPECT_GE(us, 16666u);
    EXPECT_LE(us, 16667u);
  }
  EXPECT_EQ(timer_pacing(), 1) << "a display without a 59-61 Hz rate paces by timer";
}

namespace {
std::vector<std::string> presented;
void note_presented(const char* capture) { presented.emplace_back(capture ? capture : "-"); }
}  // namespace

// The host hears of every presented frame, with the capture written of it, after the
// capture is on disk.
TEST_F(Presentation, TheHostHearsOfEveryFrameAndItsCapture) {
  open("640x480");
  unsetenv("KRV_KAYIT_ARALIK");  // one capture per second
  use_virtual_clock((start_ms + 4'000'000) * 1'000'000);
  presented.clear();
  set_presented_listener(note_presented);
  const std::string first = present();
  for (int i = 0; i < 64; ++i) present_frame();
  set_presented_listener(nullptr);
  present_frame();
  ASSERT_EQ(presented.size(), 65u);
  EXPECT_EQ(presented[0], first);
  EXPECT_TRUE(fs::exists(first));
  int captures = 0;
  for (const std::string& p : presented)
    if (p != "-") {
      ++captures;
      EXPECT_TRUE(fs::exists(p)) << p;
    }
  EXPECT_EQ(captures, 2) << "the first frame and one a second later";
}

struct SinkCall {
  int32_t pitch, width, height, x, y, w, h;
  std::vector<uint32_t> pixels;  // the frame as given
};
std::vector<SinkCall> sink_calls;
void note_sink(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t w, int32_t h) {
  sink_calls.push_back({pitch, width, height, x, y, w, h,
                        std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(pitch) * height)});
}

TEST_F(Presentation, AFrameSinkGetsTheWholeFrameThenOnlyWhatChangedAndCapturesStillWork) {
  open("800x600");
  sink_calls.clear();
  set_frame_sink(note_sink);
  const std::string first = present();
  present();  // nothing changed
  // One game pixel, seen at (100 * 1.25, 100 * 1.25) in the window.
  Surface* p = primary_surface();
  p->pixels[100 * p->pitch + 100] = 0;
  const std::string third = present();
  set_frame_sink(nullptr);
  ASSERT_EQ(sink_calls.size(), 3u);
  for (const SinkCall& c : sink_calls) {
    EXPECT_EQ(c.width, 800);
    EXPECT_EQ(c.height, 600);
    EXPECT_GE(c.pitch, 800);
  }
  const SinkCall& whole = sink_calls[0];
  EXPECT_TRUE(whole.x == 0 && whole.y == 0 && whole.w == 800 && whole.h == 600)
      << whole.x << "," << whole.y << " " << whole.w << "x" << whole.h;
  EXPECT_EQ(sink_calls[1].w, 0) << "an unchanged frame";
  const SinkCall& one = sink_calls[2];
  EXPECT_GT(one.w, 0);
  EXPECT_TRUE(one.x <= 125 && one.x + one.w > 125 && one.y <= 125 && one.y + one.h > 125)
      << one.x << "," << one.y << " " << one.w << "x" << one.h;
  EXPECT_LT(static_cast<int64_t>(one.w) * one.h, 800 * 600 / 4);
  // The frames given are the pictures the captures show, the changed pixel included.
  for (const auto& [path, call] : {std::pair{first, &sink_calls[0]}, std::pair{third, &sink_calls[2]}}) {
    const Capture c(path);
    ASSERT_NE(c.surface, nullptr) << path;
    ASSERT_EQ(c.width(), 800);
    int differing = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const uint32_t v = call->pixels[static_cast<size_t>(y) * call->pitch + x];
        const Rgb got = c.at(x, y);
        if (got.r != static_cast<int>((v >> 16) & 255) || got.g != static_cast<int>((v >> 8) & 255) ||
            got.b != static_cast<int>(v & 255))
          ++differing;
      }
    EXPECT_EQ(differing, 0) << path;
  }
  EXPECT_TRUE(near(Capture(third).at(125, 125), palette_rgb(0), 0));
  EXPECT_TRUE(near(Capture(first).at(125, 125), palette_rgb(picture_index(100, 100)), 0));
}

TEST_F(Presentation, EnvironmentSelectsWindowSizeFilterAndSides) {
  setenv("KRV_CRT", "1", 1);
  setenv("KRV_YAN", "3", 1);
  open("800");
  EXPECT_EQ(crt_filter(), 1);
  EXPECT_EQ(side_style(), 3);
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(video_window_handle()), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 960);
  Capture c(present());
  ASSERT_NE(c.surface, nullptr);
  EXPECT_EQ(c.width(), 800);
  EXPECT_EQ(c.height(), 960);
}

TEST(PresentationLifecycle, NothingHappensWithoutWindowAndShutdownIsRepeatable) {
  EXPECT_EQ(video_is_open(), 0);
  present_frame();
  video_shutdown();
  video_shutdown();
  EXPECT_EQ(primary_surface(), nullptr);
  EXPECT_EQ(is_fullscreen(), 0);
}

}  // namespace
