// Text drawing. The game renderer draws byte strings with font_bank into the 8-bit
// draw target; the front-end renderer draws NUL-terminated strings from a GlyphSet
// into a 640 x 480 ARGB buffer, tinted and optionally scaled with area filtering.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "game/assets/sprite_bank.h"

// Extra pixels between two glyphs of the game renderer (part of the data image).
inline constexpr I32Field letter_spacing{10744};

// --- Game renderer (lengths are byte counts; strings need not be NUL-terminated) ---

// The glyph for `ch` among frames 1 ... N-1 of font_bank (the last frame is never
// used), or nullptr.
SpriteFrame* find_glyph(uint8_t ch);
void draw_text(int32_t x, int32_t y, int32_t length, const char* text);
void draw_text_centred(int32_t x, int32_t y, int32_t length, const char* text);
// Clamped to +-TEXT_WIDTH_LIMIT, far past any screen, so that a position plus a width
// stays in range however wide a bank's glyphs claim to be.
inline constexpr int32_t TEXT_WIDTH_LIMIT = 1 << 24;
int32_t text_width(int32_t length, const char* text);
// Draws one character at pen x; its glyph's width, or 0 when there is none.
int32_t draw_char(uint8_t ch, int32_t x, int32_t y);

inline constexpr int NUMBER_TEXT_CAPACITY = 11;  // ten digits and the NUL
// Decimal digits, most significant first, NUL-terminated; `buffer` holds
// NUMBER_TEXT_CAPACITY bytes.
void format_number(uint32_t value, char* buffer);

// Game texts by their game-memory offset and default length, through the
// translation lookups (an active translation replaces the string and its length).
void draw_game_text(int32_t x, int32_t y, uint32_t offset, int32_t default_length);
void draw_game_text_centred(int32_t x, int32_t y, uint32_t offset, int32_t default_length);
int32_t game_text_width(uint32_t offset, int32_t default_length);

// --- Front-end renderer (buffer: 640 x 480 ARGB, row r at r * 640) ---

inline constexpr int32_t FRONT_WIDTH = 640;
inline constexpr int32_t FRONT_HEIGHT = 480;

enum : int {
  TINT_NONE = 0,
  TINT_AMBER = 1,
  TINT_LIGHT = 2,
  TINT_DIM = 3,
};

uint32_t tint_colour(uint32_t colour, int tint);
uint32_t glyph_text_width(const GlyphSet& set, const char* text);
void draw_glyph_text(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text, int tint);
void draw_glyph_text_centred(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text,
                             int tint);
void draw_glyph_text_scaled(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y, const char* text,
                            int tint, float scale);
void draw_glyph_text_scaled_centred(const GlyphSet& set, uint32_t* buffer, int32_t x, int32_t y,
                                    const char* text, int tint, float scale);

inline constexpr int FONT_TEXT_BUFFERS = 8;
inline constexpr int FONT_TEXT_CAPACITY = 160;
// UTF-8 to the fonts' Windows-1254 bytes, into the next of eight buffers used in
// turn (the ninth call overwrites the first result); cut to 159 bytes.
const char* to_font_text(const char* utf8);
