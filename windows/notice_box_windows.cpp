// Message boxes on Windows: the system's own (through SDL), which show any UTF-8 text
// with the desktop's fonts, so the program carries no font of its own there.
#include <SDL3/SDL.h>

#include <vector>

#include "app/notice_box.h"

int show_notice_box(const char* title, const char* text, const NoticeButton* buttons, int count,
                    int is_error) {
  if (count <= 0 || !SDL_InitSubSystem(SDL_INIT_VIDEO)) return -1;
  std::vector<SDL_MessageBoxButtonData> shown;
  for (int i = 0; i < count; ++i) {
    SDL_MessageBoxButtonFlags flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == count - 1) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    shown.push_back({flags, i, buttons[i].label});
  }
  SDL_MessageBoxData data{};
  data.flags =
      (is_error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.title = title ? title : "";
  data.message = text ? text : "";
  data.numbuttons = count;
  data.buttons = shown.data();
  int pressed = -1;
  const bool ok = SDL_ShowMessageBox(&data, &pressed);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!ok) return -1;
  // Closing the box presses the last button, as Escape does.
  return buttons[pressed >= 0 && pressed < count ? pressed : count - 1].id;
}

std::string notice_font_path() { return {}; }

std::vector<uint32_t> notice_font_missing(const char*) { return {}; }

NoticePicture render_notice(const char*, const NoticeButton*, int, int) { return {}; }
