/*
 * Draws the CRT look and the window's side decorations through the SDL renderer, keeping its state
 * in one crt_state. The streaming picture is blurred into the glow by crt_intermediate_pass, which
 * also darkens the current target with scanlines and stripes. crt_composite then bends the
 * intermediate texture over a mesh and lays glow and vignette on top, while draw_sides fills the
 * area around the picture. Textures are made on first use and kept for later frames; one that
 * cannot be created is left out of the drawing. The colour and geometry formulas need no renderer.
 */
#include "platform/crt.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/surface.h"
#include "platform/video.h"

namespace {

constexpr int32_t MAX_STRIPES = 2560;
constexpr int32_t MESH_VERTEX_COUNT = MESH_COLUMNS * MESH_ROWS;

// Multipliers for red, green and blue of the six copper bars.
constexpr float COPPER_BARS[6][3] = {
    {1.0f, 0.25f, 0.15f}, {1.0f, 0.75f, 0.10f}, {0.20f, 0.90f, 0.30f},
    {0.15f, 0.60f, 1.0f}, {0.70f, 0.25f, 1.0f}, {1.0f, 0.30f, 0.70f},
};

// The drawing functions below do not look at crt, so clearing it does not by itself stop them. A
// style other than 1 (copper) or 2 (ambient) leaves the sides undrawn.
struct CrtState {
  int crt = 0;
  int style = 1;
  SDL_Texture* glow = nullptr;
  SDL_Texture* vignette = nullptr;
  SDL_Vertex mesh[MESH_VERTEX_COUNT];
  int mesh_indices[MESH_INDEX_COUNT];
  bool indices_built = false;
  SDL_Texture* strip = nullptr;
  int32_t strip_height = 0;
  bool strip_refill = false;
  // Shared by the strip texture and strip_values: filling one for a new height makes the other
  // refill when its own height is asked for. -1 matches no real height and forces a fill.
  int32_t strip_filled_height = -1;
  uint32_t strip_fills = 0;
  SDL_Texture* ambient = nullptr;
  SDL_Texture* pattern = nullptr;
  int32_t pattern_k = 0;
  std::vector<uint32_t> strip_values;  // the processor's copy of the strip
};

CrtState crt_state;

SDL_Renderer* renderer() { return static_cast<SDL_Renderer*>(video_renderer_handle()); }
SDL_Texture* streaming() { return static_cast<SDL_Texture*>(video_streaming_texture_handle()); }

// Draws the streaming picture into a small target with linear scaling: the renderer's
// downscale is the blur.
void downscale_streaming_into(SDL_Texture* target) {
  // The render target stays switched to the small texture on return, so callers must set the one
  // they need next.
  SDL_Renderer* r = renderer();
  SDL_SetRenderTarget(r, target);
  SDL_SetTextureScaleMode(streaming(), SDL_SCALEMODE_LINEAR);
  SDL_RenderTexture(r, streaming(), nullptr, nullptr);
  // The scale mode belongs to the texture, so leaving it linear would blur later enlargements of
  // the picture.
  SDL_SetTextureScaleMode(streaming(), SDL_SCALEMODE_NEAREST);
}

// Texel (x, y) of the pattern multiplies the enlarged picture: scanline rows keep
// 255 - alpha of it, stripe columns their colour's share.
uint32_t pattern_texel(int32_t k, int32_t x, int32_t y) {
  const ScanlinePlan plan = scanline_plan(k);
  // For k = 6 the plan is 2 rows at alpha 140: rows 4 and 5 of every six keep 115 of 255, the
  // others all of it.
  const uint32_t keep = y % k >= k - plan.thickness ? static_cast<uint32_t>(255 - plan.alpha) : 255u;
  // Stripes end after 7680 columns; white beyond that leaves the colours unchanged.
  const uint32_t stripe = plan.stripe_mask && x < 3 * MAX_STRIPES ? stripe_colour(x % 3) : 0xFFFFFFFFu;
  uint32_t out = 0xFF000000u;
  // Adding 127 rounds to nearest: a stripe channel of 185 on a row keeping 115 gives (21275 + 127)
  // / 255 = 83.
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((((stripe >> shift) & 255) * keep + 127) / 255) << shift;
  return out;
}

void fill_pattern(int32_t k) {
  if (crt_state.pattern) SDL_DestroyTexture(crt_state.pattern);
  // Zero until the upload is done, so a failed creation is not taken for a finished pattern.
  crt_state.pattern_k = 0;
  const int32_t w = SCREEN_WIDTH * k, h = SCREEN_HEIGHT * k;
  crt_state.pattern = SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!crt_state.pattern) return;
  SDL_SetTextureScaleMode(crt_state.pattern, SDL_SCALEMODE_NEAREST);
  SDL_SetTextureBlendMode(crt_state.pattern, SDL_BLENDMODE_MOD);
  std::vector<uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < k; ++y)
    for (int32_t x = 0; x < w; ++x) texels[static_cast<size_t>(y) * w + x] = pattern_texel(k, x, y);
  // Rows repeat every k.
  for (int32_t y = k; y < h; ++y)
    std::memcpy(&texels[static_cast<size_t>(y) * w], &texels[static_cast<size_t>(y % k) * w],
                static_cast<size_t>(w) * 4);
  SDL_UpdateTexture(crt_state.pattern, nullptr, texels.data(), w * 4);
  crt_state.pattern_k = k;
}

void fill_vignette_once() {
  if (crt_state.vignette) return;
  crt_state.vignette = SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         VIGNETTE_WIDTH, VIGNETTE_HEIGHT);
  if (!crt_state.vignette) return;
  SDL_SetTextureScaleMode(crt_state.vignette, SDL_SCALEMODE_LINEAR);
  SDL_SetTextureBlendMode(crt_state.vignette, SDL_BLENDMODE_BLEND);
  static uint32_t texels[VIGNETTE_WIDTH * VIGNETTE_HEIGHT];
  // The texels are black with only alpha varying, so blending them can only darken.
  for (int32_t i = 0; i < VIGNETTE_HEIGHT; ++i)
    for (int32_t j = 0; j < VIGNETTE_WIDTH; ++j)
      texels[i * VIGNETTE_WIDTH + j] = static_cast<uint32_t>(vignette_alpha(i, j)) << 24;
  SDL_UpdateTexture(crt_state.vignette, nullptr, texels, VIGNETTE_WIDTH * 4);
}

void build_mesh(FloatRect dest) {
  for (int32_t i = 0; i < MESH_ROWS; ++i) {
    for (int32_t j = 0; j < MESH_COLUMNS; ++j) {
      SDL_Vertex& v = crt_state.mesh[MESH_COLUMNS * i + j];
      mesh_vertex_position(dest, i, j, &v.position.x, &v.position.y);
      // Resets the alpha that crt_composite lowered for the glow; without this the next picture
      // would be drawn faint.
      v.color = SDL_FColor{1.0f, 1.0f, 1.0f, 1.0f};
      v.tex_coord = SDL_FPoint{static_cast<float>(j) / 32.0f, static_cast<float>(i) / 24.0f};
    }
  }
  // The indices do not depend on dest, so one build serves every later position and size.
  if (crt_state.indices_built) return;
  int n = 0;
  for (int32_t i = 0; i < MESH_ROWS - 1; ++i) {
    for (int32_t j = 0; j < MESH_COLUMNS - 1; ++j) {
      const int p = MESH_COLUMNS * i + j;
      // Two triangles per cell, sharing the diagonal from p + 1 to p + MESH_COLUMNS.
      const int quad[6] = {p, p + 1, p + MESH_COLUMNS, p + 1, p + MESH_COLUMNS + 1, p + MESH_COLUMNS};
      for (int q : quad) crt_state.mesh_indices[n++] = q;
    }
  }
  crt_state.indices_built = true;
}

void draw_copper(int32_t W, int32_t H, FloatRect dest) {
  SDL_Renderer* r = renderer();
  // The strip is one pixel wide and as tall as the output, so each row maps to one output row and
  // only the width is stretched.
  if (!crt_state.strip || crt_state.strip_height != H) {
    if (crt_state.strip) SDL_DestroyTexture(crt_state.strip);
    crt_state.strip = SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 1, H);
    crt_state.strip_height = crt_state.strip ? H : 0;
    crt_state.strip_refill = true;
    if (!crt_state.strip) return;
    SDL_SetTextureScaleMode(crt_state.strip, SDL_SCALEMODE_NEAREST);
    SDL_SetTextureBlendMode(crt_state.strip, SDL_BLENDMODE_NONE);
  }
  if (H != crt_state.strip_filled_height || crt_state.strip_refill) {
    void* pixels = nullptr;
    int pitch = 0;
    // The refill stays pending until a lock succeeds, so an unfilled strip is never shown.
    if (!SDL_LockTexture(crt_state.strip, nullptr, &pixels, &pitch)) return;
    crt_state.strip_refill = false;
    crt_state.strip_filled_height = H;
    ++crt_state.strip_fills;
    for (int32_t y = 0; y < H; ++y) {
      const uint32_t v = copper_row_colour(y, H);
      // Rows are stepped by the locked pitch, which may be more than the 4 bytes a row uses.
      std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch, &v, 4);
    }
    SDL_UnlockTexture(crt_state.strip);
  }
  SDL_SetTextureColorMod(crt_state.strip, 255, 255, 255);
  const float fh = static_cast<float>(H);
  if (dest.x > 0) {
    const SDL_FRect left{0.0f, 0.0f, dest.x, fh};
    SDL_RenderTexture(r, crt_state.strip, nullptr, &left);
  }
  const float right_width = static_cast<float>(W) - dest.x - dest.w;
  if (right_width > 0) {
    const SDL_FRect right{dest.x + dest.w, 0.0f, right_width, fh};
    SDL_RenderTexture(r, crt_state.strip, nullptr, &right);
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  // Black borders 3 pixels wide just outside the picture, drawn last so that they cover the
  // copper.
  const SDL_FRect edges[2] = {{dest.x - 3.0f, 0.0f, 3.0f, fh}, {dest.x + dest.w, 0.0f, 3.0f, fh}};
  SDL_RenderFillRects(r, edges, 2);
}

void draw_ambient(int32_t W, int32_t H) {
  SDL_Renderer* r = renderer();
  if (!crt_state.ambient) {
    crt_state.ambient = SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_TARGET,
                                          AMBIENT_WIDTH, AMBIENT_HEIGHT);
    if (!crt_state.ambient) return;
    SDL_SetTextureScaleMode(crt_state.ambient, SDL_SCALEMODE_LINEAR);
    SDL_SetTextureBlendMode(crt_state.ambient, SDL_BLENDMODE_NONE);
  }
  downscale_streaming_into(crt_state.ambient);
  // Back to the window, or the enlarged picture would be drawn into its own small source.
  SDL_SetRenderTarget(r, nullptr);
  SDL_SetTextureColorMod(crt_state.ambient, AMBIENT_DIM, AMBIENT_DIM, AMBIENT_DIM);
  const SDL_FRect whole{0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)};
  SDL_RenderTexture(r, crt_state.ambient, nullptr, &whole);
}

}  // namespace

void set_side_style(int style) { crt_state.style = style; }
void set_crt_filter(int on) { crt_state.crt = on; }
int side_style() { return crt_state.style; }
int crt_filter() { return crt_state.crt; }

ScanlinePlan scanline_plan(int32_t k) {
  // k = 2 gives 1 row at alpha 110 without stripes, k = 3 gives 1 row at 140 with stripes, k = 6
  // gives 2 rows.
  return ScanlinePlan{k < 3 ? 1 : k / 3, k == 2 ? 110 : 140, k >= 3 ? 1 : 0};
}

uint8_t vignette_alpha(int32_t row, int32_t column) {
  const double ty = (row + 0.5) / 24.0 - 1.0;
  const double tx = (column + 0.5) * 0.03125 - 1.0;
  // Nothing darkens within distance 0.8 of the centre, and the clamp stops growth at 1.4. The
  // corner texel (0, 0) has d = 0.89 and alpha 119.
  double d = (std::sqrt(0.85 * tx * tx + ty * ty) - 0.8) / 0.6;
  if (d < 0) d = 0;
  if (d > 1) d = 1;
  return static_cast<uint8_t>(std::floor(150.0 * d * d));
}

// A dark gradient with six bars added on top. Row 0 lies outside all of them and gives 0xFF060412.
uint32_t copper_row_colour(int32_t y, int32_t height) {
  const double H = height;
  const double t = y / H;
  double channel[3] = {6 + 10 * t, 4 + 6 * t, 18 + 20 * t};
  for (int j = 0; j < 6; ++j) {
    // Bar 0 has its centre at 0.874 of the height: for 480 rows that is 419.7, and with a
    // half-width of 30 it covers rows 390 to 449.
    const double centre = (0.5 + 0.42 * std::sin(2 * (0.13 * j + 0.55) + 1.7 * j)) * H;
    const double h = (y - centre) / (H * 0.0625);
    if (h > -1 && h < 1) {
      const double w = 1 - h * h;
      // f is 1 at the centre and 0 at the rim, so bars fade out without a visible step.
      const double f = 0.45 * w * w * w * w + 0.55 * w;
      for (int c = 0; c < 3; ++c) channel[c] += 200 * f * COPPER_BARS[j][c];
    }
  }
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    // Overlapping bars add up and can pass 255, which would spill into the neighbouring channel
    // without this clamp.
    const uint32_t v = channel[c] > 255 ? 255u : static_cast<uint32_t>(channel[c]);
    out |= v << (16 - 8 * c);
  }
  return out;
}

// Barrel curve: the middles of the edges touch dest while the corners are pulled in by 2.25% of
// its size. For a 640 x 480 dest the top left corner moves 14.4 right and 10.8 down.
void mesh_vertex_position(FloatRect dest, int32_t row, int32_t column, float* x, float* y) {
  const float v = static_cast<float>(row) / 24.0f;
  const float b = 2 * v - 1;
  const float c = 1 - 0.045f * b * b;
  const float u = static_cast<float>(column) / 32.0f;
  const float d = 2 * u - 1;
  *x = dest.x + dest.w * (c * d + 1) / 2;
  *y = dest.y + dest.h * ((1 - 0.045f * d * d) * b + 1) / 2;
}

uint32_t copper_fill_count() { return crt_state.strip_fills; }

// The values stay owned by crt_state; a call with another height may move them, so do not keep the
// pointer. The size is checked too, because draw_copper may have set the shared height without
// filling this copy.
const uint32_t* copper_strip(int32_t height) {
  std::vector<uint32_t>& v = crt_state.strip_values;
  if (static_cast<int32_t>(v.size()) != height || crt_state.strip_filled_height != height) {
    v.resize(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) v[static_cast<size_t>(y)] = copper_row_colour(y, height);
    crt_state.strip_filled_height = height;
    ++crt_state.strip_fills;
  }
  return v.data();
}

uint32_t stripe_colour(int32_t column_class) {
  constexpr uint32_t colours[3] = {0xFFFFB9B9u, 0xFFB9FFB9u, 0xFFB9B9FFu};
  return colours[column_class % 3];
}

// Expects the intermediate texture, already holding the enlarged picture, as render target. The
// pattern has to be drawn before the glow is made, since that changes the target; the caller must
// set the target again before drawing on.
void crt_intermediate_pass(int32_t k) {
  SDL_Renderer* r = renderer();
  if (!r) return;
  // Scanlines and stripe mask together, as one colour-modulated texture per k: one
  // textured rectangle per frame instead of hundreds of blended fills.
  if (!crt_state.pattern || crt_state.pattern_k != k) fill_pattern(k);
  if (crt_state.pattern) SDL_RenderTexture(r, crt_state.pattern, nullptr, nullptr);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  if (!crt_state.glow) {
    crt_state.glow =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_TARGET, GLOW_WIDTH, GLOW_HEIGHT);
    if (crt_state.glow) {
      SDL_SetTextureScaleMode(crt_state.glow, SDL_SCALEMODE_LINEAR);
      SDL_SetTextureBlendMode(crt_state.glow, SDL_BLENDMODE_ADD);
    }
  }
  if (crt_state.glow) downscale_streaming_into(crt_state.glow);
  fill_vignette_once();
}

void crt_composite(FloatRect dest) {
  SDL_Renderer* r = renderer();
  auto* intermediate = static_cast<SDL_Texture*>(video_intermediate_texture_handle());
  if (!r || !intermediate) return;
  // Rebuilt on each call, both for the new dest and to restore full alpha.
  build_mesh(dest);
  SDL_RenderGeometry(r, intermediate, crt_state.mesh, MESH_VERTEX_COUNT, crt_state.mesh_indices,
                     MESH_INDEX_COUNT);
  if (crt_state.glow) {
    // Additive blending scales the source by alpha, so this sets the strength of the glow over the
    // picture.
    for (SDL_Vertex& v : crt_state.mesh) v.color.a = GLOW_ALPHA;
    SDL_RenderGeometry(r, crt_state.glow, crt_state.mesh, MESH_VERTEX_COUNT, crt_state.mesh_indices,
                       MESH_INDEX_COUNT);
  }
  // Comes last so that it darkens picture and glow alike; it is a flat rectangle over dest, not
  // bent with the mesh.
  if (crt_state.vignette) {
    const SDL_FRect d{dest.x, dest.y, dest.w, dest.h};
    SDL_RenderTexture(r, crt_state.vignette, nullptr, &d);
  }
}

// Draw this before the picture: the ambient style covers the whole output, and the copper style
// only the sides.
void draw_sides(int32_t output_width, int32_t output_height, FloatRect dest) {
  if (!renderer()) return;
  if (crt_state.style == 1) draw_copper(output_width, output_height, dest);
  if (crt_state.style == 2) draw_ambient(output_width, output_height);
}

// Call while the renderer still exists, since its textures go with it. The resets make every
// texture be created and filled anew on next use; the mesh indices are plain memory and stay
// valid.
void crt_release() {
  SDL_Texture** textures[] = {&crt_state.glow, &crt_state.vignette, &crt_state.strip, &crt_state.ambient,
                              &crt_state.pattern};
  crt_state.pattern_k = 0;
  for (SDL_Texture** t : textures) {
    if (*t) SDL_DestroyTexture(*t);
    *t = nullptr;
  }
  crt_state.strip_height = 0;
  crt_state.strip_filled_height = -1;
  crt_state.strip_refill = false;
}
