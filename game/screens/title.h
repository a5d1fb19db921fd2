// The title screen (mode 0): the title picture with a field of dots over the logo that
// ripple on small ellipses and shimmer through cycling colours.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr int32_t TITLE_DOT_COLUMNS = 41;
inline constexpr int32_t TITLE_DOT_ROWS = 7;
inline constexpr int32_t TITLE_DOT_COUNT = TITLE_DOT_COLUMNS * TITLE_DOT_ROWS;
inline constexpr uint32_t TITLE_DOTS_OFFSET = 118752;   // 287 records of x, y, angle, lit
inline constexpr uint32_t DOT_OFFSETS_OFFSET = 123352;  // 360 pairs dx, dy
inline constexpr U32Field title_anim_ms{123344};
inline constexpr uint32_t TITLE_ANIM_INTERVAL_MS = 50;
inline constexpr int32_t TITLE_DOT_STEP_DEGREES = 30;
inline constexpr uint8_t TITLE_DOT_COLOUR = 200;
// The logo area the dots move over.
inline constexpr int32_t LOGO_LEFT = 112, LOGO_TOP = 37, LOGO_RIGHT = 530, LOGO_BOTTOM = 115;

inline constexpr char TITLE_VERSION_LABEL[] = "v0.1.0";

struct TitleDot {
  uint32_t offset;
  I32Field x() const { return I32Field{offset}; }
  I32Field y() const { return I32Field{offset + 4}; }
  I32Field angle() const { return I32Field{offset + 8}; }
  I32Field lit() const { return I32Field{offset + 12}; }
};
TitleDot title_dot(int32_t i);
I32Field dot_dx(int32_t angle);
I32Field dot_dy(int32_t angle);

// 41 x 7 cells, row after row; the '1' cells spell the title in a five-dot font.
extern const char TITLE_DOT_PATTERN[TITLE_DOT_COUNT + 1];

void title_enter();
void title_draw();
void init_title_dots();
void title_animation_step();
