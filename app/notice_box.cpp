/*
 * Draws a message box as one XRGB picture with FreeType and shows it in an SDL window until a
 * button is chosen. Text is decoded from UTF-8, measured and laid out by one routine that also
 * records the button rectangles, so mouse hits are tested against the very picture on screen. The
 * event loop only moves a focus index or sets a pressed index, and a changed focus makes a whole
 * new picture. Without a usable font the request goes to SDL's own message box instead.
 */
#include "app/notice_box.h"

#include <SDL3/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

#include "app/folders.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window_icon.h"

namespace {

constexpr int FONT_PIXELS = 15;
constexpr int MARGIN = 20;
constexpr int BUTTON_PAD_X = 14;
constexpr int BUTTON_PAD_Y = 7;
constexpr int BUTTON_GAP = 10;
constexpr int MIN_WIDTH = 420;
constexpr uint32_t BACKGROUND = 0xF2F2F2;
constexpr uint32_t INK = 0x1E1E1E;
constexpr uint32_t BUTTON_FACE = 0xFFFFFF;
constexpr uint32_t BUTTON_EDGE = 0x8A8A8A;
constexpr uint32_t FOCUS_EDGE = 0x2A64C8;

// Debian's fonts-dejavu-core first; the others cover the same letters.
constexpr const char* FONT_FILES[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
};

std::vector<uint32_t> decode_utf8(const char* text) {
  std::vector<uint32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For C4 B1 the lead gives 4, and the loop below makes (4 << 6) | 0x31 =
    // 0x131, the dotless i.
    if (extra) c &= 0x3F >> extra;
    ++p;
    // Stops at the first byte that is not a continuation, the terminating zero included, so a cut
    // sequence does not run past the end of the text. `extra` is then still above zero and U+FFFD
    // goes out instead.
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
    out.push_back(extra ? 0xFFFD : c);
  }
  return out;
}

std::vector<std::string> split_lines(const char* text) {
  // Starting with one line means empty text still gives one empty line, and "a\n" gives two lines.
  std::vector<std::string> lines(1);
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      lines.emplace_back();
    else
      lines.back() += *p;
  }
  return lines;
}

// Owns the FreeType library and face for one box. The metric and width methods dereference `face`,
// so callers must check ok() first.
struct Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Font() {
    const std::string path = notice_font_path();
    if (path.empty() || FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, FONT_PIXELS) != 0) {
      // The face can have opened and only the size request failed, so it is released here. Setting
      // it to null makes ok() false and keeps the destructor from releasing it again; the library
      // is left to the destructor.
      if (face) FT_Done_Face(face);
      face = nullptr;
    }
  }
  ~Font() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // A copy would release the same FreeType handles twice.
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool ok() const { return face != nullptr; }
  // FreeType gives these metrics in 64ths of a pixel, so a height of 1152 becomes 18.
  int line_height() const { return static_cast<int>(face->size->metrics.height >> 6); }
  int ascender() const { return static_cast<int>(face->size->metrics.ascender >> 6); }
  int width(const std::string& text) const {
    int w = 0;
    for (uint32_t c : decode_utf8(text.c_str())) {
      // A character that cannot be loaded counts as zero wide, which agrees with draw_text
      // skipping it without moving the pen.
      if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face->glyph->advance.x >> 6);
    }
    return w;
  }
};

// Blends the three 8-bit channels separately; alpha 0 keeps `under` and 255 gives `over`. For 0xF2
// under 0x1E at alpha 128: (242 * 127 + 30 * 128) / 255 = 135.
uint32_t mix(uint32_t under, uint32_t over, unsigned alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF;
    const unsigned b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha) / 255) << shift;
  }
  return out;
}

// `right` and `bottom` are exclusive. Clipping to the picture keeps the pixel index in range, and
// a rectangle with no area paints nothing.
void fill(NoticePicture& p, int left, int top, int right, int bottom, uint32_t colour) {
  for (int y = std::max(top, 0); y < std::min(bottom, p.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, p.width); ++x)
      p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] = colour;
}

void draw_text(const Font& font, NoticePicture& p, int x, int baseline, const std::string& text) {
  for (uint32_t c : decode_utf8(text.c_str())) {
    if (FT_Load_Char(font.face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = font.face->glyph;
    for (unsigned row = 0; row < g->bitmap.rows; ++row) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int px = x + g->bitmap_left + static_cast<int>(col);
        // bitmap_top counts upward from the baseline while picture rows count downward, hence the
        // subtraction.
        const int py = baseline - g->bitmap_top + static_cast<int>(row);
        if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
        // The rendered glyph has one coverage byte per pixel, used directly as the alpha. Rows are
        // `pitch` bytes apart, which can be more than the glyph's width.
        const unsigned alpha = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
        uint32_t& pixel =
            p.pixels[static_cast<size_t>(py) * static_cast<size_t>(p.width) + static_cast<size_t>(px)];
        pixel = mix(pixel, INK, alpha);
      }
    }
    x += static_cast<int>(g->advance.x >> 6);
  }
}

// Needs a font that is ok(). The picture is measured completely before its pixels are allocated,
// then text and buttons are drawn over the background.
NoticePicture render_with(const Font& font, const char* text, const NoticeButton* buttons, int count,
                          int focus) {
  NoticePicture p;
  const std::vector<std::string> lines = split_lines(text);
  const int line_height = font.line_height();
  int text_width = 0;
  for (const std::string& line : lines) text_width = std::max(text_width, font.width(line));
  std::vector<int> label_widths;
  int row_width = 0;
  for (int i = 0; i < count; ++i) {
    label_widths.push_back(font.width(buttons[i].label) + 2 * BUTTON_PAD_X);
    row_width += label_widths.back() + (i ? BUTTON_GAP : 0);
  }
  const int button_height = line_height + 2 * BUTTON_PAD_Y;
  // Two labels 60 and 50 wide make buttons of 88 and 78, a row of 176 with the gap and 216 with
  // the margins, so MIN_WIDTH decides unless the text is wider than 380.
  p.width = std::max({MIN_WIDTH, text_width + 2 * MARGIN, row_width + 2 * MARGIN});
  // With a line height of 18, two lines of text give 20 + 36 + 20 + 32 + 20 = 128.
  p.height = MARGIN + static_cast<int>(lines.size()) * line_height + MARGIN + button_height + MARGIN;
  p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), BACKGROUND);
  int baseline = MARGIN + font.ascender();
  for (const std::string& line : lines) {
    draw_text(font, p, MARGIN, baseline, line);
    baseline += line_height;
  }
  // The row is aligned to the right: starting here, the last button ends exactly MARGIN short of
  // the picture's edge.
  int x = p.width - MARGIN - row_width;
  const int top = p.height - MARGIN - button_height;
  for (int i = 0; i < count; ++i) {
    const int right = x + label_widths[static_cast<size_t>(i)];
    const int edge = i == focus ? 2 : 1;
    // The border is what remains of this full rectangle once the face is painted over it, inset by
    // `edge`.
    fill(p, x, top, right, top + button_height, i == focus ? FOCUS_EDGE : BUTTON_EDGE);
    fill(p, x + edge, top + edge, right - edge, top + button_height - edge, BUTTON_FACE);
    draw_text(font, p, x + BUTTON_PAD_X, top + BUTTON_PAD_Y + font.ascender(), buttons[i].label);
    // Pushed in button order, so an index from button_at is also an index into `buttons`.
    p.buttons.push_back({x, top, right, top + button_height});
    x = right + BUTTON_GAP;
  }
  return p;
}

// The platform's own box, for a desktop without any of the fonts above.
int platform_box(const char* title, const char* text, const NoticeButton* buttons, int count, int is_error) {
  set_app_identity();
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return -1;
  std::vector<SDL_MessageBoxButtonData> data_buttons;
  for (int i = 0; i < count; ++i) {
    SDL_MessageBoxButtonFlags flags = 0;
    // The first button takes Return and the last takes Escape, as in the drawn box. A single
    // button gets both flags.
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == count - 1) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data_buttons.push_back({flags, buttons[i].id, buttons[i].label});
  }
  SDL_MessageBoxData data{};
  data.flags = is_error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  data.title = title;
  data.message = text;
  data.numbuttons = count;
  // SDL reads the array through this pointer, so `data_buttons` must not change or go away before
  // the box closes.
  data.buttons = data_buttons.data();
  int pressed = -1;
  if (!SDL_ShowMessageBox(&data, &pressed)) pressed = -1;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return pressed;
}

// Create it only after SDL_InitSubSystem has succeeded, because the destructor gives that
// initialisation back. It releases the texture, then the renderer that made it, then the window,
// and copes with a set-up that stopped halfway.
struct BoxWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~BoxWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

void show_picture(BoxWindow& box, const NoticePicture& p) {
  // The last argument is the row length in bytes, four per XRGB pixel.
  SDL_UpdateTexture(box.texture, nullptr, p.pixels.data(), p.width * 4);
  SDL_RenderClear(box.renderer);
  SDL_RenderTexture(box.renderer, box.texture, nullptr, nullptr);
  SDL_RenderPresent(box.renderer);
}

// Uses the same half-open rectangles as fill, so a button's right and bottom edges do not count as
// hits. Gives -1 between buttons.
int button_at(const NoticePicture& p, float x, float y) {
  for (size_t i = 0; i < p.buttons.size(); ++i) {
    const NoticePicture::Area& a = p.buttons[i];
    if (x >= static_cast<float>(a.left) && x < static_cast<float>(a.right) &&
        y >= static_cast<float>(a.top) && y < static_cast<float>(a.bottom))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::string notice_font_path() {
  for (const char* path : FONT_FILES) {
    if (FILE* file = open_regular_file(path, "rb")) {
      std::fclose(file);
      return path;
    }
  }
  return {};
}

std::vector<uint32_t> notice_font_missing(const char* utf8) {
  std::vector<uint32_t> missing;
  Font font;
  for (uint32_t c : decode_utf8(utf8)) {
    if (c == '\n') continue;
    // Glyph index 0 is the font's missing glyph. Without any font each character except the
    // newline is reported, and a repeated one is reported each time.
    if (!font.ok() || FT_Get_Char_Index(font.face, c) == 0) missing.push_back(c);
  }
  return missing;
}

NoticePicture render_notice(const char* text, const NoticeButton* buttons, int count, int focus) {
  Font font;
  if (!font.ok()) return {};
  return render_with(font, text, buttons, count, focus);
}

int show_notice_box(const char* title, const char* text, const NoticeButton* buttons, int count,
                    int is_error) {
  // The focus arithmetic divides by `count` and `last` must be a real index, so an empty button
  // list is refused before anything is opened.
  if (count <= 0) return -1;
  Font font;
  if (!font.ok()) return platform_box(title, text, buttons, count, is_error);
  int focus = 0;
  NoticePicture picture = render_with(font, text, buttons, count, focus);
  set_app_identity();
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return -1;
  BoxWindow box;
  if (!SDL_CreateWindowAndRenderer(title, picture.width, picture.height, 0, &box.window, &box.renderer))
    return -1;
  set_window_icon(box.window);
  // Makes the renderer's coordinates equal picture pixels whatever size the window really has.
  SDL_SetRenderLogicalPresentation(box.renderer, picture.width, picture.height,
                                   SDL_LOGICAL_PRESENTATION_LETTERBOX);
  box.texture = SDL_CreateTexture(box.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  picture.width, picture.height);
  if (!box.texture) return -1;
  const int last = count - 1;
  int pressed = -1;
  bool redraw = true;
  while (pressed < 0) {
    const int was = focus;
    SDL_Event e;
    // Ends at the first press, so events queued behind it cannot change the answer.
    while (pressed < 0 && SDL_PollEvent(&e)) {
      if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
        pressed = last;
      } else if (e.type == SDL_EVENT_KEY_DOWN) {
        const SDL_Keycode key = e.key.key;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE) pressed = focus;
        if (key == SDLK_ESCAPE) pressed = last;
        if (key == SDLK_TAB || key == SDLK_RIGHT) focus = (focus + 1) % count;
        // Adding `count` first keeps the value from going negative: from button 0 of 3, (0 + 3 -
        // 1) % 3 = 2 wraps to the last.
        if (key == SDLK_LEFT) focus = (focus + count - 1) % count;
      } else if (e.type == SDL_EVENT_MOUSE_MOTION || e.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        // Turns window coordinates into picture pixels, the units of the areas button_at compares
        // with.
        SDL_ConvertEventToRenderCoordinates(box.renderer, &e);
        const float x = e.type == SDL_EVENT_MOUSE_MOTION ? e.motion.x : e.button.x;
        const float y = e.type == SDL_EVENT_MOUSE_MOTION ? e.motion.y : e.button.y;
        const int hit = button_at(picture, x, y);
        if (hit >= 0) focus = hit;
        if (hit >= 0 && e.type == SDL_EVENT_MOUSE_BUTTON_DOWN && e.button.button == SDL_BUTTON_LEFT)
          pressed = hit;
      } else if (e.type == SDL_EVENT_WINDOW_EXPOSED) {
        redraw = true;
      }
    }
    InputEvent scripted{};
    // At most one scripted event is taken per pass, and none once a real event has pressed a
    // button.
    if (pressed < 0 && input_script_step(&scripted)) {
      if (scripted.kind == EVENT_QUIT) pressed = last;
      if (scripted.kind == EVENT_KEY_DOWN) {
        if (scripted.key == VK_RETURN || scripted.key == VK_SPACE) pressed = focus;
        if (scripted.key == VK_ESCAPE) pressed = last;
        if (scripted.key == VK_TAB || scripted.key == VK_RIGHT) focus = (focus + 1) % count;
        if (scripted.key == VK_LEFT) focus = (focus + count - 1) % count;
      }
    }
    if (pressed >= 0) break;
    // Compared once per pass, so several focus moves in one batch of events cost a single new
    // picture.
    if (focus != was) {
      picture = render_with(font, text, buttons, count, focus);
      redraw = true;
    }
    if (redraw) show_picture(box, picture);
    redraw = false;
    delay_ms(15);
  }
  return buttons[pressed].id;
}
