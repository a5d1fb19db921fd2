// Message boxes in the page: a box of the page's own over the picture, with every button
// the program offers (a finger's size), which the program waits for; the browser's own
// dialogs where the page has no such box.
#include <emscripten.h>

#include <string>

#include "app/notice_box.h"

namespace {

EM_JS(int, krv_page_box_start, (const char* title, const char* text, const char* labels, int is_error), {
  Module.krvBoxAnswer = -1;
  if (!Module.krvNoticeBox) return 0;
  const shown = Module.krvNoticeBox(UTF8ToString(title), UTF8ToString(text), UTF8ToString(labels).split("\n"),
                                    is_error ? true : false);
  shown.then(function(pressed) { Module.krvBoxAnswer = pressed; });
  return 1;
});
EM_JS(int, krv_page_box_answer, (), { return Module.krvBoxAnswer; });

EM_JS(int, krv_page_dialog, (const char* title, const char* text, int buttons), {
  const message = UTF8ToString(title) + "\n\n" + UTF8ToString(text);
  if (buttons < 2) {
    window.alert(message);
    return 0;
  }
  return window.confirm(message) ? 0 : 1;
});

}  // namespace

int show_notice_box(const char* title, const char* text, const NoticeButton* buttons, int count,
                    int is_error) {
  if (count <= 0) return -1;
  std::string labels;
  for (int i = 0; i < count; ++i) {
    if (i) labels += '\n';
    // A label is one line of the box.
    for (const char* c = buttons[i].label; c && *c; ++c) labels += *c == '\n' ? ' ' : *c;
  }
  if (krv_page_box_start(title ? title : "", text ? text : "", labels.c_str(), is_error)) {
    int pressed;
    while ((pressed = krv_page_box_answer()) < 0) emscripten_sleep(20);
    return buttons[pressed < count ? pressed : count - 1].id;
  }
  // A confirm box has two answers: the first button, or the last.
  const int pressed = krv_page_dialog(title ? title : "", text ? text : "", count);
  return buttons[pressed == 0 ? 0 : count - 1].id;
}

std::string notice_font_path() { return {}; }

std::vector<uint32_t> notice_font_missing(const char*) { return {}; }

NoticePicture render_notice(const char*, const NoticeButton*, int, int) { return {}; }
