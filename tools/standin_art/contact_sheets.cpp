// krv_contact_sheets <standin dir> <out dir> [<program>]: renders every picture with
// its palette and every sprite bank (frames in a grid, numbered) on each palette the
// game shows it with, plus mock-ups of the play, title and credits screens, as PNG.
// Given the program, it also plays a scripted session in each language and lays
// the screens it captured side by side (screens.png).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/executable.h"

namespace {

namespace fs = std::filesystem;

struct Pic {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  // Packed as 0xRRGGBB, the same form as Rgba pixels, so drawing is a plain table lookup.
  std::array<uint32_t, 256> pal{};
};
struct Sprite {
  int w = 0, h = 0, code = 0, y_offset = 0;
  std::vector<uint8_t> px;  // top row first
};
struct Rgba {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBB
};

// A file that cannot be opened gives an empty vector, not an error, so the readers below test the
// size first.
std::vector<uint8_t> slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

bool read_pcx(const fs::path& p, Pic& out) {
  std::vector<uint8_t> b = slurp(p);
  // 128 header bytes, the marker byte and 768 palette bytes. The test also keeps the subtractions
  // from b.size() below from wrapping round.
  if (b.size() < 128 + 769) return false;
  out.w = (b[8] | b[9] << 8) + 1;
  out.h = (b[10] | b[11] << 8) + 1;
  out.px.assign(static_cast<size_t>(out.w) * out.h, 0);
  size_t i = 128, n = 0, total = out.px.size();
  // Pixel data ends where the last 769 bytes begin, so reading the value after a run byte cannot
  // pass the end of the file. If the data runs out early, the remaining pixels keep index 0.
  while (n < total && i < b.size() - 769) {
    uint8_t v = b[i++];
    int run = 1;
    if (v >= 192) {
      // Undoes encode_pcx: 193, 200 is one pixel of 200, while 5 on its own is one pixel of 5. The
      // width from the header serves as the row length too, so no padding bytes are expected
      // between rows.
      run = v - 192;
      v = b[i++];
    }
    for (int k = 0; k < run && n < total; ++k) out.px[n++] = v;
  }
  size_t pal = b.size() - 768;
  for (int c = 0; c < 256; ++c)
    out.pal[c] = uint32_t(b[pal + 3 * c]) << 16 | uint32_t(b[pal + 3 * c + 1]) << 8 | b[pal + 3 * c + 2];
  return true;
}

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is shifted as unsigned, so a set sign bit is well defined: FE FF FF FF reads back
  // as -2. The caller makes sure that four bytes are there.
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

std::vector<Sprite> read_sbk(const fs::path& p) {
  std::vector<uint8_t> b = slurp(p);
  std::vector<Sprite> out;
  if (b.size() < 4) return out;
  int n = le32(b, 0);
  size_t at = 4;
  // 13 is the frame header: width, height and y offset of four bytes each plus the one-byte code.
  // A file cut short returns the frames read so far.
  for (int k = 0; k < n && at + 13 <= b.size(); ++k) {
    Sprite s;
    s.w = le32(b, at);
    s.h = le32(b, at + 4);
    s.code = b[at + 8];
    s.y_offset = le32(b, at + 9);
    at += 13;
    // The signs are tested first, because a negative size turned into size_t would become huge.
    if (s.w < 0 || s.h < 0 || at + size_t(s.w) * s.h > b.size()) break;
    s.px.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)  // stored bottom row first
      std::copy_n(b.begin() + static_cast<long>(at + size_t(s.h - 1 - y) * s.w), s.w,
                  s.px.begin() + long(y) * s.w);
    at += size_t(s.w) * s.h;
    out.push_back(std::move(s));
  }
  return out;
}

void write_png(const fs::path& p, const Rgba& im) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(im.h) * (1 + 3 * im.w));
  for (int y = 0; y < im.h; ++y) {
    // Each PNG row starts with a filter byte; 0 means the row is stored unfiltered.
    raw.push_back(0);
    for (int x = 0; x < im.w; ++x) {
      uint32_t c = im.px[size_t(y) * im.w + x];
      raw.push_back(uint8_t(c >> 16));
      raw.push_back(uint8_t(c >> 8));
      raw.push_back(uint8_t(c));
    }
  }
  // compressBound gives the worst case for the buffer; compress2 then sets zlen to the real
  // length, and the resize cuts off the unused tail.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zlen);
  compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(zlen);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // A chunk is length, type, data, checksum. The length counts the data alone, while the CRC
  // covers type and data together, so those two are joined in body first. PNG numbers are
  // big-endian, hence the loops from the high byte down.
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(crc >> (8 * i)));
  };
  std::vector<uint8_t> ihdr;
  for (int v : {im.w, im.h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(uint8_t(v >> (8 * i)));
  // Eight bits per channel, colour type 2 (RGB without alpha), then the standard compression and
  // filter methods and no interlacing. This has to agree with the three bytes per pixel packed
  // above.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), long(out.size()));
}

// 3x5 digits for frame numbers.
const char* DIGITS[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                          "101101111001001", "111100111001111", "111100111101111", "111001001010010",
                          "111101111101111", "111101111001111"};

void draw_number(Rgba& im, int x, int y, int n, uint32_t colour) {
  std::string s = std::to_string(n);
  for (char ch : s) {
    // n must not be negative: a minus sign is no index into DIGITS. Each digit is drawn at double
    // size, 6 by 10 pixels, and takes up 8 across.
    const char* d = DIGITS[ch - '0'];
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 3; ++i)
        if (d[j * 3 + i] == '1')
          for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
              int px = x + i * 2 + a, py = y + j * 2 + b;
              if (px >= 0 && py >= 0 && px < im.w && py < im.h) im.px[size_t(py) * im.w + px] = colour;
            }
    x += 8;
  }
}

Rgba render_picture(const Pic& p) {
  Rgba im{p.w, p.h, std::vector<uint32_t>(p.px.size())};
  for (size_t i = 0; i < p.px.size(); ++i) im.px[i] = p.pal[p.px[i]];
  return im;
}

void draw_sprite(Rgba& im, const Sprite& s, const std::array<uint32_t, 256>& pal, int x, int y, int scale,
                 bool keyed) {
  for (int j = 0; j < s.h * scale; ++j)
    for (int i = 0; i < s.w * scale; ++i) {
      // Dividing by the scale repeats source pixels: at scale 2, target columns 6 and 7 both read
      // source column 3.
      uint8_t v = s.px[size_t(j / scale) * s.w + i / scale];
      // Index 0 is the transparent one. Without keyed it is painted like any other colour, as the
      // mock-ups need for solid pieces.
      if (keyed && v == 0) continue;
      int px = x + i, py = y + j;
      if (px >= 0 && py >= 0 && px < im.w && py < im.h) im.px[size_t(py) * im.w + px] = pal[v];
    }
}

Rgba sheet(const std::vector<Sprite>& frames, const std::array<uint32_t, 256>& pal, uint32_t backdrop) {
  const int width = 1400, scale = 2, gap = 8;
  // Lay out first to learn the height.
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  int x = gap, y = gap, row_h = 0;
  for (const Sprite& s : frames) {
    // 24 pixels leave room for a three-digit frame number above a narrow sprite. Of the 14 extra
    // rows, the first 12 hold the number and the sprite starts below them.
    int cw = std::max(s.w * scale, 24) + gap, ch = s.h * scale + 14 + gap;
    // A row breaks before the frame that would cross the right edge. Sprites 50 wide take 2 * 50 +
    // 8 = 108 each, so twelve fit into 1400 and the thirteenth starts a new row.
    if (x + cw > width) {
      x = gap;
      y += row_h;
      row_h = 0;
    }
    places.push_back({x, y});
    x += cw;
    row_h = std::max(row_h, ch);
  }
  // y is the top of the last row, so that row's height still has to be added.
  Rgba im{width, y + row_h + gap, {}};
  im.px.assign(size_t(im.w) * im.h, 0x202028);
  for (size_t k = 0; k < frames.size(); ++k) {
    const Sprite& s = frames[k];
    for (int j = 0; j < s.h * scale; ++j)
      for (int i = 0; i < s.w * scale; ++i) {
        // Squares of 4 by 4 pixels behind the sprite show which of its pixels are transparent. The
        // two shades differ by one flipped bit per channel, a step of 8, so the backdrop still
        // looks like the picture.
        bool check = ((i / 4) + (j / 4)) % 2;
        im.px[size_t(places[k].y + 12 + j) * im.w + places[k].x + i] =
            check ? backdrop : (backdrop ^ 0x080808);
      }
    draw_sprite(im, s, pal, places[k].x, places[k].y + 12, scale, true);
    // Numbers count from 1, so frame 88 on the sheet is index 87 in the code.
    draw_number(im, places[k].x, places[k].y, int(k + 1), 0xE0E0E0);
  }
  return im;
}

// Game-renderer text: frames 1..N-1 by code, half of frame 1 for the rest.
// A text of the data image at `offset`: `length` bytes, or up to its NUL (-1);
// empty when the image is missing.
std::string image_text(const std::vector<uint8_t>& exe, uint32_t offset, int length) {
  // Offsets count from the start of the data image, not of the file. An empty exe fails the next
  // test, so the mock-ups simply lose these texts.
  const size_t at = GAME_DATA_FILE_OFFSET + offset;
  if (at >= exe.size()) return {};
  // A given length is cut at the end of the file and keeps NUL bytes inside the range; only -1
  // stops at the first NUL.
  size_t end = length < 0 ? at : std::min(exe.size(), at + static_cast<size_t>(length));
  if (length < 0)
    while (end < exe.size() && exe[end]) ++end;
  return {exe.begin() + at, exe.begin() + end};
}

int mock_text(Rgba& im, const std::vector<Sprite>& font, const std::array<uint32_t, 256>& pal, int x,
              int baseline, const std::string& text, int spacing, bool centred = false) {
  // The last frame is left out of the search, and the first frame with a matching code wins. Text
  // is matched byte by byte, so it has to be in the font's own encoding, not UTF-8.
  auto find = [&](uint8_t c) -> const Sprite* {
    for (size_t k = 0; k + 1 < font.size(); ++k)
      if (font[k].code == c) return &font[k];
    return nullptr;
  };
  int width = 0;
  for (unsigned char c : text) {
    const Sprite* g = find(c);
    // Must advance exactly as the drawing loop below does, or centred text drifts. A byte without
    // a glyph counts as half the first frame's width, so the font may not be empty when there is
    // text.
    width += g ? g->w + spacing : font[0].w / 2;
  }
  int pen = centred ? x - width / 2 : x;
  for (unsigned char c : text) {
    const Sprite* g = find(c);
    if (!g) {
      pen += font[0].w / 2;
      continue;
    }
    // Puts the glyph's bottom edge y_offset above the baseline. With baseline 31, height 20 and
    // offset -4 the top is 15 and the glyph reaches 4 pixels below the baseline.
    draw_sprite(im, *g, pal, pen, baseline - g->h - g->y_offset, 1, true);
    pen += g->w + spacing;
  }
  return width;
}

// ---- captured screens of the running program ----

// A capture the program wrote (32-bit BMP with channel masks, bottom row first).
bool read_bmp(const fs::path& p, Rgba& out) {
  std::vector<uint8_t> b = slurp(p);
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t data = static_cast<uint32_t>(le32(b, 10));
  const int w = le32(b, 18), h = le32(b, 22), bits = b[28] | b[29] << 8, compression = le32(b, 30);
  if (w <= 0 || h == 0 || (bits != 32 && bits != 24)) return false;
  // Blue, green, red byte order, which applies unless the file brings masks of its own.
  uint32_t masks[3] = {0xFF0000u, 0xFF00u, 0xFFu};
  // Compression 3 means channel masks, found right behind the 14-byte file header and the 40-byte
  // info header; 66 bytes is where they end.
  if (bits == 32 && compression == 3 && b.size() >= 66)
    for (int k = 0; k < 3; ++k) masks[k] = static_cast<uint32_t>(le32(b, 54 + 4 * k));
  const int rows = h < 0 ? -h : h;
  // BMP rows are padded to a multiple of four bytes: five pixels of 24 bits are 15 bytes, stored
  // as 16.
  const size_t pitch = (static_cast<size_t>(w) * (bits / 8) + 3) / 4 * 4;
  if (data + pitch * rows > b.size()) return false;
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    // Without this, the search for the lowest set bit of an empty mask would not end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    return ((v & mask) >> shift) & 0xFF;
  };
  out = {w, rows, std::vector<uint32_t>(static_cast<size_t>(w) * rows)};
  for (int y = 0; y < rows; ++y) {
    // A negative height means the rows are stored top first; otherwise they are read from the last
    // one back, so out is top first in both cases.
    const uint8_t* row = b.data() + data + pitch * (h < 0 ? y : rows - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint8_t* q = row + static_cast<size_t>(x) * (bits / 8);
      uint32_t c;
      if (bits == 32) {
        const uint32_t v = q[0] | q[1] << 8 | q[2] << 16 | uint32_t(q[3]) << 24;
        c = channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
      } else {
        c = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      }
      out.px[static_cast<size_t>(y) * w + x] = c;
    }
  }
  return true;
}

// Box-filtered to w x h.
Rgba shrink(const Rgba& in, int w, int h) {
  Rgba out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Target pixel x covers the source columns that map onto it: from 640 to 320, x = 5 averages
      // columns 10 and 11. The max keeps at least one column, and the next line one row, so n is
      // not zero when the source is smaller than the target.
      const int x0 = x * in.w / w, x1 = std::max(x0 + 1, (x + 1) * in.w / w);
      const int y0 = y * in.h / h, y1 = std::max(y0 + 1, (y + 1) * in.h / h);
      uint32_t sum[3] = {0, 0, 0}, n = 0;
      for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i, ++n) {
          const uint32_t c = in.px[static_cast<size_t>(j) * in.w + i];
          sum[0] += c >> 16 & 0xFF;
          sum[1] += c >> 8 & 0xFF;
          sum[2] += c & 0xFF;
        }
      out.px[static_cast<size_t>(y) * w + x] = (sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n;
    }
  return out;
}

struct Moment {
  const char* label;
  uint32_t ms;  // on the program's clock
};

// One session through every screen: the start menu (a continue save is waiting),
// the credits, the title, play, the ESC menu, the lost last life and the high
// scores, back to the title and into the board editor. The run is in virtual
// time, so the same moments show the same screens on every machine.
const char* const SESSION_SCRIPT =
    "2000:K0D;2050:U0D;7000:K20;7050:U20;12000:M400,240;12500:L;12550:l;16000:L;16050:l;16600:L;16650:l;"
    "16800:K1B;16850:U1B;18000:K0D;18050:U0D;18100:M20,240;"
    "25000:K4B;25050:U4B;25100:K52;25150:U52;25200:K56;25250:U56;25500:K0D;25550:U0D;29000:L;29050:l;"
    "33000:K11;33050:K70;33100:U70;33150:U11";
// Lies after the last scripted input (33150) and the last moment (37500), so the session reaches
// all of them. Raise it when adding later ones.
constexpr uint32_t SESSION_MS = 38000;
// The order here is the order of the columns on the sheet, and MOMENT_COUNT sets the sheet's
// width. Labels are drawn with the bank's font, where a character without a glyph becomes a gap.
const Moment MOMENTS[] = {{"START MENU", 1800}, {"CREDITS", 6500},      {"TITLE", 11800}, {"PLAY", 16400},
                          {"ESC MENU", 17500},  {"HIGH SCORES", 28000}, {"EDITOR", 37500}};
constexpr int MOMENT_COUNT = static_cast<int>(sizeof MOMENTS / sizeof MOMENTS[0]);

// Runs the program on <standin>/game in one language and returns its captures by
// the ms they were taken at (an empty map when the run failed).
std::map<uint32_t, fs::path> run_session(const fs::path& program, const fs::path& standin,
                                         const fs::path& work, bool english) {
  const fs::path user = work / "user", shots = work / "captures";
  // Captures left from an earlier run would otherwise be picked up with the new ones, since the
  // directory is listed as a whole afterwards.
  fs::remove_all(work);
  fs::create_directories(user);
  fs::create_directories(shots);
  // The unnamed stream is closed at the end of this statement, so the save is complete on disk
  // before the program starts.
  std::ofstream(user / "devam.ini") << "# Korvan recomp devam kaydi\nbolum=0\nskor=0\ncan=1\n";
  // env clears three variables that the calling shell might have set, then chooses offscreen
  // video, dummy audio and software rendering, so no display or sound device is needed. Both
  // output streams end up in out.txt, which the failure message below points to.
  const std::string command =
      "env -u KRV_TV_SES -u KRV_SENTEZ -u KRV_CRT SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy "
      "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 KRV_OTO=1 KRV_SANAL_SAAT=1 "
      "KRV_KAYIT_DIZIN='" +
      user.string() + "' KRV_KAYIT='" + shots.string() + "' KRV_KAYIT_ARALIK=100 KRV_GIRDI='" +
      SESSION_SCRIPT + "' KRV_SURE=" + std::to_string(SESSION_MS) + " '" + program.string() + "' '" +
      (standin / "game").string() + "' --pencere" + (english ? " --ingilizce" : "") + " > '" +
      (work / "out.txt").string() + "' 2>&1";
  std::map<uint32_t, fs::path> found;
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "krv_contact_sheets: the program failed, see %s\n", (work / "out.txt").c_str());
    return found;
  }
  for (const auto& e : fs::directory_iterator(shots)) {
    const std::string name = e.path().filename().string();
    // The prefix is five characters, and stoul stops at the first non-digit, so a name such as
    // kare_16400.bmp gives 16400. Other files in the directory are ignored.
    if (name.rfind("kare_", 0) == 0) found[static_cast<uint32_t>(std::stoul(name.substr(5)))] = e.path();
  }
  return found;
}

// The captures nearest each moment, one row per language, labelled in the title's
// small font.
bool write_screens_sheet(const fs::path& program, const fs::path& standin, const fs::path& out,
                         const std::vector<Sprite>& font, const std::array<uint32_t, 256>& pal) {
  constexpr int TILE_W = 320, TILE_H = 240, GAP = 6, LABEL = 14;
  // With seven moments this is 6 + 7 * 326 = 2288 wide and 6 + 2 * 260 = 526 high. The label strip
  // sits on top of each tile.
  Rgba sheet{GAP + MOMENT_COUNT * (TILE_W + GAP), GAP + 2 * (LABEL + TILE_H + GAP), {}};
  sheet.px.assign(static_cast<size_t>(sheet.w) * sheet.h, 0x202028);
  bool all = true;
  for (int row = 0; row < 2; ++row) {
    const bool english = row == 0;
    const std::map<uint32_t, fs::path> shots =
        run_session(program, standin, out / (english ? "screens_english" : "screens_turkish"), english);
    for (int k = 0; k < MOMENT_COUNT; ++k) {
      const int x = GAP + k * (TILE_W + GAP), y = GAP + row * (LABEL + TILE_H + GAP);
      mock_text(sheet, font, pal, x, y + LABEL - 3,
                std::string(MOMENTS[k].label) + (english ? " - ENGLISH" : " - TURKISH"), 1);
      // The capture closest in time to the moment.
      const fs::path* best = nullptr;
      uint32_t best_gap = UINT32_MAX;
      for (const auto& [ms, path] : shots) {
        // The times are unsigned, so the smaller is taken from the larger to avoid wrapping.
        const uint32_t gap = ms > MOMENTS[k].ms ? ms - MOMENTS[k].ms : MOMENTS[k].ms - ms;
        // The strict comparison keeps the earlier capture on a tie, as the map runs in order of
        // time. best points into shots, which lives until the end of this row.
        if (gap < best_gap) best_gap = gap, best = &path;
      }
      Rgba shot;
      if (!best || !read_bmp(*best, shot)) {
        // A missing tile leaves the background showing and makes the result false, but the other
        // tiles and the sheet are still written.
        all = false;
        continue;
      }
      const Rgba tile = shrink(shot, TILE_W, TILE_H);
      for (int j = 0; j < TILE_H; ++j)
        for (int i = 0; i < TILE_W; ++i)
          sheet.px[static_cast<size_t>(y + LABEL + j) * sheet.w + x + i] =
              tile.px[static_cast<size_t>(j) * TILE_W + i];
    }
  }
  write_png(out / "screens.png", sheet);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: krv_contact_sheets <standin dir> <out dir> [<program>]\n");
    return 2;
  }
  fs::path in = argv[1], out = argv[2];
  fs::create_directories(out);
  std::map<std::string, Pic> pics;
  for (const char* dir : {"game", "tr-ready"})
    for (const char* name : {"BACKDROP.PCX", "THUNDER.PCX", "OPENING.PCX", "HALLFAME.PCX", "LOBBY.PCX"}) {
      Pic p;
      // A missing or short picture is skipped; whatever needs it later looks in pics first.
      if (!read_pcx(in / dir / name, p)) continue;
      std::string key = std::string(dir) + "/" + name;
      write_png(out / (std::string(dir) + "_" + name + ".png"), render_picture(p));
      pics[key] = p;
    }
  // Which palettes each bank is shown with.
  const std::map<std::string, std::vector<std::string>> uses = {
      {"PIECES2.SBK", {"BACKDROP.PCX"}},
      {"LOBBY.SBK", {"OPENING.PCX", "HALLFAME.PCX", "BACKDROP.PCX"}},
      {"LETTERS.SBK", {"BACKDROP.PCX", "OPENING.PCX", "LOBBY.PCX"}},
      {"MINILET.SBK", {"OPENING.PCX", "BACKDROP.PCX", "LOBBY.PCX"}},
      {"GLOSSY.SBK", {"HALLFAME.PCX", "LOBBY.PCX", "OPENING.PCX"}},
      {"CARVED2.SBK", {"LOBBY.PCX", "OPENING.PCX"}},
      {"PLAINLET.SBK", {"LOBBY.PCX", "OPENING.PCX"}},
  };
  std::map<std::string, std::vector<Sprite>> banks;
  for (const char* dir : {"game", "tr-ready"})
    for (const auto& [bank, palettes] : uses) {
      fs::path file = in / dir / bank;
      if (!fs::exists(file)) continue;
      std::vector<Sprite> frames = read_sbk(file);
      banks[std::string(dir) + "/" + bank] = frames;
      for (const std::string& picname : palettes) {
        std::string key = std::string(dir) + "/" + picname;
        // A bank in tr-ready is shown on that directory's own picture where there is one, else on
        // the one from game.
        if (!pics.count(key)) key = "game/" + picname;
        if (!pics.count(key)) continue;
        const Pic& p = pics[key];
        // The checkerboard takes the colour of the picture's pixel at (320, 240), the middle of a
        // 640 by 480 screen, so the picture must be large enough to contain it.
        write_png(out / (std::string(dir) + "_" + bank + "_on_" + picname + ".png"),
                  sheet(frames, p.pal, p.pal[p.px[size_t(240) * p.w + 320]]));
      }
    }
  // Mock-ups of whole screens, drawn the way the game composes them, with the
  // texts of the stand-in data image.
  const std::vector<uint8_t> exe = slurp(in / "game" / "KORVAN.EXE");
  // The frames drawn below are picked by fixed index, the highest being 152, so the piece bank
  // needs at least 153 frames.
  if (pics.count("game/BACKDROP.PCX") && banks.count("game/PIECES2.SBK") && banks.count("game/LETTERS.SBK")) {
    const Pic& bd = pics["game/BACKDROP.PCX"];
    const auto& pc = banks["game/PIECES2.SBK"];
    Rgba im = render_picture(bd);
    const int kinds[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 56, 57, 58, 59, 60};
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 20; ++c) {
        // Leaves a hole in the wall, rows 5 and 6, columns 5 to 14.
        if ((r == 5 || r == 6) && c > 4 && c < 15) continue;
        // Frame numbers from 1, in groups of three columns that shift with each row: r = 2, c = 4
        // gives entry 6 + 1 = 7, which is frame 10. The remainder must match the 21 entries of
        // kinds.
        int f = kinds[(r * 3 + c / 3) % 21];
        if (r < 2) f = 4;
        draw_sprite(im, pc[f - 1], bd.pal, 20 + 30 * c, 80 + 15 * r, 1, false);
      }
    mock_text(im, banks["game/LETTERS.SBK"], bd.pal, 30, 31, "12840", 1);
    // Three copies from right to left, at x = 598, 576 and 554.
    for (int i = 1; i < 4; ++i) draw_sprite(im, pc[30], bd.pal, 598 - 22 * (i - 1), 2, 1, true);
    draw_sprite(im, pc[87], bd.pal, 300 - 64, 450 - 6, 1, true);  // wide holding paddle
    draw_sprite(im, pc[0], bd.pal, 300 - 5, 440, 1, true);
    draw_sprite(im, pc[60], bd.pal, 420, 300, 1, true);
    draw_sprite(im, pc[42], bd.pal, 150, 380, 1, false);
    draw_sprite(im, pc[47], bd.pal, 500, 360, 1, false);
    draw_sprite(im, pc[152], bd.pal, 380, 200, 1, true);
    draw_sprite(im, pc[106], bd.pal, 500 - 32, 450 - 15, 1, true);
    draw_sprite(im, pc[31], bd.pal, 478, 380, 1, true);
    write_png(out / "mock_play.png", im);
  }
  if (pics.count("game/OPENING.PCX") && banks.count("game/LETTERS.SBK") && banks.count("game/MINILET.SBK") &&
      banks.count("game/LOBBY.SBK")) {
    const Pic& op = pics["game/OPENING.PCX"];
    Rgba im = render_picture(op);
    // The program's own dot pattern, 7 rows of 41 cells.
    const char* pattern[7] = {
        "00000000000000000000000000000000000000000", "00010001001110011110010001001110010001000",
        "00010010010001010001010001010001011001000", "00011100010001011110010001011111010101000",
        "00010010010001010010001010010001010011000", "00010001001110010001000100010001010001000",
        "00000000000000000000000000000000000000000"};
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 41; ++c) {
        bool lit = pattern[r][c] == '1';
        // Cells are 10 pixels apart. A lit cell is a sprite, moved up by 5; an unlit one is a
        // single pixel in entry 200, the first of the title dots' cycling colours. That pixel is
        // addressed with a fixed row length of 640, so the picture must be that wide.
        int x = 116 + 10 * c, y = 41 + 10 * r - (lit ? 5 : 0);
        if (lit)
          draw_sprite(im, banks["game/LOBBY.SBK"][0], op.pal, x, y, 1, true);
        else
          im.px[size_t(y) * 640 + x] = op.pal[200];
      }
    // The title's texts from the data image, where the title draws them.
    mock_text(im, banks["game/LETTERS.SBK"], op.pal, 317, 210, image_text(exe, 10500, 22), 1, true);
    mock_text(im, banks["game/LETTERS.SBK"], op.pal, 317, 250, image_text(exe, 10480, 19), 1, true);
    const auto& mini = banks["game/MINILET.SBK"];
    // The number is the largest signed 32-bit value, ten digits long, which shows how much room
    // the line may need.
    mock_text(im, mini, op.pal, 3, 10, image_text(exe, 10728, -1) + "2147483647", 1);
    mock_text(im, mini, op.pal, 615, 10, "v0.1.0", 1);
    mock_text(im, mini, op.pal, 485, 130, image_text(exe, 10700, 19), 1);
    mock_text(im, mini, op.pal, 3, 465, image_text(exe, 10636, 62), 1);
    mock_text(im, mini, op.pal, 3, 475, image_text(exe, 10524, 109), 1);
    write_png(out / "mock_title.png", im);
  }
  if (pics.count("game/LOBBY.PCX") && banks.count("game/GLOSSY.SBK") && banks.count("game/CARVED2.SBK")) {
    const Pic& lb = pics["game/LOBBY.PCX"];
    Pic cp = lb;
    Rgba src = render_picture(lb);
    Rgba im{640, 480, std::vector<uint32_t>(640 * 480, 0)};
    // The credits screen is put together on black from bands of the picture. These rows keep their
    // place and must come first, as the strips and bars below partly paint over them.
    for (int y = 19; y < 169; ++y)
      for (int x = 0; x < 640; ++x) im.px[size_t(y) * 640 + x] = src.px[size_t(y) * 640 + x];
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 640; ++x) {
        // Two strips of 18 rows, taken from rows 335 and 362 of the picture, land on rows 3 to 20
        // and 127 to 144.
        im.px[size_t(3 + y) * 640 + x] = src.px[size_t(335 + y) * 640 + x];
        im.px[size_t(127 + y) * 640 + x] = src.px[size_t(362 + y) * 640 + x];
      }
    // Sixteen bars of two rows each, rows 155 to 186. Bars 4 and 5 (rows 163 to 166) are blue,
    // bars 7 and 8 (rows 169 to 172) red, and the rest black, covering the end of the copied band.
    for (int y = 155; y <= 155 + 2 * 15 + 1; ++y)
      for (int x = 0; x < 640; ++x) {
        int k = (y - 155) / 2;
        uint32_t r = k == 7 || k == 8 ? 160 : 0, b = k == 4 || k == 5 ? 160 : 0;
        im.px[size_t(y) * 640 + x] = r << 16 | b;
      }
    const auto& gl = banks["game/GLOSSY.SBK"];
    // Labels start at x = 20 and their values at 180, with 20 pixels between lines. Labels have a
    // fixed length, while these values are read up to their NUL.
    mock_text(im, gl, lb.pal, 20, 256, image_text(exe, 10292, 7), 1);
    mock_text(im, gl, lb.pal, 180, 256, image_text(exe, 10272, -1), 1);
    mock_text(im, gl, lb.pal, 20, 276, image_text(exe, 10264, 7), 1);
    mock_text(im, gl, lb.pal, 180, 276, image_text(exe, 10248, -1), 1);
    mock_text(im, gl, lb.pal, 20, 296, "RECOMP:", 1);
    mock_text(im, gl, lb.pal, 180, 296, "ZARBELIK", 1);
    mock_text(im, banks["game/CARVED2.SBK"], lb.pal, 10, 470, image_text(exe, 6320, 30), 1);
    write_png(out / "mock_credits.png", im);
  }
  if (argc == 4) {
    // The screens sheet takes its labels from MINILET and their colours from OPENING, so without
    // either there is nothing to label it with and the exit code is 1. The PNG files written so
    // far remain.
    if (!pics.count("game/OPENING.PCX") || !banks.count("game/MINILET.SBK")) return 1;
    if (!write_screens_sheet(argv[3], in, out, banks["game/MINILET.SBK"], pics["game/OPENING.PCX"].pal))
      return 1;
  }
  return 0;
}
