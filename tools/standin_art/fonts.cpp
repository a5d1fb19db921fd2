// Four of the five font banks, rasterised from DejaVu and shaded with base
// colours (MINILET.SBK is drawn by hand in minilet.cpp), and the small
// title/pointer bank LOBBY.SBK.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/standin_art/art.h"

namespace art {

namespace {

enum class Look { Chrome, Glossy, Carved, Plain };

struct FontStyle {
  const char* name;
  const char* face_file;
  int pixel_size;
  int small_caps_size;  // 0: real lower case; else lower case drawn as smaller capitals
  int outline;          // pixels of dark rim
  int shadow;           // drop shadow offset
  Look look;
  int max_width;  // widest frame the screens can place
  int max_above;  // rows a glyph may reach above the baseline (0: any)
  int max_below;  // rows below it
};

// Letter spacing of the game renderer that the glyph widths leave room for.
constexpr int ASSUMED_SPACING = 1;

struct TurkishLetter {
  uint32_t cp;
  uint8_t code;   // Windows-1254
  uint32_t base;  // the plain letter under the accent (0: none)
};
constexpr TurkishLetter TURKISH[12] = {
    {0x00C7, 199, 'C'}, {0x011E, 208, 'G'}, {0x00D6, 214, 'O'}, {0x00DC, 220, 'U'},
    {0x0130, 221, 'I'}, {0x015E, 222, 'S'}, {0x00E7, 231, 'c'}, {0x011F, 240, 'g'},
    {0x00F6, 246, 'o'}, {0x00FC, 252, 'u'}, {0x0131, 253, 0},   {0x015F, 254, 's'},
};

uint32_t upper_of(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  switch (cp) {
    case 0x00E7:
      return 0x00C7;
    case 0x011F:
      return 0x011E;
    case 0x00F6:
      return 0x00D6;
    case 0x00FC:
      return 0x00DC;
    case 0x0131:
      return 'I';
    case 0x015F:
      return 0x015E;
    default:
      return cp;
  }
}
bool is_lower(uint32_t cp) { return upper_of(cp) != cp; }

// `row` counts from the baseline, so a letter and its accented form share a grain.
int fill_colour(Look look, double t /* 0 bottom .. 1 cap top */, int x, int row) {
  switch (look) {
    case Look::Chrome: {
      // Cool chrome: sky above the horizon line, grey ground below it. The menus mark
      // a selected button by tinting it amber, so the plain face keeps clear of warm
      // hues and the two states stay apart.
      if (t > 0.55) return t > 0.85 ? ICE + 7 : (t > 0.7 ? ICE + 6 : ICE + 5);
      if (t > 0.45) return STEEL + 2;
      return STEEL + std::clamp(3 + static_cast<int>((0.45 - t) * 8), 3, 6);
    }
    case Look::Glossy: {
      if (t > 0.52) return t > 0.85 ? ICE + 7 : (t > 0.68 ? ICE + 6 : ICE + 5);
      return t > 0.3 ? BLUE + 3 : (t > 0.12 ? BLUE + 4 : BLUE + 5);
    }
    case Look::Carved: {
      // Stone grain: a faint diagonal pattern across the face.
      int grain = ((x + 2 * row) % 7 == 0) ? -1 : 0;
      return BRONZE + std::clamp(3 + static_cast<int>(t * 2.5) + grain, 2, 6);
    }
    case Look::Plain:
      return GREY + 13;
  }
  return GREY + 14;
}

struct GlyphMaker {
  FontStyle style;
  Face* face = nullptr;
  Face* small = nullptr;
  int cap = 1;  // cap height in pixels

  explicit GlyphMaker(const FontStyle& s) : style(s) {
    face = open_face(dejavu(s.face_file), s.pixel_size);
    if (s.small_caps_size) small = open_face(dejavu(s.face_file), s.small_caps_size);
    Coverage h = render_glyph(face, 'H');
    cap = std::max(1, h.top);
  }
  ~GlyphMaker() {
    close_face(face);
    close_face(small);
  }
  GlyphMaker(const GlyphMaker&) = delete;
  GlyphMaker& operator=(const GlyphMaker&) = delete;

  Coverage render(Face* big, Face* little, uint32_t cp) const {
    // In the Turkish carved face a lower-case i is a small dotted capital, since
    // the dotless one already stands for the small I.
    if (cp == 'i' + 0x10000) return little ? render_glyph(little, 0x0130) : render_glyph(big, 'i');
    if (little && is_lower(cp)) return render_glyph(little, upper_of(cp));
    return render_glyph(big, cp);
  }

  Coverage render_at(int size, uint32_t cp) const {
    if (size == style.pixel_size) return render(face, small, cp);
    Face* f = open_face(dejavu(style.face_file), size);
    Face* fs = style.small_caps_size
                   ? open_face(dejavu(style.face_file), size * style.small_caps_size / style.pixel_size)
                   : nullptr;
    Coverage c = render(f, fs, cp);
    close_face(f);
    close_face(fs);
    return c;
  }

  struct Fit {
    Coverage c;
    int size = 0;  // pixel size it was drawn at
    int lift = 0;  // rows it was moved up
  };

  // Fits the glyph into the rows the screens give it: moved up or down when it
  // only sticks out on one side, drawn smaller when it is too tall overall.
  Fit fit(uint32_t cp) const {
    const int o = style.outline, sh = style.shadow;
    Fit r{render(face, small, cp), style.pixel_size, 0};
    if (!style.max_above) return r;
    for (;;) {
      Coverage& c = r.c;
      int above = c.top + o, below = c.h - c.top + o + sh;
      if (above <= style.max_above && below <= style.max_below) return r;
      if (c.h + 2 * o + sh <= style.max_above + style.max_below || r.size - 1 < style.pixel_size / 2) {
        r.lift = below > style.max_below ? below - style.max_below : style.max_above - above;
        c.top += r.lift;
        return r;
      }
      r.c = render_at(--r.size, cp);
    }
  }

  // An accented letter keeps its plain letter's body exactly: drawn at the same
  // size and moved as far, so the two share a baseline. Only the accent gives
  // way: it comes closer to the body and then flattens until it fits the rows
  // left above or below, though never so far that it could no longer be read.
  Coverage accented(uint32_t cp, uint32_t base) const {
    const int o = style.outline, sh = style.shadow;
    const Fit b = fit(base);
    Coverage c = render_at(b.size, cp);
    c.top += b.lift;
    if (!style.max_above) return c;
    // Rows of c above the body's first row and from the row after its last.
    const int room_above = style.max_above - o - b.c.top;
    const int room_below = style.max_below - o - sh - (b.c.h - b.c.top);
    c = squeeze(c, 0, std::clamp(c.top - b.c.top, 0, c.h), room_above, true);
    return squeeze(c, std::clamp(c.top - b.c.top + b.c.h, 0, c.h), c.h, room_below, false);
  }

  // Rows [from, to) of c hold an accent beside the body (above it when `above`);
  // they are cut to `room` rows, first by closing the gap to the body, then by
  // merging accent rows, keeping at least a one-row gap and two accent rows.
  Coverage squeeze(const Coverage& c, int from, int to, int room, bool above) const {
    const int n = to - from;
    if (n <= 0 || n <= room) return c;
    const int thr = style.look == Look::Plain ? 150 : 110;
    auto blank = [&](int y) {
      for (int x = 0; x < c.w; ++x)
        if (c.a[static_cast<size_t>(y) * c.w + x] >= thr) return false;
      return true;
    };
    int gap = 0;  // blank rows between accent and body
    while (gap < n && blank(above ? to - 1 - gap : from + gap)) ++gap;
    const int ink = n - gap;
    const int keep_gap = ink > 0 ? std::min(gap, std::max(1, room - ink)) : std::clamp(room, 0, gap);
    const int keep_ink = std::max(std::min(ink, 2), std::min(ink, room - keep_gap));
    // Source rows of the accent ink, nearest the body last when above.
    const int ink_from = above ? from : from + gap;
    std::vector<std::vector<uint8_t>> rows;
    for (int j = 0; j < keep_ink; ++j) {
      std::vector<uint8_t> row(static_cast<size_t>(c.w), 0);
      const int s0 = ink_from + j * ink / keep_ink, s1 = ink_from + (j + 1) * ink / keep_ink;
      for (int y = s0; y < std::max(s1, s0 + 1); ++y)
        for (int x = 0; x < c.w; ++x) row[x] = std::max(row[x], c.a[static_cast<size_t>(y) * c.w + x]);
      rows.push_back(std::move(row));
    }
    const std::vector<uint8_t> clear(static_cast<size_t>(c.w), 0);
    Coverage out = c;
    out.a.clear();
    auto copy_rows = [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y)
        out.a.insert(out.a.end(), c.a.begin() + static_cast<ptrdiff_t>(y) * c.w,
                     c.a.begin() + static_cast<ptrdiff_t>(y + 1) * c.w);
    };
    copy_rows(0, from);
    if (!above)
      for (int k = 0; k < keep_gap; ++k) out.a.insert(out.a.end(), clear.begin(), clear.end());
    for (const auto& row : rows) out.a.insert(out.a.end(), row.begin(), row.end());
    if (above)
      for (int k = 0; k < keep_gap; ++k) out.a.insert(out.a.end(), clear.begin(), clear.end());
    copy_rows(to, c.h);
    out.h = c.h - n + keep_gap + keep_ink;
    if (above) out.top = c.top - n + keep_gap + keep_ink;  // the body stays where it was
    return out;
  }

  Frame make(uint32_t cp, uint8_t code, uint32_t base = 0) const {
    Coverage c = base ? accented(cp, base) : fit(cp).c;
    const int o = style.outline, sh = style.shadow;
    const bool soft = style.look == Look::Plain;
    const int thr = soft ? 150 : 110;
    int ink_x = std::max(0, c.left) + o;
    int w = std::max(c.advance - ASSUMED_SPACING + 2 * o + sh, ink_x + c.w + o + sh);
    int h = c.h + 2 * o + sh;
    Frame f;
    f.code = code;
    f.image = make_image(std::max(1, w), std::max(1, h));
    f.y_offset = (c.top - c.h) - o - sh;
    auto inside = [&](int x, int y) {
      int gx = x - ink_x, gy = y - o;
      if (gx < 0 || gy < 0 || gx >= c.w || gy >= c.h) return 0;
      return static_cast<int>(c.a[static_cast<size_t>(gy) * c.w + gx]);
    };
    auto solid = [&](int x, int y) { return inside(x, y) >= thr; };
    auto near = [&](int x, int y, int r) {
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (std::abs(dx) + std::abs(dy) <= r + (r > 1 ? 1 : 0) && solid(x + dx, y + dy)) return true;
      return false;
    };
    const int top_above = c.top + o;  // frame row 0 sits this far above the baseline
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int v = 0;
        if (solid(x, y)) {
          double t = static_cast<double>(top_above - y) / cap;
          v = fill_colour(style.look, t, x, top_above - y);
          if (style.look == Look::Carved) {
            if (!solid(x - 1, y - 1) || !solid(x, y - 1))
              v = GOLD + 6;
            else if (!solid(x + 1, y + 1) || !solid(x + 1, y))
              v = BRONZE + 1;
          } else if (style.look == Look::Chrome && !solid(x, y - 1)) {
            v = GREY + 14;
          } else if (style.look == Look::Glossy && !solid(x, y - 1) && t > 0.5) {
            v = GREY + 14;
          }
        } else if (soft && inside(x, y) >= 60) {
          v = GREY + 7;
        } else if (o > 0 && near(x, y, o)) {
          v = style.look == Look::Glossy ? BLUE : (style.look == Look::Carved ? GREY + 1 : BLUE + 1);
        } else if (sh > 0 && near(x - sh, y - sh, o)) {
          v = GREY + 1;
        }
        put(f.image, x, y, v);
      }
    return f;
  }
};

std::vector<uint8_t> build_font(const FontStyle& s, bool turkish) {
  GlyphMaker gm(s);
  std::vector<Frame> frames;
  // Frame 1 sets the space (half its width): an underscore two spaces wide.
  Coverage space = render_glyph(gm.face, ' ');
  Frame under;
  under.code = '_';
  int uw = std::max(4, 2 * (space.advance + ASSUMED_SPACING));
  int uh = std::max(2, s.pixel_size / 12);
  under.image = make_image(uw, uh);
  for (int x = 0; x < uw - 1; ++x)
    for (int y = 0; y < uh; ++y) put(under.image, x, y, fill_colour(s.look, 0.5, x, y));
  under.y_offset = -uh - 1;
  frames.push_back(under);
  for (uint32_t cp = 33; cp <= 126; ++cp) {
    if (cp == '_') continue;
    if (turkish && s.small_caps_size && cp == 'i')
      frames.push_back(gm.make('i' + 0x10000, 'i', 0x0131));
    else
      frames.push_back(gm.make(cp, static_cast<uint8_t>(cp)));
  }
  if (turkish)
    for (const TurkishLetter& t : TURKISH) frames.push_back(gm.make(t.cp, t.code, t.base));
  // The renderer never chooses a bank's last frame: a blank stand-by glyph.
  Frame last;
  last.image = make_image(1, 1);
  frames.push_back(last);
  for (const Frame& f : frames)
    if (f.image.w > s.max_width)
      std::fprintf(stderr, "standin_art: %s glyph %d is %d wide\n", s.name, f.code, f.image.w);
  return encode_sbk(frames);
}

// Small pixel drawings: '.' transparent, 'o' dark rim, 'w' white, 'g' light grey,
// 's' mid grey, 'y' gold, 'Y' light gold.
Image from_rows(std::initializer_list<const char*> rows) {
  int w = 0, h = 0;
  for (const char* r : rows) {
    w = std::max<int>(w, static_cast<int>(std::char_traits<char>::length(r)));
    ++h;
  }
  Image im = make_image(w, h);
  int y = 0;
  for (const char* r : rows) {
    for (int x = 0; r[x]; ++x) {
      int v = 0;
      switch (r[x]) {
        case 'o':
          v = GREY + 1;
          break;
        case 'w':
          v = GREY + 14;
          break;
        case 'g':
          v = GREY + 12;
          break;
        case 's':
          v = GREY + 8;
          break;
        case 'y':
          v = GOLD + 5;
          break;
        case 'Y':
          v = GOLD + 7;
          break;
        case 'c':
          v = CYAN + 6;
          break;
        default:
          v = 0;
      }
      put(im, x, y, v);
    }
    ++y;
  }
  return im;
}

Image glow_dot(int size, int ramp) {
  Image im = make_image(size, size);
  double c = size / 2.0, r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy) / r;
      if (d > 1.0) continue;
      // Light from the upper left: a bright spot off centre.
      double hx = x + 0.5 - c * 0.7, hy = y + 0.5 - c * 0.7;
      double spot = 1.0 - std::sqrt(hx * hx + hy * hy) / r;
      put(im, x, y, spot > 0.55 ? GREY + 14 : shade(ramp, 0.35 + 0.65 * (1.0 - d) + 0.3 * spot));
    }
  return im;
}

}  // namespace

std::vector<NamedFile> make_fonts(bool turkish) {
  static const FontStyle STYLES[] = {
      {"LETTERS.SBK", "DejaVuSans-Bold.ttf", 31, 0, 1, 1, Look::Chrome, 60, 31, 10},
      {"GLOSSY.SBK", "DejaVuSans-Bold.ttf", 15, 0, 1, 0, Look::Glossy, 40, 13, 4},
      {"CARVED2.SBK", "DejaVuSerif-Bold.ttf", 31, 24, 1, 0, Look::Carved, 39, 30, 4},
      {"PLAINLET.SBK", "DejaVuSans.ttf", 14, 0, 0, 0, Look::Plain, 30, 16, 5},
  };
  std::vector<NamedFile> out;
  for (const FontStyle& s : STYLES) out.push_back({s.name, build_font(s, turkish)});
  out.push_back({"MINILET.SBK", make_minilet(turkish)});
  return out;
}

NamedFile make_lobby_bank() {
  std::vector<Frame> frames(6);
  frames[0].image = glow_dot(6, GOLD);  // 1: lit title dot
  frames[1].image = glow_dot(4, CYAN);  // 2: small spare dot
  frames[2].image = from_rows({"...Y...", "...y...", ".y.Y.y.", "YyYwYyY", ".y.Y.y.", "...y...", "...Y..."});
  frames[3].image = from_rows({
      "o...........", "oo..........", "owo.........", "owwo........", "owwwo.......",
      "owwwwo......", "owwwwwo.....", "owwwwwwo....", "owwwwwwwo...", "owwwwwwwwo..",
      "owwwwwwwwwo.", "owwwwwwoooo.", "owwwowwo....", "owwoowwo....", "owo..owwo...",
      "oo...owwo...", "o.....owwo..", "......owwo..", ".......oo...",
  });  // 4: arrow pointer, tip at the drawing position
  frames[4].image = from_rows({
      ".......o.......",
      ".......w.......",
      ".......w.......",
      ".......w.......",
      ".......o.......",
      "...............",
      "owww.o...o.wwwo",
      ".......c.......",
      "owww.o...o.wwwo",
      "...............",
      ".......o.......",
      ".......w.......",
      ".......w.......",
      ".......w.......",
      ".......o.......",
  });  // 5: crosshair (spare)
  frames[5].image = from_rows({
      "....oo..........", "...owwo.........", "...owwo.........", "...owwo.........", "...owwo.........",
      "...owwooo.......", "...owwowwooo....", "...owwowwowwoo..", ".oooowwowwowwgwo", "owwoowwwwwwowwgo",
      "owwwowwwwwwwwwgo", ".owwwwwwwwwwwwgo", "..owwwwwwwwwwwgo", "..owwwwwwwwwwgo.", "...owwwwwwwwwgo.",
      "...owwwwwwwwgo..", "....owwwwwwwgo..", "....owwwwwwwso..", "....ooooooooo...",
  });  // 6: hand over the brick palette, finger tip near the drawing position
  return {"LOBBY.SBK", encode_sbk(frames)};
}

}  // namespace art
