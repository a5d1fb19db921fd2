// The environment every headless run of the program shares.
#pragma once

#include <string>

namespace whole_program {

// No desktop, the software renderer without the GPU path (its pictures are the same
// on every machine), and virtual time unless the run is about the real clock.
inline std::string headless_env(bool real_clock) {
  return std::string(
             "SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software "
             "SDL_FRAMEBUFFER_ACCELERATION=0 ") +
         (real_clock ? "" : "KRV_SANAL_SAAT=1 ");
}

}  // namespace whole_program
