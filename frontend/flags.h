// Three small flag pictures drawn in code, and the credit flags: markers placed after
// the credit names and a full-screen overlay that fades with the game's palette.
#pragma once

#include <cstdint>

inline constexpr int32_t FLAG_STARS_AND_STRIPES = 0;
inline constexpr int32_t FLAG_MAPLE_LEAF = 1;
inline constexpr int32_t FLAG_CRESCENT_AND_STAR = 2;  // and any other kind
inline constexpr int32_t FLAG_WIDTH = 22;
inline constexpr int32_t FLAG_HEIGHT = 15;
inline constexpr int32_t FLAG_MARKER_LIMIT = 4;
inline constexpr int32_t FLAG_BUFFER_WIDTH = 640;
inline constexpr int32_t FLAG_BUFFER_HEIGHT = 480;

struct FlagMarker {
  int32_t kind;
  int32_t x;
  int32_t y;
};

// One flag with its top-left corner at (x, y) in a 640 x 480 ARGB buffer; pixels
// outside the buffer are skipped one by one.
void draw_flag(int32_t kind, uint32_t* buffer, int32_t x, int32_t y);

// x just past a credit name, y its baseline; a fifth marker is ignored.
void flag_marker_add(int32_t kind, int32_t x, int32_t y);
void flag_markers_clear();
int32_t flag_marker_count();
const FlagMarker* flag_markers();

// Once per game frame; active exactly while the credits screen runs undisturbed.
void flag_overlay_step(int32_t active);
// One step during a palette fade of the credits screen (the fades run inside its enter
// and leave, between game frames): the overlay as an active step builds it, without the
// trace line, measured against at least `goal_brightness`, the brightness (red + green +
// blue over all entries) the fade ends at. So the flags brighten with a fade-in instead
// of standing opaque from its first round, and dim with a fade-out.
void flag_overlay_fade_step(int32_t goal_brightness);
// The overlay as last built, and whether it is handed to the presentation.
const uint32_t* flag_overlay_pixels();
int32_t flag_overlay_is_shown();
int32_t flag_overlay_alpha();
