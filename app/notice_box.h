// Message boxes the program draws in a window of its own with a UTF-8 font, so the
// Turkish letters read right whatever fonts or dialog tools the desktop has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NoticeButton {
  int id;
  const char* label;  // UTF-8
};

// Shows a modal box. Return (or Space) presses the focused button, the first at the
// start; Escape and closing the window press the last one; Tab and the arrow keys move
// the focus. Scripted input (KRV_GIRDI) drives it as it drives the game. The id of the
// button pressed, or -1 when no box could be shown. With no usable font it falls back
// to the platform's own message box.
int show_notice_box(const char* title, const char* text, const NoticeButton* buttons, int count,
                    int is_error);

// The font file the boxes draw with; empty when none of the known ones is present.
std::string notice_font_path();
// The characters of `utf8` (as code points) that the font has no glyph for.
std::vector<uint32_t> notice_font_missing(const char* utf8);

// One picture of a box (XRGB), its size in width and height, `focus` the highlighted
// button. Empty when there is no font.
struct NoticePicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  struct Area {
    int left, top, right, bottom;
  };
  std::vector<Area> buttons;
};
NoticePicture render_notice(const char* text, const NoticeButton* buttons, int count, int focus);
