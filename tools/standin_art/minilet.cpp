// MINILET.SBK, the small font of the title's lines and the board editor, drawn
// pixel by pixel: at six rows a rasterised face blurs and runs too wide for the
// title's 109-character bottom line and the version label at x 615.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tools/standin_art/art.h"

namespace art {

namespace {

// One glyph: its character, how many rows its top row lies above the baseline,
// and its rows from the top, '/' between rows, '#' ink and '.' clear.
struct PixelGlyph {
  uint8_t code;
  int above;
  std::string_view rows;
};

// Capitals are six rows high and mostly four wide, digits three wide; lower case
// stands four rows high with two-row ascenders and descenders.
constexpr PixelGlyph ASCII_GLYPHS[] = {
    {'!', 6, "#/#/#/#/./#"},
    {'"', 6, "#.#/#.#"},
    {'#', 5, ".#.#./#####/.#.#./#####/.#.#."},
    {'$', 6, ".#./###/#../.#./..#/###/.#."},
    {'%', 6, "#..#/...#/..#./.#../#.../#..#"},
    {'&', 6, ".#../#.#./.#../#.##/#..#/.##."},
    {'\'', 6, "#/#"},
    {'(', 6, ".#/#./#./#./#./#./.#"},
    {')', 6, "#./.#/.#/.#/.#/.#/#."},
    {'*', 5, "#.#/.#./#.#"},
    {'+', 4, ".#./###/.#."},
    {',', 1, ".#/#."},
    {'-', 3, "###"},
    {'.', 1, "#"},
    {'/', 6, "..#/..#/.#./.#./#../#.."},
    {'0', 6, ".#./#.#/#.#/#.#/#.#/.#."},
    {'1', 6, ".#./##./.#./.#./.#./###"},
    {'2', 6, "##./..#/..#/.#./#../###"},
    {'3', 6, "##./..#/.#./..#/..#/##."},
    {'4', 6, "#.#/#.#/#.#/###/..#/..#"},
    {'5', 6, "###/#../##./..#/..#/##."},
    {'6', 6, ".##/#../##./#.#/#.#/.#."},
    {'7', 6, "###/..#/..#/.#./.#./.#."},
    {'8', 6, ".#./#.#/.#./#.#/#.#/.#."},
    {'9', 6, ".#./#.#/#.#/.##/..#/##."},
    {':', 4, "#/././#"},
    {';', 4, ".#/../../.#/#."},
    {'<', 5, "..#/.#./#../.#./..#"},
    {'=', 4, "###/.../###"},
    {'>', 5, "#../.#./..#/.#./#.."},
    {'?', 6, "##./..#/..#/.#./.../.#."},
    {'@', 6, ".##./#..#/#.##/#.##/#.../.##."},
    {'A', 6, ".##./#..#/#..#/####/#..#/#..#"},
    {'B', 6, "###./#..#/###./#..#/#..#/###."},
    {'C', 6, ".##./#..#/#.../#.../#..#/.##."},
    {'D', 6, "###./#..#/#..#/#..#/#..#/###."},
    {'E', 6, "####/#.../###./#.../#.../####"},
    {'F', 6, "####/#.../###./#.../#.../#..."},
    {'G', 6, ".##./#..#/#.../#.##/#..#/.###"},
    {'H', 6, "#..#/#..#/####/#..#/#..#/#..#"},
    {'I', 6, "###/.#./.#./.#./.#./###"},
    {'J', 6, "..##/...#/...#/...#/#..#/.##."},
    {'K', 6, "#..#/#.#./##../##../#.#./#..#"},
    {'L', 6, "#.../#.../#.../#.../#.../####"},
    {'M', 6, "#...#/##.##/#.#.#/#...#/#...#/#...#"},
    {'N', 6, "#..#/##.#/##.#/#.##/#.##/#..#"},
    {'O', 6, ".##./#..#/#..#/#..#/#..#/.##."},
    {'P', 6, "###./#..#/#..#/###./#.../#..."},
    {'Q', 6, ".##./#..#/#..#/#..#/#.#./.#.#"},
    {'R', 6, "###./#..#/#..#/###./#.#./#..#"},
    {'S', 6, ".###/#.../.##./...#/...#/###."},
    {'T', 6, "###/.#./.#./.#./.#./.#."},
    {'U', 6, "#..#/#..#/#..#/#..#/#..#/.##."},
    {'V', 6, "#...#/#...#/#...#/.#.#./.#.#./..#.."},
    {'W', 6, "#...#/#...#/#...#/#.#.#/#.#.#/.#.#."},
    {'X', 6, "#.#/#.#/.#./.#./#.#/#.#"},
    {'Y', 6, "#.#/#.#/.#./.#./.#./.#."},
    {'Z', 6, "####/...#/..#./.#../#.../####"},
    {'[', 6, "##/#./#./#./#./#./##"},
    {'\\', 6, "#../#../.#./.#./..#/..#"},
    {']', 6, "##/.#/.#/.#/.#/.#/##"},
    {'^', 6, ".#./#.#"},
    {'`', 6, "#./.#"},
    {'a', 4, ".###/#..#/#..#/.###"},
    {'b', 6, "#.../#.../###./#..#/#..#/###."},
    {'c', 4, ".##/#../#../.##"},
    {'d', 6, "...#/...#/.###/#..#/#..#/.###"},
    {'e', 4, ".##./####/#.../.##."},
    {'f', 6, ".##/#../##./#../#../#.."},
    {'g', 4, ".###/#..#/#..#/.###/...#/.##."},
    {'h', 6, "#.../#.../###./#..#/#..#/#..#"},
    {'i', 6, "#/./#/#/#/#"},
    {'j', 6, ".#/../.#/.#/.#/.#/.#/#."},
    {'k', 6, "#../#../#.#/##./#.#/#.#"},
    {'l', 6, "#./#./#./#./#./.#"},
    {'m', 4, "####./#.#.#/#.#.#/#.#.#"},
    {'n', 4, "###./#..#/#..#/#..#"},
    {'o', 4, ".##./#..#/#..#/.##."},
    {'p', 4, "###./#..#/#..#/###./#.../#..."},
    {'q', 4, ".###/#..#/#..#/.###/...#/...#"},
    {'r', 4, "#.##/##../#.../#..."},
    {'s', 4, ".###/##../..##/###."},
    {'t', 5, ".#./###/.#./.#./..#"},
    {'u', 4, "#..#/#..#/#..#/.###"},
    {'v', 4, "#...#/#...#/.#.#./..#.."},
    {'w', 4, "#...#/#...#/#.#.#/.#.#."},
    {'x', 4, "#..#/.##./.##./#..#"},
    {'y', 4, "#..#/#..#/#..#/.###/...#/.##."},
    {'z', 4, "####/..#./.#../####"},
    {'{', 6, "..#/.#./.#./#../.#./.#./..#"},
    {'|', 6, "#/#/#/#/#/#/#"},
    {'}', 6, "#../.#./.#./..#/.#./.#./#.."},
    {'~', 4, ".#.#/#.#."},
};

// The Turkish letters at their Windows-1254 codes: the plain letter with its
// breve, dots or cedilla; the dotless i is the short stem alone.
constexpr PixelGlyph TURKISH_GLYPHS[] = {
    {199, 6, ".##./#..#/#.../#.../#..#/.##./..#./.##."},
    {208, 9, "#..#/.##./..../.##./#..#/#.../#.##/#..#/.###"},
    {214, 8, "#..#/..../.##./#..#/#..#/#..#/#..#/.##."},
    {220, 8, "#..#/..../#..#/#..#/#..#/#..#/#..#/.##."},
    {221, 8, ".#./.../###/.#./.#./.#./.#./###"},
    {222, 6, ".###/#.../.##./...#/...#/###./.#../##.."},
    {231, 4, ".##/#../#../.##/.#./##."},
    {240, 7, "#..#/.##./..../.###/#..#/#..#/.###/...#/.##."},
    {246, 6, "#..#/..../.##./#..#/#..#/.##."},
    {252, 6, "#..#/..../#..#/#..#/#..#/.###"},
    {253, 4, "#/#/#/#"},
    {254, 4, ".###/##../..##/###./.#../##.."},
};

// Light at the top of a letter, a shade darker towards and below the baseline:
// crisp single pixels that still read on the title's dark bands.
int ink_colour(int height_above_baseline) {
  if (height_above_baseline >= 4) return GREY + 14;
  if (height_above_baseline >= 2) return GREY + 13;
  if (height_above_baseline >= 1) return GREY + 12;
  return GREY + 11;
}

Frame draw(const PixelGlyph& g) {
  int w = 0, h = 0;
  for (size_t at = 0; at <= g.rows.size(); ++h) {
    size_t end = std::min(g.rows.find('/', at), g.rows.size());
    w = std::max(w, static_cast<int>(end - at));
    at = end + 1;
  }
  Frame f;
  f.code = g.code;
  f.image = make_image(w, h);
  f.y_offset = g.above - h;
  int x = 0, y = 0;
  for (char c : g.rows) {
    if (c == '/') {
      ++y;
      x = 0;
      continue;
    }
    if (c == '#') put(f.image, x, y, ink_colour(g.above - y));
    ++x;
  }
  return f;
}

}  // namespace

std::vector<uint8_t> make_minilet(bool turkish) {
  std::vector<Frame> frames;
  // Frame 1 sets the space (half its width): an underscore six wide, a space of
  // three that with the spacing after a letter leaves four clear columns.
  Frame under;
  under.code = '_';
  under.image = make_image(6, 1);
  for (int x = 0; x < 6; ++x) put(under.image, x, 0, ink_colour(0));
  under.y_offset = -2;
  frames.push_back(under);
  for (const PixelGlyph& g : ASCII_GLYPHS) frames.push_back(draw(g));
  if (turkish)
    for (const PixelGlyph& g : TURKISH_GLYPHS) frames.push_back(draw(g));
  // The renderer never chooses a bank's last frame: a blank stand-by glyph.
  Frame last;
  last.image = make_image(1, 1);
  frames.push_back(last);
  return encode_sbk(frames);
}

}  // namespace art
