/*
 * Picks a renderer from facts the caller has gathered, starting nothing itself.
 * renderer_probe_needed runs first and says whether the caller must obtain the OpenGL renderer
 * string; choose_renderer then takes the first rule that fits, a forced name before anything found
 * on the machine.
 */
#include "platform/renderer_choice.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace {

// Only text is folded to lower case, so word must already be lower case; a match may begin inside
// a longer word.
bool contains_word(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p) {
    size_t i = 0;
    while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == word[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

bool offered(const RendererFacts& facts, const char* name) {
  for (int32_t i = 0; i < facts.driver_count; ++i)
    if (facts.drivers[i] && std::strcmp(facts.drivers[i], name) == 0) return true;
  return false;
}

bool forced(const RendererFacts& facts) { return facts.forced && facts.forced[0] != '\0'; }

}  // namespace

int software_rasteriser(const char* gl_renderer) {
  if (!gl_renderer) return 0;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (contains_word(gl_renderer, name)) return 1;
  return 0;
}

int renderer_probe_needed(const RendererFacts& facts) {
  return !forced(facts) && facts.graphics_device != 0 && offered(facts, OPENGL_RENDERER) ? 1 : 0;
}

RendererChoice choose_renderer(const RendererFacts& facts) {
  if (forced(facts)) {
    const bool software = std::strcmp(facts.forced, SOFTWARE_RENDERER) == 0;
    return RendererChoice{facts.forced, software ? 1 : 0, "asked for"};
  }
  if (facts.graphics_device == 0) return RendererChoice{SOFTWARE_RENDERER, 1, "no graphics device"};
  // An unknown device (-1) gets this far and is judged by OpenGL alone.
  if (!offered(facts, OPENGL_RENDERER) || !facts.gl_renderer)
    return RendererChoice{SOFTWARE_RENDERER, 1, "no OpenGL"};
  if (software_rasteriser(facts.gl_renderer))
    return RendererChoice{SOFTWARE_RENDERER, 1, "OpenGL runs on the processor"};
  return RendererChoice{OPENGL_RENDERER, 0, "graphics hardware"};
}

int vsync_wanted(int mode_known, float refresh_hz) {
  // Both ends count: 59.94 passes, 75 does not.
  return mode_known && refresh_hz >= 59.0f && refresh_hz <= 61.0f ? 1 : 0;
}
