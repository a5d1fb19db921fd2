#include "platform/input.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/surface.h"
#include "platform/video.h"

namespace {

float mouse_x = 320.0f;
float mouse_y = 240.0f;

struct Script {
  bool found = false;
  std::string text;  // a copy, so a later change of the environment cannot move it
  size_t position = 0;
};
Script script;
bool script_only = false;
void (*input_observer)() = nullptr;

SDL_Window* window() { return static_cast<SDL_Window*>(video_window_handle()); }

uint64_t read_decimal(const std::string& text, size_t* position) {
  uint64_t value = 0;
  while (*position < text.size() && text[*position] >= '0' && text[*position] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(text[*position] - '0');
    value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    ++*position;
  }
  return value;
}

int32_t read_hex(const char* text) { return static_cast<int32_t>(std::strtoul(text, nullptr, 16)); }

void toggle_fullscreen() { set_fullscreen(is_fullscreen() ? 0 : 1); }

// Turns one platform event into an input event; false when it yields none.
bool translate_event(const SDL_Event& e, InputEvent* event) {
  switch (e.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      event->kind = EVENT_QUIT;
      return true;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST: {
      const bool gained = e.type == SDL_EVENT_WINDOW_FOCUS_GAINED;
      if (!video_automatic_mode() && relative_mouse_wanted() && window())
        SDL_SetWindowRelativeMouseMode(window(), gained);
      event->kind = EVENT_FOCUS;
      event->active = gained ? 1 : 0;
      return true;
    }
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: {
      const bool down = e.type == SDL_EVENT_KEY_DOWN;
      if (down && ((e.key.key == SDLK_RETURN && (e.key.mod & SDL_KMOD_ALT)) || e.key.key == SDLK_F11)) {
        if (!e.key.repeat) toggle_fullscreen();
        return false;
      }
      const int32_t vk = map_platform_key(e.key.key);
      if (vk == 0) return false;
      event->kind = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      event->key = vk;
      event->repeat = e.key.repeat ? 1 : 0;
      return true;
    }
    case SDL_EVENT_MOUSE_MOTION: {
      int w = 0, h = 0;
      if (window()) SDL_GetWindowSize(window(), &w, &h);
      add_mouse_motion(e.motion.xrel, e.motion.yrel, w, h);
      return false;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      event->kind = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP;
      event->button = e.button.button == SDL_BUTTON_LEFT ? 1 : (e.button.button == SDL_BUTTON_RIGHT ? 2 : 3);
      return true;
    default:
      return false;
  }
}

}  // namespace

int relative_mouse_wanted() {
#if defined(__EMSCRIPTEN__)
  // The page locks the pointer itself, on the click that wakes it; SDL's relative mode,
  // asked for before any click, would drop the mouse's moves until then, and its locked
  // moves come as relative ones all the same.
  return 0;
#else
  return 1;
#endif
}

int32_t map_platform_key(uint32_t key) {
  switch (key) {
    case 8:
      return VK_BACK;
    case 9:
      return VK_TAB;
    case 13:
    case 0x40000058u:
      return VK_RETURN;
    case 27:
      return VK_ESCAPE;
    case 32:
      return VK_SPACE;
    case 44:
      return VK_OEM_COMMA;
    case 45:
      return VK_OEM_MINUS;
    case 46:
      return VK_OEM_PERIOD;
    case 47:
      return VK_OEM_2;
    case 59:
      return VK_OEM_1;
    case 61:
      return VK_OEM_PLUS;
    case 127:
      return VK_DELETE;
    case 231:
      return VK_TR_C_CEDILLA;
    case 287:
      return VK_TR_G_BREVE;
    case 305:
      return VK_TR_DOTLESS_I;
    case 246:
      return VK_TR_O_UMLAUT;
    case 351:
      return VK_TR_S_CEDILLA;
    case 252:
      return VK_TR_U_UMLAUT;
    case 0x40000048u:
      return VK_PAUSE;
    case 0x40000049u:
      return VK_INSERT;
    case 0x4000004Au:
      return VK_HOME;
    case 0x4000004Bu:
      return VK_PRIOR;
    case 0x4000004Du:
      return VK_END;
    case 0x4000004Eu:
      return VK_NEXT;
    case 0x4000004Fu:
      return VK_RIGHT;
    case 0x40000050u:
      return VK_LEFT;
    case 0x40000051u:
      return VK_DOWN;
    case 0x40000052u:
      return VK_UP;
    case 0x40000062u:
      return VK_NUMPAD0;
    case 0x400000E0u:
    case 0x400000E4u:
      return VK_CONTROL;
    case 0x400000E1u:
    case 0x400000E5u:
      return VK_SHIFT;
    case 0x400000E2u:
    case 0x400000E6u:
      return VK_MENU;
    default:
      break;
  }
  if (key >= 48 && key <= 57) return static_cast<int32_t>(key);
  if (key >= 97 && key <= 122) return static_cast<int32_t>(key) - 32;
  if (key >= 0x4000003Au && key <= 0x40000045u) return VK_F1 + static_cast<int32_t>(key - 0x4000003Au);
  if (key >= 0x40000059u && key <= 0x40000061u) return 97 + static_cast<int32_t>(key - 0x40000059u);
  return 0;
}

void add_mouse_motion(float dx, float dy, int32_t window_width, int32_t window_height) {
  const float sx = static_cast<float>(window_width) / SCREEN_WIDTH;
  const float sy = static_cast<float>(window_height) / SCREEN_HEIGHT;
  float scale = sx < sy ? sx : sy;
  if (!(scale > 0)) scale = 1;
  mouse_x += dx / scale;
  mouse_y += dy / scale;
  if (mouse_x < 0) mouse_x = 0;
  if (mouse_x > SCREEN_WIDTH - 1) mouse_x = SCREEN_WIDTH - 1;
  if (mouse_y < 0) mouse_y = 0;
  if (mouse_y > SCREEN_HEIGHT - 1) mouse_y = SCREEN_HEIGHT - 1;
}

void get_mouse_position(int32_t* x, int32_t* y) {
  if (x) *x = static_cast<int32_t>(mouse_x);
  if (y) *y = static_cast<int32_t>(mouse_y);
}

void get_mouse_position_exact(float* x, float* y) {
  if (x) *x = mouse_x;
  if (y) *y = mouse_y;
}

void set_mouse_position(int32_t x, int32_t y) {
  mouse_x = static_cast<float>(x);
  mouse_y = static_cast<float>(y);
}

void reset_input_script() { script = Script{}; }

void set_script_only_input(int flag) { script_only = flag != 0; }

void input_script_append(const char* entries) {
  if (!entries) return;
  if (!script.found) {
    const char* text = std::getenv("KRV_GIRDI");
    script.found = true;
    script.text = text ? text : "";
    script.position = 0;
  }
  // An entry read up to the end without its separator would swallow the first new one.
  if (!script.text.empty() && script.text.back() != ';') {
    script.text += ';';
    if (script.position + 1 == script.text.size()) script.position = script.text.size();
  }
  script.text += entries;
}

void set_input_observer(void (*observer)()) { input_observer = observer; }

int input_script_step(InputEvent* event) {
  if (const char* sure = std::getenv("KRV_SURE")) {
    if (ticks_ms() >= static_cast<uint64_t>(std::strtoull(sure, nullptr, 10))) {
      event->kind = EVENT_QUIT;
      return 1;
    }
  }
  if (!script.found) {
    const char* text = std::getenv("KRV_GIRDI");
    if (!text) return 0;
    script.found = true;
    script.text = text;
    script.position = 0;
  }
  const std::string& text = script.text;
  if (script.position >= text.size()) return 0;
  size_t p = script.position;
  const uint64_t due = read_decimal(text, &p);
  if (p >= text.size() || text[p] != ':' || ticks_ms() < due) return 0;
  ++p;
  const char command = p < text.size() ? text[p] : '\0';
  const size_t args = p < text.size() ? p + 1 : p;
  const char* arg_text = text.c_str() + args;
  int produced = 0;
  switch (command) {
    case 'K':
    case 'U':
      event->kind = command == 'K' ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      event->key = read_hex(arg_text);
      produced = 1;
      break;
    case 'L':
    case 'l':
    case 'R':
    case 'r':
      event->kind = (command == 'L' || command == 'R') ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP;
      event->button = (command == 'L' || command == 'l') ? 1 : 2;
      produced = 1;
      break;
    case 'M': {
      char* end = nullptr;
      const long x = std::strtol(arg_text, &end, 10);
      // The separator is one character of any kind; never step over the end of the text.
      const long y = *end != '\0' ? std::strtol(end + 1, nullptr, 10) : 0;
      set_mouse_position(static_cast<int32_t>(x), static_cast<int32_t>(y));
      break;
    }
    default:
      break;
  }
  const size_t semicolon = text.find(';', args);
  script.position = semicolon == std::string::npos ? text.size() : semicolon + 1;
  return produced;
}

int poll_input_event(InputEvent* event) {
  if (!event) return 0;
  if (input_observer) input_observer();
  *event = InputEvent{};
  if (input_script_step(event)) return 1;
  *event = InputEvent{};
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (script_only && e.type != SDL_EVENT_QUIT && e.type != SDL_EVENT_WINDOW_CLOSE_REQUESTED) continue;
    if (translate_event(e, event)) return 1;
    *event = InputEvent{};
  }
  return 0;
}

int has_turkish_keyboard() {
  return SDL_GetKeyFromScancode(SDL_SCANCODE_I, SDL_KMOD_NONE, false) == 305 ? 1 : 0;
}
