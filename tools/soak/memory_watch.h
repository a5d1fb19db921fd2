// memory-flat: the program holds what its screens, boards and sounds need and frees what
// a game, a board or a screen leaves behind, so its resident memory stays flat over an
// hour of play. Measured from outside the game logic (the process's resident set, as the
// operating system counts it), against a level set by a warm-up: the highest resident
// set seen until both WARM_UP_MS of simulated time have passed and every screen has been
// entered once (a screen first entered later brings its own working memory: its
// surfaces, the renderer's textures, the allocator's arenas for it). A run that never
// enters every screen is not measured. From then on no sample may pass that level by
// more than 5 %.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace soak {

class MemoryWatch {
 public:
  static constexpr uint64_t WARM_UP_MS = 10 * 60 * 1000;
  static constexpr long ALLOWED_PERCENT = 5;

  // One sample of the resident set (kB) at a simulated time; false and `broken` set
  // when it is past the allowed level.
  // `every_screen_seen`: whether the run has entered every screen by now.
  bool sample(uint64_t sim_ms, long rss_kb, bool every_screen_seen, std::string& broken,
              std::string& detail) {
    if (!warm_ && (sim_ms < WARM_UP_MS || !every_screen_seen || warm_kb_ == 0)) {
      warm_kb_ = std::max(warm_kb_, rss_kb);
      return true;
    }
    warm_ = true;
    peak_kb_ = std::max(peak_kb_, rss_kb);
    last_ms_ = sim_ms;
    if (rss_kb * 100 <= warm_kb_ * (100 + ALLOWED_PERCENT)) return true;
    broken = "memory-flat";
    char text[160];
    std::snprintf(text, sizeof text, "resident %ld kB at %llu ms, warm-up level %ld kB", rss_kb,
                  static_cast<unsigned long long>(sim_ms), warm_kb_);
    detail = text;
    return false;
  }
  long warm_kb() const { return warm_kb_; }
  // The highest sample after the warm-up (0 before it ended) and the time of the last.
  long peak_kb() const { return peak_kb_; }
  uint64_t measured_until_ms() const { return last_ms_; }

 private:
  bool warm_ = false;
  long warm_kb_ = 0;
  long peak_kb_ = 0;
  uint64_t last_ms_ = 0;
};

}  // namespace soak
