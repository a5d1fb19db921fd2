// CRT filter and side decorations of the presented picture.
#pragma once

#include <cstdint>

void set_side_style(int style);
void set_crt_filter(int on);
int side_style();
int crt_filter();

struct FloatRect {
  float x;
  float y;
  float w;
  float h;
};

// Drawing steps called by present_frame; they draw through the renderer of video.h.
// With the intermediate texture as target, after the picture was enlarged by k.
void crt_intermediate_pass(int32_t k);
// With the window as target, after clearing, when dest.x >= 2; W x H is the output size.
void draw_sides(int32_t output_width, int32_t output_height, FloatRect dest);
// Draws the intermediate picture into dest through the filter.
void crt_composite(FloatRect dest);
// Releases the filter's and decorations' textures (the renderer is going away).
void crt_release();

// The arithmetic behind the drawing, for checking without a renderer.
struct ScanlinePlan {
  int32_t thickness;    // pixel rows covered at the foot of every enlarged game row
  int32_t alpha;        // black at this alpha
  int32_t stripe_mask;  // 1 when the red-green-blue column mask is drawn
};
ScanlinePlan scanline_plan(int32_t k);
inline constexpr int32_t VIGNETTE_WIDTH = 64;
inline constexpr int32_t VIGNETTE_HEIGHT = 48;
// Alpha of vignette texel (row, column).
uint8_t vignette_alpha(int32_t row, int32_t column);
// Copper strip row y of an output H rows high, as XRGB.
uint32_t copper_row_colour(int32_t y, int32_t height);
inline constexpr int32_t MESH_COLUMNS = 33;
inline constexpr int32_t MESH_ROWS = 25;
inline constexpr int32_t MESH_INDEX_COUNT = 4608;
// Position of mesh vertex (row, column) for a picture drawn into dest.
void mesh_vertex_position(FloatRect dest, int32_t row, int32_t column, float* x, float* y);
// The copper strip for an output H rows high (H values), refilled only when H changes.
const uint32_t* copper_strip(int32_t height);
// Colour-modulate factors of the stripe mask for column x % 3, as XRGB.
uint32_t stripe_colour(int32_t column_class);
inline constexpr float GLOW_ALPHA = 0.32f;
inline constexpr int32_t GLOW_WIDTH = 160;
inline constexpr int32_t GLOW_HEIGHT = 120;
inline constexpr int32_t AMBIENT_WIDTH = 16;
inline constexpr int32_t AMBIENT_HEIGHT = 12;
inline constexpr uint8_t AMBIENT_DIM = 110;
// Number of times the copper strip has been filled (it is refilled only when the height changes).
uint32_t copper_fill_count();
