// Which of the platform layer's renderers to use on this machine.
#pragma once

#include <cstdint>

// The renderer named "software" draws on the processor into the window's own pixels.
inline constexpr const char* SOFTWARE_RENDERER = "software";
inline constexpr const char* OPENGL_RENDERER = "opengl";

struct RendererChoice {
  const char* name;  // renderer to ask for; points into the inputs or at the constants above
  // 1: the window's pixels go to the screen as they are, not through an OpenGL texture.
  int framebuffer_acceleration_off;
  const char* reason;  // for the trace line
};

// What the machine reports. `forced` is KRV_CIZICI or else the platform layer's own
// renderer hint (null or empty when neither is set); `gl_renderer` is the OpenGL
// driver's renderer string, null when no OpenGL context could be made.
struct RendererFacts {
  const char* forced;
  const char* const* drivers;
  int32_t driver_count;
  const char* gl_renderer;
  // 1 when the system lists a graphics device, 0 when it lists none (then OpenGL can
  // only be a processor rasteriser and is not worth starting), -1 when it cannot tell.
  int32_t graphics_device;
};

// 1 when an OpenGL renderer string names a rasteriser that runs on the processor.
int software_rasteriser(const char* gl_renderer);
// 1 when the OpenGL driver must be asked before choose_renderer can decide (starting
// one costs tens of milliseconds, so it is skipped when the answer is already known).
int renderer_probe_needed(const RendererFacts& facts);
RendererChoice choose_renderer(const RendererFacts& facts);

// Vertical sync is used only on a display that refreshes 59 to 61 times a second.
int vsync_wanted(int mode_known, float refresh_hz);
