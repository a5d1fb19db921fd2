/*
 * Turns byte strings into pixels by two separate routes: one blits frames of font_bank onto the
 * draw target, the other writes tinted pixels from a GlyphSet into the front-end buffer. Both walk
 * the string with a pen on the baseline, find a glyph by linear search for the byte, and advance
 * by its width or by a fallback when there is none. The centred forms measure first and start half
 * the width further left. Bank, letter spacing and draw target are read from game memory during
 * the call, so they must be set beforehand. to_font_text turns UTF-8 into the bytes the searches
 * compare.
 */
#include "game/assets/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/assets/text_lookup.h"

namespace {

// --- Game renderer ---

int32_t frame_width(const SpriteFrame* frame) { return static_cast<int32_t>(frame->width); }

// Characters without a glyph advance by half the width of frame 1.
int32_t missing_advance() {
  const SpriteFrame* first = sprite_frame(font_bank.get(), 1);
  return first != nullptr ? frame_width(first) / 2 : 0;
}

// Letter spacing is added only for a real glyph; one of width 0 advances like a missing character.
// The sum is 64-bit so that a huge frame width cannot overflow it.
int64_t draw_advance(const SpriteFrame* glyph) {
  if (glyph != nullptr && frame_width(glyph) > 0) return int64_t{frame_width(glyph)} + letter_spacing.get();
  return missing_advance();
}

bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// y is the baseline: with y 100, y_offset -3 and height 12 the glyph spans rows 91 to 103. Edges
// are computed in 64 bits and checked before they are narrowed into the Rect.
void blit_glyph(const SpriteFrame* glyph, int64_t pen, int32_t y) {
  Surface* target = draw_target();
  if (target == nullptr || glyph->surface == nullptr) return;
  const int64_t bottom = int64_t{y} - glyph->y_offset;
  const int64_t top = bottom - int64_t{glyph->height};
  const int64_t right = pen + int64_t{glyph->width};
  // Blit refuses rectangles outside the target; ones beyond 32 bits are outside too.
  if (!fits_i32(pen) || !fits_i32(top) || !fits_i32(right) || !fits_i32(bottom)) return;
  Rect to{static_cast<int32_t>(pen), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
  Rect from = glyph->source_rect;
  blit(target, &to, glyph->surface, &from, BLIT_SOURCE_KEY | BLIT_WAIT, 0);
}

// --- Front-end renderer ---

const Glyph* find_front_glyph(const GlyphSet& set, uint8_t ch) {
  for (int32_t k = 0; k < set.count; ++k)
    if (set.glyphs[k].code == ch) return &set.glyphs[k];
  return nullptr;
}

// A glyph is followed by a one-pixel gap. A missing character takes half the width of the set's
// first glyph, without the gap, and 8 pixels when the set is empty.
int32_t front_advance(const GlyphSet& set, const Glyph* glyph) {
  if (glyph != nullptr) return glyph->width + 1;
  if (set.count > 0) return set.glyphs[0].width / 2;
  return 8;
}

bool on_screen(int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < FRONT_WIDTH && y < FRONT_HEIGHT; }

uint32_t channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// sum / opaque is the mean colour of the opaque part and opaque / cover its weight. Present 100,
// opaque 0.5, cover 1 and sum 100 give 100 + 0.5 * (200 - 100) = 150. Both divisors must be above
// 0, which the caller checks.
uint32_t mix_channel(float present, float opaque, float cover, float sum) {
  const float value = present + (opaque / cover) * (sum / opaque - present);
  return static_cast<uint32_t>(std::clamp(static_cast<int>(value), 0, 255));
}

// One destination pixel of a scaled glyph: the source area it covers, blended by the
// share of that area that is opaque.
void blend_scaled_pixel(const Glyph& glyph, int tint, float scale, int32_t q, int32_t r, uint32_t& pixel) {
  // Destination pixel q covers source columns q / scale to (q + 1) / scale: at scale 2, pixel 3
  // covers 1.5 to 2; at scale 0.5 it covers 6 to 8.
  const float x0 = static_cast<float>(q) / scale;
  const float x1 = static_cast<float>(q + 1) / scale;
  const float y0 = static_cast<float>(r) / scale;
  const float y1 = static_cast<float>(r + 1) / scale;
  // The column count is rounded up, so the last pixel can reach past the glyph. Width 5 at scale
  // 0.5 gives 3 columns, the last covering 4 to 6; the limit stops it at 5 and keeps the pixel
  // index in range.
  const int32_t i_end = std::min(static_cast<int32_t>(std::ceil(x1)), glyph.width);
  const int32_t j_end = std::min(static_cast<int32_t>(std::ceil(y1)), glyph.height);
  float cover = 0, opaque = 0, sum_r = 0, sum_g = 0, sum_b = 0;
  for (int32_t j = static_cast<int32_t>(std::floor(y0)); j < j_end; ++j) {
    const float fj = static_cast<float>(j);
    const float ay = std::min(fj + 1, y1) - std::max(fj, y0);
    for (int32_t i = static_cast<int32_t>(std::floor(x0)); i < i_end; ++i) {
      const float fi = static_cast<float>(i);
      const float area = (std::min(fi + 1, x1) - std::max(fi, x0)) * ay;
      if (!(area > 0)) continue;
      // Area is added before the transparency test, so transparent source pixels lower the weight
      // of the opaque ones and soften the edge.
      cover += area;
      const uint32_t source = glyph.pixels[static_cast<size_t>(j) * glyph.width + i];
      if (source == 0) continue;
      const uint32_t tinted = tint_colour(source, tint);
      opaque += area;
      sum_r += area * static_cast<float>(channel(tinted, 16));
      sum_g += area * static_cast<float>(channel(tinted, 8));
      sum_b += area * static_cast<float>(channel(tinted, 0));
    }
  }
  // A pixel with no opaque source keeps its old value, and mix_channel is spared a division by
  // zero.
  if (!(opaque > 0) || !(cover > 0)) return;
  const uint32_t red = mix_channel(static_cast<float>(channel(pixel, 16)), opaque, cover, sum_r);
  const uint32_t green = mix_channel(static_cast<float>(channel(pixel, 8)), opaque, cover, sum_g);
  const uint32_t blue = mix_channel(static_cast<float>(channel(pixel, 0)), opaque, cover, sum_b);
  pixel = 0xFF000000u | red << 16 | green << 8 | blue;
}

// Scales beyond this would only overflow the destination arithmetic.
constexpr float MAX_SCALE = 256.0f;

// --- UTF-8 to Windows-1254 ---

uint8_t font_byte(uint32_t code_point) {
  // Six of these letters keep their code point as the byte value and six move to other places,
  // such as 0x011E to 208. Other code points above ASCII become a question mark.
  switch (code_point) {
    case 0x00C7:
      return 199;
    case 0x00D6:
      return 214;
    case 0x00DC:
      return 220;
    case 0x00E7:
      return 231;
    case 0x00F6:
      return 246;
    case 0x00FC:
      return 252;
    case 0x011E:
      return 208;
    case 0x011F:
      return 240;
    case 0x0130:
      return 221;
    case 0x0131:
      return 253;
    case 0x015E:
      return 222;
    case 0x015F:
      return 254;
    default:
      return '?';
  }
}

char font_text_buffers[FONT_TEXT_BUFFERS][FONT_TEXT_CAPACITY];
// Starts at -1 so that the first call, which advances before use, takes buffer 0.
int font_text_ring = -1;

}  // namespace

// A bank with a count of 0 or 1 yields no glyph. Unloaded slots are skipped, and the lowest frame
// number wins when two frames carry the same code.
SpriteFrame* find_glyph(uint8_t ch) {
  const int32_t bank = font_bank.get();
  const int32_t count = bank_frame_count(bank);
  for (int32_t j = 1; j < count; ++j) {
    SpriteFrame* frame = sprite_frame(bank, j);
    if (frame != nullptr && frame->code == ch) return frame;
  }
  return nullptr;
}

// The advance for a character is added only when the next one is reached, so a missing character
// leaves previous null and its fallback gap is applied on the following turn.
void draw_text(int32_t x, int32_t y, int32_t length, const char* text) {
  if (text == nullptr) return;
  int64_t pen = x;
  const SpriteFrame* previous = nullptr;
  for (int32_t k = 0; k < length; ++k) {
    if (k > 0) pen += draw_advance(previous);
    previous = find_glyph(static_cast<uint8_t>(text[k]));
    if (previous != nullptr) blit_glyph(previous, pen, y);
  }
}

// Spacing is counted after the last glyph too: three glyphs of width 10 with spacing 2 measure 36.
// The 64-bit sum is clamped before narrowing.
int32_t text_width(int32_t length, const char* text) {
  if (text == nullptr) return 0;
  int64_t width = 0;
  for (int32_t k = 0; k < length; ++k) {
    const SpriteFrame* glyph = find_glyph(static_cast<uint8_t>(text[k]));
    width += glyph != nullptr ? int64_t{frame_width(glyph)} + letter_spacing.get() : missing_advance();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(width, -TEXT_WIDTH_LIMIT, TEXT_WIDTH_LIMIT));
}

void draw_text_centred(int32_t x, int32_t y, int32_t length, const char* text) {
  draw_text(x - text_width(length, text) / 2, y, length, text);
}

// The returned width leaves out letter spacing, so a caller that places several characters adds
// its own.
int32_t draw_char(uint8_t ch, int32_t x, int32_t y) {
  const SpriteFrame* glyph = find_glyph(ch);
  if (glyph == nullptr) return 0;
  blit_glyph(glyph, x, y);
  return frame_width(glyph);
}

// Division yields the lowest digit first, so 305 is collected as 5, 0, 3 and then copied in
// reverse. The do loop runs once even for 0, which gives one digit.
void format_number(uint32_t value, char* buffer) {
  char digits[NUMBER_TEXT_CAPACITY];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int k = 0; k < n; ++k) buffer[k] = digits[n - 1 - k];
  buffer[n] = '\0';
}

// The lookups are keyed by game address, not offset. Text and length are asked for with the same
// address so that a translated string gets its own length.
void draw_game_text(int32_t x, int32_t y, uint32_t offset, int32_t default_length) {
  const uint32_t address = offset_to_game_address(offset);
  draw_text(x, y, lookup_game_text_length(address, default_length), lookup_game_text(address));
}

void draw_game_text_centred(int32_t x, int32_t y, uint32_t offset, int32_t default_length) {
  const uint32_t address = offset_to_game_address(offset);
  draw_text_centred(x, y, lookup_game_text_length(address, default_length), lookup_game_text(address));
}

int32_t game_text_width(uint32_t offset, int32_t default_length) {
  const uint32_t address = offset_to_game_address(offset);
  return text_width(lookup_game_text_length(address, default_length), lookup_game_text(address));
}

// The tinted cases force full alpha, so callers must drop transparent pixels first; an unlisted
// tint returns the colour unchanged.
uint32_t tint_colour(uint32_t colour, int tint) {
  const uint32_t red = channel(colour, 16);
  const uint32_t green = channel(colour, 8);
  const uint32_t blue = channel(colour, 0);
  switch (tint) {
    case TINT_AMBER: {
      // The strongest channel serves as brightness, so hue is lost: 255 gives 255, 200, 60 and 128
      // gives 128, 100, 30.
      const uint32_t m = std::max({red, green, blue});
      return 0xFF000000u | m << 16 | (m * 200 / 255) << 8 | (m * 60 / 255);
    }
    case TINT_LIGHT:
      // Red and green move half of the way to 255 and blue a third, so black becomes 127, 127, 85.
      return 0xFF000000u | (red + (255 - red) / 2) << 16 | (green + (255 - green) / 2) << 8 |
             (blue + (255 - blue) / 3);
    case TINT_DIM:
      return 0xFF000000u | (2 * red / 5) << 16 | (2 * green / 5) << 8 | (2 * blue / 5);
    default:
      return colour;
  }
}

uint32_t glyph_text_width(const GlyphSet& set, const char* text) {
  if (text == nullptr) return 0;
  uint32_t width = 0;
  for (const char* p = text; *p != '\0'; ++p)
    width += static_cast<uint32_t>(front_advance(set, find_front_glyph(set, static_cast<uint8_t>(*p))));
  return width;
}

void draw_glyph_text(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text,
                     int tint) {
  if (buffer == nullptr || text == nullptr) return;
  int64_t pen = x;
  for (const char* p = text; *p != '\0'; ++p) {
    const Glyph* glyph = find_front_glyph(set, static_cast<uint8_t>(*p));
    if (glyph != nullptr) {
      const int64_t top = int64_t{y} - glyph->y_offset - glyph->height;
      for (int32_t r = 0; r < glyph->height; ++r) {
        for (int32_t q = 0; q < glyph->width; ++q) {
          const uint32_t source = glyph->pixels[static_cast<size_t>(r) * glyph->width + q];
          // Clipping is done per pixel in 64 bits before the buffer index is formed, so text may
          // start or end off the screen.
          if (source == 0 || !on_screen(pen + q, top + r)) continue;
          buffer[(top + r) * FRONT_WIDTH + pen + q] = tint_colour(source, tint);
        }
      }
    }
    pen += front_advance(set, glyph);
  }
}

void draw_glyph_text_centred(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text,
                             int tint) {
  draw_glyph_text(set, buffer, x - static_cast<int32_t>(glyph_text_width(set, text) / 2), y, text, tint);
}

void draw_glyph_text_scaled(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text,
                            int tint, float scale) {
  // The negated comparisons also reject a NaN scale.
  if (buffer == nullptr || text == nullptr || !(scale > 0) || !(scale <= MAX_SCALE)) return;
  float pen = static_cast<float>(x);
  for (const char* p = text; *p != '\0'; ++p) {
    const Glyph* glyph = find_front_glyph(set, static_cast<uint8_t>(*p));
    if (glyph == nullptr) {
      pen += static_cast<float>(front_advance(set, nullptr)) * scale;
      continue;
    }
    // Adding 0.999 rounds a fraction up but leaves whole products alone: width 5 gives 8 columns
    // at scale 1.5 and 10 at scale 2.
    const int64_t columns =
        static_cast<int64_t>(std::floor(static_cast<float>(glyph->width) * scale + 0.999f));
    const int64_t rows = static_cast<int64_t>(std::floor(static_cast<float>(glyph->height) * scale + 0.999f));
    const int64_t top =
        int64_t{y} - static_cast<int64_t>(std::floor(
                         static_cast<float>(int64_t{glyph->y_offset} + glyph->height) * scale + 0.5f));
    const int64_t left = static_cast<int64_t>(pen);
    // Only the part of the destination that lies on the screen is visited.
    const int64_t q_begin = std::max<int64_t>(0, -left),
                  q_end = std::min<int64_t>(columns, FRONT_WIDTH - left);
    // With 20 rows, a top of -5 visits rows 5 to 19 and a top of 470 visits rows 0 to 9.
    const int64_t r_begin = std::max<int64_t>(0, -top), r_end = std::min<int64_t>(rows, FRONT_HEIGHT - top);
    for (int64_t r = r_begin; r < r_end; ++r)
      for (int64_t q = q_begin; q < q_end; ++q)
        blend_scaled_pixel(*glyph, tint, scale, static_cast<int32_t>(q), static_cast<int32_t>(r),
                           buffer[(top + r) * FRONT_WIDTH + left + q]);
    // The pen stays a float, so fractions carry over from glyph to glyph and are dropped only when
    // left is formed.
    pen += static_cast<float>(glyph->width + 1) * scale;
  }
}

void draw_glyph_text_scaled_centred(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y,
                                    const char* text, int tint, float scale) {
  if (text == nullptr) return;
  float width = 0;
  for (const char* p = text; *p != '\0'; ++p)
    width += static_cast<float>(front_advance(set, find_front_glyph(set, static_cast<uint8_t>(*p)))) * scale;
  const int32_t rounded = static_cast<int32_t>(std::floor(width + 0.5f));
  draw_glyph_text_scaled(set, buffer, x - rounded / 2, y, text, tint, scale);
}

// Null is treated as an empty string. The loop stops one byte short of the capacity to leave room
// for the terminator.
const char* to_font_text(const char* utf8) {
  font_text_ring = (font_text_ring + 1) % FONT_TEXT_BUFFERS;
  char* out = font_text_buffers[font_text_ring];
  int n = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8 != nullptr ? utf8 : "");
  while (*p != 0 && n < FONT_TEXT_CAPACITY - 1) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      out[n++] = static_cast<char>(lead);
      ++p;
    } else if ((lead & 0xE0) == 0xC0 && p[1] != 0) {
      // Bytes C4 9F give 4 << 6 | 0x1F = 0x011F, which font_byte maps to 240. The test for a zero
      // second byte keeps p from stepping over the end of the string.
      out[n++] = static_cast<char>(font_byte((uint32_t{lead} & 0x1F) << 6 | (p[1] & 0x3F)));
      p += 2;
    } else if ((lead & 0xF0) == 0xE0 && p[1] != 0 && p[2] != 0) {
      out[n++] =
          static_cast<char>(font_byte((uint32_t{lead} & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
      p += 3;
    } else {
      // Stray, cut-off and four-byte sequences are consumed one byte at a time, so a four-byte
      // character comes out as four question marks.
      out[n++] = '?';
      ++p;
    }
  }
  out[n] = '\0';
  return out;
}
