// Message boxes in the page: the browser's own dialogs, which show any UTF-8 text.
#include <emscripten.h>

#include <string>

#include "app/notice_box.h"

namespace {

EM_JS(int, krv_page_dialog, (const char* title, const char* text, int buttons), {
  const message = UTF8ToString(title) + "\n\n" + UTF8ToString(text);
  if (buttons < 2) {
    window.alert(message);
    return 0;
  }
  return window.confirm(message) ? 0 : 1;
});

}  // namespace

int show_notice_box(const char* title, const char* text, const NoticeButton* buttons, int count, int) {
  if (count <= 0) return -1;
  // A confirm box has two answers: the first button, or the last.
  const int pressed = krv_page_dialog(title ? title : "", text ? text : "", count);
  return buttons[pressed == 0 ? 0 : count - 1].id;
}

std::string notice_font_path() { return {}; }

std::vector<uint32_t> notice_font_missing(const char*) { return {}; }

NoticePicture render_notice(const char*, const NoticeButton*, int, int) { return {}; }
