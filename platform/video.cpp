#include "platform/video.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/folders.h"
#include "audio/mixer.h"
#include "platform/clock.h"
#include "platform/compose.h"
#include "platform/cpus.h"
#include "platform/crt.h"
#include "platform/input.h"
#include "platform/page_warm.h"
#include "platform/renderer_choice.h"
#include "platform/start_trace.h"
#include "platform/surface.h"
#include "platform/window_icon.h"

namespace {

constexpr uint64_t FRAME_NS = 16666666;
constexpr uint64_t STALL_NS = 66666664;
constexpr int32_t DEFAULT_WINDOW_WIDTH = 1280;
constexpr int32_t DEFAULT_WINDOW_HEIGHT = 960;

struct Presentation {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* streaming = nullptr;
  SDL_Texture* intermediate = nullptr;
  int32_t k = 0;
  bool timer_pacing = true;
  bool own_composition = false;  // the software renderer: the frame is composed here
  uint64_t deadline_ns = 0;
  const uint32_t* rgb_frame = nullptr;
  const uint32_t* overlay = nullptr;
  bool cursor_visible = false;
  bool automatic = false;
  char capture_path[1024] = {};
  uint32_t capture_count = 0;
  uint32_t last_capture_ms = 0;
  void (*presented_listener)(const char* capture_path) = nullptr;
  FullscreenHost fullscreen_host{};
  FrameSink frame_sink = nullptr;
  std::vector<uint32_t> sink_frame;  // the composed frame the sink shows
  uint64_t rate_count = 0;
  uint64_t rate_start_ms = 0;
  uint64_t rate_last_ns = 0;
  std::string rate_intervals;  // this second's frame intervals in microseconds
  // The per-frame trace: when the last pacing wait ended, what the frame composed.
  bool frame_trace = false;
  uint64_t trace_paced_ns = 0;
  int64_t trace_area = -1;
  uint64_t trace_composed_ns = 0;
  // Sized when the window opens: a launcher command that never opens one does not pay for them.
  std::vector<uint32_t> picture;
  SDL_Texture* frame = nullptr;  // composed output, software renderer only
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  // The software renderer: the frame is composed straight into the window's surface and
  // only the part that changed is handed to the display; the whole of it after an exposure.
  bool into_window = false;
  bool whole_update = true;
  bool rest_started = false;  // sound and gamepads, after the first frame
  // What the rows of `picture` were converted from, so that only rows whose indices or
  // colours changed are converted again; a row drawn over since (overlay, cursor, a
  // full-colour frame) is not made from them and converted in any case.
  std::vector<uint8_t> made_indices;
  uint32_t made_colours[PALETTE_SIZE] = {};
  std::vector<uint8_t> row_made = std::vector<uint8_t>(SCREEN_HEIGHT, 0);
};

Presentation state;
// The window surface's pages, made ready while the start menu loads; the first frame
// would otherwise take them in one by one as it composes.
PageWarmer surface_pages;

// The software cursor: '#' black, ' ' transparent, anything else white.
constexpr const char* CURSOR_ROWS[] = {
    "#",        "##",       "#o#",       "#oo#",       "#ooo#",       "#oooo#",
    "#ooooo#",  "#oooooo#", "#ooooooo#", "#oooooooo#", "#ooooo#####", "#oo#oo#",
    "#o# #oo#", "##  #oo#", "#    #oo#", "     #oo#",  "      ##",
};

const char* env(const char* name) { return std::getenv(name); }

long env_long(const char* text) { return std::strtol(text, nullptr, 10); }

void decide_capture() {
  const char* folder = env("KRV_KAYIT");
  if (!folder) return;
  const char* interval_text = env("KRV_KAYIT_ARALIK");
  const uint32_t interval = interval_text ? static_cast<uint32_t>(env_long(interval_text)) : 1000u;
  const uint32_t now = static_cast<uint32_t>(observed_ticks_ms());
  if (!capture_due(state.capture_count != 0, state.last_capture_ms, now, interval)) return;
  std::snprintf(state.capture_path, sizeof state.capture_path, "%s/kare_%05u.bmp", folder, now);
  ++state.capture_count;
  state.last_capture_ms = now;
}

void log_rate() {
  if (!env("KRV_FPS")) return;
  ++state.rate_count;
  // Every interval between presentations, not only their count, so that a measurement
  // can see the slow frames a once-a-second rate hides.
  const uint64_t now_ns = observed_ticks_ns();
  if (state.rate_last_ns != 0) {
    char text[24];
    std::snprintf(text, sizeof text, "%s%llu", state.rate_intervals.empty() ? "" : ",",
                  static_cast<unsigned long long>((now_ns - state.rate_last_ns) / 1000));
    state.rate_intervals += text;
  }
  state.rate_last_ns = now_ns;
  const uint64_t now = observed_ticks_ms();
  if (state.rate_start_ms == 0) state.rate_start_ms = now;
  if (now - state.rate_start_ms >= 1000) {
    std::fprintf(stderr, "[fps %llu] %d\n[aralik %llu] %s\n", static_cast<unsigned long long>(now),
                 static_cast<int>(state.rate_count), static_cast<unsigned long long>(now),
                 state.rate_intervals.c_str());
    state.rate_intervals.clear();
    state.rate_count = 0;
    state.rate_start_ms = now;
  }
}

// The primary surface into `picture`, the rows that changed since they were made.
void convert_changed_rows(const Surface* primary, const uint32_t* colours) {
  const bool same_colours = std::memcmp(colours, state.made_colours, sizeof state.made_colours) == 0;
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* source = primary->pixels + static_cast<size_t>(y) * primary->pitch;
    uint8_t* made = &state.made_indices[static_cast<size_t>(y) * SCREEN_WIDTH];
    if (same_colours && state.row_made[y] && std::memcmp(source, made, SCREEN_WIDTH) == 0) continue;
    uint32_t* row = &state.picture[static_cast<size_t>(y) * SCREEN_WIDTH];
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) row[x] = colours[source[x]];
    std::memcpy(made, source, SCREEN_WIDTH);
    state.row_made[y] = 1;
  }
  std::memcpy(state.made_colours, colours, sizeof state.made_colours);
}

// `composed`: into `picture`, which the composition here reads next.
void build_picture_into(uint8_t* dest, int pitch, bool composed) {
  if (composed) {
    const Surface* primary = primary_surface();
    if (state.rgb_frame || !primary || primary->width != SCREEN_WIDTH || primary->height != SCREEN_HEIGHT) {
      std::fill(state.row_made.begin(), state.row_made.end(), 0);
    } else {
      convert_changed_rows(primary, palette_display_colours());
      if (state.overlay) std::fill(state.row_made.begin(), state.row_made.end(), 0);
    }
    if (state.rgb_frame)
      std::memcpy(dest, state.rgb_frame, sizeof(uint32_t) * SCREEN_WIDTH * SCREEN_HEIGHT);
    else if (state.overlay)
      blend_overlay(dest, pitch, state.overlay);
    if (state.cursor_visible) {
      int32_t mx = 0, my = 0;
      get_mouse_position(&mx, &my);
      draw_cursor(dest, pitch, mx, my);
      const int64_t rows = static_cast<int64_t>(sizeof CURSOR_ROWS / sizeof CURSOR_ROWS[0]);
      for (int64_t y = std::max<int64_t>(my, 0); y < std::min<int64_t>(my + rows, SCREEN_HEIGHT); ++y)
        state.row_made[static_cast<size_t>(y)] = 0;
    }
    return;
  }
  if (state.rgb_frame) {
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
      std::memcpy(dest + static_cast<size_t>(y) * pitch,
                  state.rgb_frame + static_cast<size_t>(y) * SCREEN_WIDTH, SCREEN_WIDTH * 4);
  } else {
    const Surface* primary = primary_surface();
    if (primary && primary->width == SCREEN_WIDTH && primary->height == SCREEN_HEIGHT)
      convert_indexed_frame(primary->pixels, primary->pitch, palette_display_colours(), dest, pitch);
    if (state.overlay) blend_overlay(dest, pitch, state.overlay);
  }
  if (state.cursor_visible) {
    int32_t mx = 0, my = 0;
    get_mouse_position(&mx, &my);
    draw_cursor(dest, pitch, mx, my);
  }
}

void build_picture() {
  void* pixels = nullptr;
  int pitch = 0;
  if (!SDL_LockTexture(state.streaming, nullptr, &pixels, &pitch)) return;
  build_picture_into(static_cast<uint8_t*>(pixels), pitch, false);
  SDL_UnlockTexture(state.streaming);
}

// Composes into the window's own surface, which the software renderer draws into too
// (so captures read it), and shows the part that changed. False when the surface is not
// 32-bit XRGB/ARGB: then the frame goes through a texture.
bool present_into_window() {
  surface_pages.finish();  // before SDL may replace the surface
  SDL_Surface* surface = SDL_GetWindowSurface(state.window);
  if (!surface ||
      (surface->format != SDL_PIXELFORMAT_XRGB8888 && surface->format != SDL_PIXELFORMAT_ARGB8888) ||
      surface->pitch % 4 != 0 || surface->w <= 0 || surface->h <= 0)
    return false;
  const int crt_on = crt_filter() != 0;
  const PresentLayout layout = compute_layout(surface->w, surface->h, crt_on);
  state.k = layout.k;
  const ComposeInput in{state.picture.data(), surface->w, surface->h, layout, crt_on, side_style()};
  compose_frame(in, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
  if (state.frame_trace) state.trace_composed_ns = observed_ticks_ns();
  // The changed runs rather than the rectangle around them: a ball near the top and the
  // paddle at the foot, or a colour cycling in scattered pixels, would otherwise hand over
  // most of the window, and the display server copies what it is given.
  constexpr int32_t MOST_PARTS = COMPOSE_MOST_RUNS;
  static ComposeRect parts[MOST_PARTS];
  static SDL_Rect rects[MOST_PARTS];
  int32_t count = compose_changed_runs(parts, MOST_PARTS);
  if (state.whole_update) {
    parts[0] = ComposeRect{0, 0, surface->w, surface->h};
    count = 1;
  }
  state.whole_update = false;
  if (state.frame_trace) {
    state.trace_area = 0;
    for (int32_t i = 0; i < count; ++i) state.trace_area += static_cast<int64_t>(parts[i].w) * parts[i].h;
  }
  for (int32_t i = 0; i < count; ++i) rects[i] = SDL_Rect{parts[i].x, parts[i].y, parts[i].w, parts[i].h};
  if (count > 0) SDL_UpdateWindowSurfaceRects(state.window, rects, count);
  return true;
}

// The display lost the window's picture (uncovered, shown again): show all of it next.
bool SDLCALL watch_exposure(void*, SDL_Event* event) {
  if (event->type == SDL_EVENT_WINDOW_EXPOSED || event->type == SDL_EVENT_WINDOW_SHOWN ||
      event->type == SDL_EVENT_WINDOW_RESTORED || event->type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED)
    state.whole_update = true;
  return true;
}

// The streaming texture of the output's size; true when it was made anew (it then holds
// nothing yet).
bool frame_texture(int32_t w, int32_t h) {
  if (state.frame && state.frame_width == w && state.frame_height == h) return false;
  if (state.frame) SDL_DestroyTexture(state.frame);
  state.frame =
      SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  state.frame_width = state.frame ? w : 0;
  state.frame_height = state.frame ? h : 0;
  if (state.frame) {
    SDL_SetTextureBlendMode(state.frame, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(state.frame, SDL_SCALEMODE_NEAREST);
  }
  return true;
}

// The frame sink shows the frame: it is composed into a buffer of its own, since a
// texture whose format is not the window's is converted whole on every unlock (as in
// the web page's). The renderer draws it only for a capture.
void present_to_sink(int32_t w, int32_t h, const ComposeInput& in) {
  const size_t size = static_cast<size_t>(w) * h;
  if (state.sink_frame.size() != size) {
    state.sink_frame.assign(size, 0);
    compose_forget();
  }
  const ComposeRect changed = compose_frame(in, state.sink_frame.data(), w);
  state.frame_sink(state.sink_frame.data(), w, w, h, changed.x, changed.y, changed.w, changed.h);
  if (state.capture_path[0] == '\0') return;
  frame_texture(w, h);
  if (!state.frame) return;
  SDL_UpdateTexture(state.frame, nullptr, state.sink_frame.data(), w * 4);
  SDL_SetRenderTarget(state.renderer, nullptr);
  SDL_RenderTexture(state.renderer, state.frame, nullptr, nullptr);
}

// The software renderer: the whole frame is composed on the processor into one
// streaming texture of the output's size, which the renderer then copies as it is.
void present_composed(int32_t w, int32_t h) {
  build_picture_into(reinterpret_cast<uint8_t*>(state.picture.data()), SCREEN_WIDTH * 4, true);
  const int crt_on = crt_filter() != 0;
  const PresentLayout layout = compute_layout(w, h, crt_on);
  state.k = layout.k;
  const ComposeInput in{state.picture.data(), w, h, layout, crt_on, side_style()};
  if (state.frame_sink) {
    present_to_sink(w, h, in);
    return;
  }
  if (frame_texture(w, h)) compose_forget();  // a new texture holds nothing yet
  if (!state.frame) return;
  // The software renderer's streaming texture is its own pixels and keeps them between
  // locks, so only what changed is composed again; were the buffer to move, the
  // composition notices and does the whole frame.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(state.frame, nullptr, &pixels, &pitch)) {
    compose_frame(in, static_cast<uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(state.frame);
  }
  SDL_SetRenderTarget(state.renderer, nullptr);
  SDL_RenderTexture(state.renderer, state.frame, nullptr, nullptr);
}

void replace_intermediate(int32_t k) {
  if (k == state.k && state.intermediate) return;
  if (state.intermediate) SDL_DestroyTexture(state.intermediate);
  state.intermediate = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_TARGET,
                                         SCREEN_WIDTH * k, SCREEN_HEIGHT * k);
  if (state.intermediate) {
    SDL_SetTextureScaleMode(state.intermediate, SDL_SCALEMODE_LINEAR);
    SDL_SetTextureBlendMode(state.intermediate, SDL_BLENDMODE_NONE);
    state.k = k;
  } else {
    state.k = 0;
  }
}

// Writes the frame's capture when one is due; the path written, or null.
const char* capture_window() {
  if (state.capture_path[0] == '\0') return nullptr;
  static char written[sizeof state.capture_path];
  std::memcpy(written, state.capture_path, sizeof written);
  if (SDL_Surface* shot = SDL_RenderReadPixels(state.renderer, nullptr)) {
    // One file format whichever renderer drew the window: 32-bit with opaque alpha.
    SDL_Surface* argb =
        shot->format == SDL_PIXELFORMAT_ARGB8888 ? shot : SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ARGB8888);
    if (argb) SDL_SaveBMP(argb, state.capture_path);
    if (argb && argb != shot) SDL_DestroySurface(argb);
    SDL_DestroySurface(shot);
  }
  state.capture_path[0] = '\0';
  return written;
}

// What the first frame does not need, started once it shows.
void start_rest() {
  if (state.rest_started) return;
  state.rest_started = true;
  // Gamepads are an addition: without them (no device access) the game runs on as ever.
  SDL_InitSubSystem(SDL_INIT_GAMEPAD);
  audio_open();
  start_trace("sound and gamepads");
}

void frame_presented(const char* capture) {
  start_trace_first_frame();
  start_rest();
  if (state.presented_listener) state.presented_listener(capture);
}

// The OpenGL driver's renderer string, with the renderer's context current.
const char* gl_renderer_string(char* out, size_t size) {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = get ? get(GL_RENDERER_NAME) : nullptr;
  if (!text) return nullptr;
  std::snprintf(out, size, "%s", reinterpret_cast<const char*>(text));
  return out;
}

// Whether the system lists a graphics device: on Linux every GPU driver has a node
// under /dev/dri; elsewhere there is no such cheap answer.
int32_t graphics_device() {
#if defined(__linux__)
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return 1;
  }
  return 0;
#else
  return -1;
#endif
}

// Picks the renderer for this machine: OpenGL only when it is backed by graphics
// hardware; a processor rasteriser costs far more than drawing the frame ourselves.
SDL_Renderer* create_renderer(SDL_Window* window) {
  const char* forced = env("KRV_CIZICI");
  if (!forced || !*forced) forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const char* drivers[16];
  int32_t count = 0;
  for (int i = 0; i < SDL_GetNumRenderDrivers() && count < 16; ++i) drivers[count++] = SDL_GetRenderDriver(i);
  RendererFacts facts{forced, drivers, count, nullptr, graphics_device()};
  SDL_Renderer* probe = nullptr;
  char gl_name[256];
  if (renderer_probe_needed(facts)) {
    probe = SDL_CreateRenderer(window, OPENGL_RENDERER);
    if (probe) facts.gl_renderer = gl_renderer_string(gl_name, sizeof gl_name);
  }
  const RendererChoice choice = choose_renderer(facts);
  SDL_Renderer* renderer = probe;
  if (!probe || std::strcmp(choice.name, OPENGL_RENDERER) != 0) {
    if (probe) SDL_DestroyRenderer(probe);
    // SDL's own variable, when set, still wins over this hint.
    if (choice.framebuffer_acceleration_off) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, choice.name);
  }
  state.own_composition = renderer && std::strcmp(SDL_GetRendererName(renderer), SOFTWARE_RENDERER) == 0;
  if (renderer && env("KRV_FPS"))
    std::fprintf(stderr, "[cizici] %s (%s%s%s)\n", SDL_GetRendererName(renderer), choice.reason,
                 facts.gl_renderer ? ": " : "", facts.gl_renderer ? facts.gl_renderer : "");
  return renderer;
}

// One line a frame: the game's part since the last pacing wait, the presentation's (and
// the output pixels it composed), the wait asked for and how late it ended, in
// microseconds, so that a slow interval can be told apart from a late wake.
void trace_frame(uint64_t start_ns, uint64_t presented_ns, uint64_t asked_ns, uint64_t end_ns) {
  const auto us = [](uint64_t ns) { return static_cast<unsigned long long>(ns / 1000); };
  const uint64_t late = end_ns > presented_ns + asked_ns ? end_ns - presented_ns - asked_ns : 0;
  const uint64_t game =
      state.trace_paced_ns != 0 && start_ns > state.trace_paced_ns ? start_ns - state.trace_paced_ns : 0;
  const uint64_t composed = state.trace_composed_ns > start_ns ? state.trace_composed_ns - start_ns : 0;
  std::fprintf(stderr, "[kare %llu] oyun=%llu sunum=%llu birlesim=%llu alan=%lld bekle=%llu gec=%llu\n",
               us(start_ns), us(game), us(presented_ns - start_ns), us(composed),
               static_cast<long long>(state.trace_area), us(asked_ns), us(late));
  state.trace_paced_ns = end_ns;
  state.trace_area = -1;
  state.trace_composed_ns = 0;
}

void pace(uint64_t start_ns) {
  const uint64_t presented = state.frame_trace ? observed_ticks_ns() : 0;
  uint64_t asked = 0;
  if (state.timer_pacing) {
    const uint64_t now = ticks_ns();
    state.deadline_ns = next_pacing_deadline(state.deadline_ns, now, clock_is_virtual() ? 0 : 1);
    if (state.deadline_ns > now) asked = state.deadline_ns - now;
    if (asked > 0) delay_ns(asked);
  }
  if (state.frame_trace) trace_frame(start_ns, presented, asked, observed_ticks_ns());
}

}  // namespace

PresentLayout compute_layout(int32_t output_width, int32_t output_height, int crt_on) {
  PresentLayout layout{};
  const float sx = static_cast<float>(output_width) / SCREEN_WIDTH;
  const float sy = static_cast<float>(output_height) / SCREEN_HEIGHT;
  layout.scale = sx < sy ? sx : sy;
  layout.w = SCREEN_WIDTH * layout.scale;
  layout.h = SCREEN_HEIGHT * layout.scale;
  layout.x = (static_cast<float>(output_width) - layout.w) / 2;
  layout.y = (static_cast<float>(output_height) - layout.h) / 2;
  const double k = std::ceil(static_cast<double>(layout.w) / SCREEN_WIDTH);
  layout.k = k < 1 ? 1 : static_cast<int32_t>(k);
  if (crt_on && layout.k < 2) layout.k = 2;
  return layout;
}

namespace {

void convert_rows_plain(const uint8_t* source, int32_t source_pitch, const uint32_t* table, uint8_t* dest,
                        int32_t dest_pitch) {
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* __restrict s = source + static_cast<size_t>(y) * source_pitch;
    // The locked texture rows are 32-bit pixels; the destination is never game memory.
    uint32_t* __restrict d = reinterpret_cast<uint32_t*>(dest + static_cast<size_t>(y) * dest_pitch);
    for (int32_t x = 0; x < SCREEN_WIDTH; x += 4) {
      d[x] = table[s[x]];
      d[x + 1] = table[s[x + 1]];
      d[x + 2] = table[s[x + 2]];
      d[x + 3] = table[s[x + 3]];
    }
  }
}

#if defined(__SSE2__)
// Streaming stores: the frame is written once and read later by the renderer, so it
// need not be pulled into the cache first; that halves the memory traffic.
void convert_rows_stream(const uint8_t* source, int32_t source_pitch, const uint32_t* table, uint8_t* dest,
                         int32_t dest_pitch) {
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint8_t* s = source + static_cast<size_t>(y) * source_pitch;
    uint8_t* d = dest + static_cast<size_t>(y) * dest_pitch;
    for (int32_t x = 0; x < SCREEN_WIDTH; x += 8) {
      const __m128i a = _mm_setr_epi32(static_cast<int>(table[s[x]]), static_cast<int>(table[s[x + 1]]),
                                       static_cast<int>(table[s[x + 2]]), static_cast<int>(table[s[x + 3]]));
      const __m128i b = _mm_setr_epi32(static_cast<int>(table[s[x + 4]]), static_cast<int>(table[s[x + 5]]),
                                       static_cast<int>(table[s[x + 6]]), static_cast<int>(table[s[x + 7]]));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4 * static_cast<size_t>(x)), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 4 * static_cast<size_t>(x) + 16), b);
    }
  }
  _mm_sfence();
}
#endif

}  // namespace

void convert_indexed_frame(const uint8_t* source, int32_t source_pitch, const uint32_t* colours,
                           uint8_t* dest, int32_t dest_pitch) {
  // A private copy of the table: the stores into the texture cannot alias it.
  uint32_t table[PALETTE_SIZE];
  std::memcpy(table, colours, sizeof table);
#if defined(__SSE2__)
  const bool aligned = (reinterpret_cast<uintptr_t>(dest) % 16) == 0 && dest_pitch % 16 == 0;
  if (aligned) {
    convert_rows_stream(source, source_pitch, table, dest, dest_pitch);
    return;
  }
#endif
  convert_rows_plain(source, source_pitch, table, dest, dest_pitch);
}

uint32_t blend_overlay_pixel(uint32_t pixel, uint32_t overlay) {
  const uint32_t a = overlay >> 24;
  if (a == 0) return pixel;
  if (a == 255) return overlay;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t o = (overlay >> shift) & 0xFF;
    const uint32_t p = (pixel >> shift) & 0xFF;
    out |= ((o * a + p * (255 - a)) / 255) << shift;
  }
  return out;
}

void blend_overlay(uint8_t* dest, int32_t dest_pitch, const uint32_t* overlay) {
  for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
    uint8_t* row = dest + static_cast<size_t>(y) * dest_pitch;
    const uint32_t* o = overlay + static_cast<size_t>(y) * SCREEN_WIDTH;
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
      if ((o[x] >> 24) == 0) continue;
      uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      p = blend_overlay_pixel(p, o[x]);
      std::memcpy(row + 4 * x, &p, 4);
    }
  }
}

void draw_cursor(uint8_t* dest, int32_t dest_pitch, int32_t x, int32_t y) {
  for (int32_t r = 0; r < static_cast<int32_t>(sizeof CURSOR_ROWS / sizeof CURSOR_ROWS[0]); ++r) {
    const int64_t py = static_cast<int64_t>(y) + r;
    if (py < 0 || py >= SCREEN_HEIGHT) continue;
    for (int32_t c = 0; CURSOR_ROWS[r][c] != '\0'; ++c) {
      const int64_t px = static_cast<int64_t>(x) + c;
      if (px < 0 || px >= SCREEN_WIDTH) continue;
      const char ch = CURSOR_ROWS[r][c];
      if (ch == ' ') continue;
      const uint32_t v = ch == '#' ? 0xFF000000u : 0xFFFFFFFFu;
      std::memcpy(dest + static_cast<size_t>(py) * dest_pitch + 4 * static_cast<size_t>(px), &v, 4);
    }
  }
}

uint64_t next_pacing_deadline(uint64_t deadline_ns, uint64_t now_ns, int real_clock) {
  const bool stalled = deadline_ns != 0 && now_ns > deadline_ns && now_ns - deadline_ns > STALL_NS;
  // Frames that took long on a busy machine: this one is late already, and a whole frame's
  // wait after it would make the longest interval longer still.
  if (real_clock && stalled) return now_ns;
  // A deadline far ahead means the clock went back (a virtual clock started again):
  // waiting for it would stall the presentation as long.
  const bool restart =
      deadline_ns == 0 || stalled || (deadline_ns > now_ns && deadline_ns - now_ns > STALL_NS);
  return (restart ? now_ns : deadline_ns) + FRAME_NS;
}

int capture_due(int captured_before, uint32_t last_capture_ms, uint32_t now_ms, uint32_t interval_ms) {
  return (!captured_before || now_ms - last_capture_ms >= interval_ms) ? 1 : 0;
}

int parse_window_size(const char* text, int32_t* width, int32_t* height) {
  if (!text) return 0;
  // One side: optional blanks and sign, then digits; false when there are none.
  auto side = [](const char*& p, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(p, &end, 10);
    if (end == p) return false;
    if (errno == ERANGE) value = LLONG_MAX;
    p = end;
    return true;
  };
  const char* p = text;
  long long w = 0, h = 0;
  const bool got_w = side(p, w);
  const bool got_h = got_w && *p == 'x' && side(++p, h);
  auto outside = [](long long v) { return v < 1 || v > WINDOW_SIDE_LIMIT; };
  if ((got_w && outside(w)) || (got_h && outside(h))) return -1;
  if (got_w) *width = static_cast<int32_t>(w);
  if (got_h) *height = static_cast<int32_t>(h);
  return 0;
}

int init_video(const char* title, int fullscreen) {
  state.picture.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
  state.made_indices.resize(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT);
  set_app_identity();
  // Sound and gamepads start once the first frame shows (start_rest): the window waits
  // for nothing it does not draw.
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    SDL_Log("SDL_Init: %s", SDL_GetError());
    return -1;
  }
  start_trace("SDL started");
  state.automatic = env("KRV_OTO") != nullptr;
  state.frame_trace = env("KRV_KARE_IZ") != nullptr;
  state.trace_paced_ns = 0;
#if defined(__EMSCRIPTEN__)
  // The page's canvas holds CSS pixels and the browser scales it to the screen's: the
  // frame composed on the processor at 2 or 3 device pixels costs 4 or 9 times as much
  // for a picture of 640 x 480.
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
#else
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
#endif
  if (state.automatic && !env("KRV_GORUNUR"))
    flags |= SDL_WINDOW_HIDDEN;
  else if (fullscreen && !state.fullscreen_host.set)
    flags |= SDL_WINDOW_FULLSCREEN;
  int32_t width = DEFAULT_WINDOW_WIDTH, height = DEFAULT_WINDOW_HEIGHT;
  if (parse_window_size(env("KRV_PENCERE"), &width, &height) != 0)
    std::fprintf(stderr, "Korvan: KRV_PENCERE=%s yok sayıldı / ignored: each side must be 1 ... %d\n",
                 env("KRV_PENCERE"), static_cast<int>(WINDOW_SIDE_LIMIT));
  if (const char* yan = env("KRV_YAN")) set_side_style(static_cast<int>(env_long(yan)));
  if (const char* crt = env("KRV_CRT")) set_crt_filter(static_cast<int>(env_long(crt)));
  state.window = SDL_CreateWindow(title, width, height, flags);
  start_trace("window");
  if (state.window) state.renderer = create_renderer(state.window);
  start_trace("renderer");
  if (!state.renderer) {
    SDL_Log("pencere: %s", SDL_GetError());
    if (state.window) SDL_DestroyWindow(state.window);
    state.window = nullptr;
    return -1;
  }
  set_window_icon(state.window);
  if (fullscreen && state.fullscreen_host.set && !(flags & SDL_WINDOW_HIDDEN)) state.fullscreen_host.set(1);
  const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(state.window));
  // A simulated clock cannot wait for the display: virtual time is always timer-paced.
  const bool vsync =
      !clock_is_virtual() && vsync_wanted(mode != nullptr, mode ? mode->refresh_rate : 0.0f) != 0;
#if defined(__EMSCRIPTEN__)
  state.into_window = false;  // the page's canvas has a presentation of its own
#else
  state.into_window = state.own_composition;
#endif
  state.whole_update = true;
  std::fill(state.row_made.begin(), state.row_made.end(), 0);
  // The software renderer only imitates vertical sync with a timer, in its own
  // presentation, which composing into the window leaves out: the timer paces instead.
  SDL_SetRenderVSync(state.renderer, vsync && !state.into_window ? 1 : 0);
  state.timer_pacing = !vsync || state.into_window;
  if (state.into_window) SDL_AddEventWatch(watch_exposure, nullptr);
  state.deadline_ns = 0;
  state.k = 0;
  // The picture goes through a texture of its own size only where the renderer draws
  // the frame; the software renderer's frame is composed here from `picture`.
  if (!state.own_composition)
    state.streaming = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        SCREEN_WIDTH, SCREEN_HEIGHT);
  if ((!state.own_composition && !state.streaming) || !create_primary_surface()) {
    SDL_Log("pencere: %s", state.own_composition || state.streaming ? "out of memory" : SDL_GetError());
    video_shutdown();
    return -1;
  }
  if (state.streaming) {
    SDL_SetTextureScaleMode(state.streaming, SDL_SCALEMODE_NEAREST);
    SDL_SetTextureBlendMode(state.streaming, SDL_BLENDMODE_NONE);
  }
  // Threads pay for the filtered frame only; four are enough to stay well within a frame,
  // and one core is left to the sound and the display server.
  const int32_t cores = usable_cpus();
  set_compose_threads(state.own_composition && cores >= 2 ? std::clamp(cores - 1, 2, 4) : 1);
  // Before the start menu places the pointer: relative mode taken later would move it.
  if (!state.automatic && relative_mouse_wanted()) SDL_SetWindowRelativeMouseMode(state.window, true);
  if (state.into_window)
    if (SDL_Surface* surface = SDL_GetWindowSurface(state.window))
      surface_pages.start(surface->pixels,
                          static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
  start_trace("textures");
  user_folder();
  state.rest_started = false;
  // The simulated output has no device, and its mix counts from this moment on.
  if (audio_follows_virtual_clock()) audio_open();
  return 0;
}

void video_shutdown() {
  surface_pages.finish();
  SDL_RemoveEventWatch(watch_exposure, nullptr);
  state.into_window = false;
  release_primary_surface();
  set_compose_threads(1);
  crt_release();
  if (state.intermediate) SDL_DestroyTexture(state.intermediate);
  if (state.streaming) SDL_DestroyTexture(state.streaming);
  if (state.frame) SDL_DestroyTexture(state.frame);
  state.frame = nullptr;
  state.frame_width = state.frame_height = 0;
  state.sink_frame.clear();
  compose_forget();
  if (state.renderer) SDL_DestroyRenderer(state.renderer);
  if (state.window) SDL_DestroyWindow(state.window);
  state.intermediate = nullptr;
  state.streaming = nullptr;
  state.renderer = nullptr;
  state.window = nullptr;
  state.k = 0;
  state.deadline_ns = 0;
}

int video_is_open() { return state.renderer != nullptr ? 1 : 0; }

void present_frame() {
  if (!state.renderer) return;
  const uint64_t start_ns = state.frame_trace ? observed_ticks_ns() : 0;
  decide_capture();
  log_rate();
  int w = 0, h = 0;
  SDL_GetRenderOutputSize(state.renderer, &w, &h);
  if (state.into_window && !state.frame_sink) {
    build_picture_into(reinterpret_cast<uint8_t*>(state.picture.data()), SCREEN_WIDTH * 4, true);
    if (present_into_window()) {
      frame_presented(capture_window());
      pace(start_ns);
      return;
    }
    // Not a surface to compose into: through a texture from now on.
    state.into_window = false;
    compose_forget();
  }
  if (state.own_composition) {
    present_composed(w, h);
    const char* capture = capture_window();
    if (!state.frame_sink) SDL_RenderPresent(state.renderer);
    frame_presented(capture);
    pace(start_ns);
    return;
  }
  build_picture();
  const int crt_on = crt_filter() != 0;
  const PresentLayout layout = compute_layout(w, h, crt_on);
  replace_intermediate(layout.k);
  const FloatRect dest{layout.x, layout.y, layout.w, layout.h};
  if (state.intermediate) {
    SDL_SetRenderTarget(state.renderer, state.intermediate);
    SDL_RenderTexture(state.renderer, state.streaming, nullptr, nullptr);
    if (crt_on) crt_intermediate_pass(state.k);
  }
  SDL_SetRenderTarget(state.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(state.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state.renderer);
  if (layout.x >= 2) draw_sides(w, h, dest);
  if (state.intermediate) {
    if (crt_on) {
      crt_composite(dest);
    } else {
      const SDL_FRect d{dest.x, dest.y, dest.w, dest.h};
      SDL_RenderTexture(state.renderer, state.intermediate, nullptr, &d);
    }
  }
  const char* capture = capture_window();
  SDL_RenderPresent(state.renderer);
  frame_presented(capture);
  pace(start_ns);
}

void present_rgb_frame(const uint32_t* pixels) {
  state.rgb_frame = pixels;
  present_frame();
  state.rgb_frame = nullptr;
}

void set_presented_listener(void (*listener)(const char* capture_path)) {
  state.presented_listener = listener;
}

void set_overlay(const uint32_t* argb) { state.overlay = argb; }
void set_cursor_visible(int flag) { state.cursor_visible = flag != 0; }

void set_fullscreen(int flag) {
  if (!state.window) return;
  if (state.fullscreen_host.set) {
    state.fullscreen_host.set(flag != 0 ? 1 : 0);
    return;
  }
  SDL_SetWindowFullscreenMode(state.window, nullptr);  // desktop fullscreen
  SDL_SetWindowFullscreen(state.window, flag != 0);
  SDL_SyncWindow(state.window);
}

int is_fullscreen() {
  if (!state.window) return 0;
  if (state.fullscreen_host.get) return state.fullscreen_host.get() != 0 ? 1 : 0;
  return (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) ? 1 : 0;
}

void set_fullscreen_host(FullscreenHost host) { state.fullscreen_host = host; }
void set_frame_sink(FrameSink sink) { state.frame_sink = sink; }

int timer_pacing() { return state.timer_pacing ? 1 : 0; }
void restart_frame_pacing() { state.deadline_ns = 0; }
int video_automatic_mode() { return state.automatic ? 1 : 0; }

void* video_renderer_handle() { return state.renderer; }
void* video_window_handle() { return state.window; }
void* video_streaming_texture_handle() { return state.streaming; }
void* video_intermediate_texture_handle() { return state.intermediate; }
