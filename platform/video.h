// Window, renderer and presentation of the 8-bit game picture.
#pragma once

#include <cstdint>

// Opens the window, renderer and audio. 0, or -1 on failure.
int init_video(const char* title, int fullscreen);
// Releases the primary surface, the textures, the renderer and the window.
void video_shutdown();
// 1 between a successful init_video and video_shutdown.
int video_is_open();

// Builds and shows one picture from the primary surface (nothing without a window).
void present_frame();
// Called after every presented frame with the capture file written of it (KRV_KAYIT),
// or null; null listener: none. A host that shares the thread with the program (the
// web page) reads the shown frame and gets its turn here.
void set_presented_listener(void (*listener)(const char* capture_path));
// Shows a full-colour 640 x 480 XRGB picture instead of the primary surface, once.
void present_rgb_frame(const uint32_t* pixels);
// 640 x 480 ARGB laid over the picture, or null; the caller keeps it alive while set.
void set_overlay(const uint32_t* argb);
void set_cursor_visible(int flag);
void set_fullscreen(int flag);
int is_fullscreen();
// A host that keeps full screen itself (the web page, where the browser allows it only
// on a player's gesture): `set` asks for it or leaves it, `get` answers whether it is
// on or asked for. Both null (the default): the window's own full screen.
struct FullscreenHost {
  void (*set)(int flag);
  int (*get)();
};
void set_fullscreen_host(FullscreenHost host);
// A host that shows the processor-composed frame itself (the web page's canvas), in
// place of the renderer's present: it gets the frame (XRGB, rows `pitch` pixels apart)
// and the part that changed since the frame it was given last (w == 0: none).
using FrameSink = void (*)(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t x,
                           int32_t y, int32_t w, int32_t h);
void set_frame_sink(FrameSink sink);
// 1 when presentations are paced by the timer rather than vertical sync.
int timer_pacing();
// Forgets the last frame deadline: the next presentation starts pacing afresh (for a
// clock that was set back, as tests do).
void restart_frame_pacing();
// 1 when KRV_OTO was set at init_video (hidden window, no relative mouse mode).
int video_automatic_mode();

// Where the 640 x 480 picture lands in an output of W x H pixels, and the whole
// enlargement factor k of the intermediate picture.
struct PresentLayout {
  float scale;
  float x;
  float y;
  float w;
  float h;
  int32_t k;
};
PresentLayout compute_layout(int32_t output_width, int32_t output_height, int crt_on);

// Picture building steps, on 640 x 480 XRGB rows `dest_pitch` bytes apart.
void convert_indexed_frame(const uint8_t* source, int32_t source_pitch, const uint32_t* colours,
                           uint8_t* dest, int32_t dest_pitch);
void blend_overlay(uint8_t* dest, int32_t dest_pitch, const uint32_t* overlay);
// One overlay pixel over one picture pixel.
uint32_t blend_overlay_pixel(uint32_t pixel, uint32_t overlay);
// The software cursor with its top-left character at (x, y); the part outside 640 x 480 is skipped.
void draw_cursor(uint8_t* dest, int32_t dest_pitch, int32_t x, int32_t y);

// Timer pacing: the next deadline after a presentation at now_ns (0 = none yet).
// real_clock != 0: a presentation far behind its deadline starts the schedule again at
// now_ns (no wait) instead of a frame later; virtual time keeps the plain rule, so that
// every run on it moves time alike.
uint64_t next_pacing_deadline(uint64_t deadline_ns, uint64_t now_ns, int real_clock = 0);

// Capture decision: 1 when a presentation at now should be captured.
int capture_due(int captured_before, uint32_t last_capture_ms, uint32_t now_ms, uint32_t interval_ms);
// Reads "%dx%d"-style window sizes: replaces whichever of width and height the text
// yields. 0, or -1 (and nothing replaced) when a side given is outside
// 1 ... WINDOW_SIDE_LIMIT (an 8K display fits): a larger window takes gigabytes of
// frame buffers.
inline constexpr int32_t WINDOW_SIDE_LIMIT = 8192;
int parse_window_size(const char* text, int32_t* width, int32_t* height);

// Opaque handles for the CRT filter and side decorations (SDL objects inside).
void* video_renderer_handle();
void* video_window_handle();
void* video_streaming_texture_handle();
void* video_intermediate_texture_handle();
