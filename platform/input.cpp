#include "platform/input.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  // How much later than written the entries fall due: what the waits for a screen (W)
  // have waited, so that a loaded machine's late screen moves the rest with it.
  uint64_t shift = 0;
};
Script script;
bool script_only = false;
void (*input_observer)() = nullptr;
const InputTap* input_tap = nullptr;
int turkish_keyboard_answer = -1;

SDL_Window* window() { return static_cast<SDL_Window*>(video_window_handle()); }

// The output touch fractions refer to: the renderer's, or the game's own size without one.
void output_size(int* w, int* h) {
  *w = SCREEN_WIDTH;
  *h = SCREEN_HEIGHT;
  if (auto* renderer = static_cast<SDL_Renderer*>(video_renderer_handle())) {
    int rw = 0, rh = 0;
    if (SDL_GetRenderOutputSize(renderer, &rw, &rh) && rw > 0 && rh > 0) {
      *w = rw;
      *h = rh;
    }
  }
}

// Events the gamepad and touch handlers make, each due at its moment: a tap's button
// comes down at once and goes up TAP_HOLD_MS later, so that a frame sees it down.
struct Pending {
  uint64_t due;
  InputEvent event;
};
std::vector<Pending> pending;

struct Pad {
  float stick = 0;    // speed from the left stick
  bool left = false;  // d-pad held
  bool right = false;
  float speed = 0;  // what moves the pointer now
  uint64_t moved_until = 0;
  // What a press gave, so that its release matches it, and when it came.
  InputEvent pressed[32]{};
  uint64_t pressed_at[32]{};
  bool paused = false;  // unplugged: the next act only resumes
  // The absolute controls' shares, -1 ... 1: only a change of one places the pointer.
  float right_stick = 0;
  float left_trigger = 0, right_trigger = 0, triggers = 0;
};
Pad pad;

// The platform's gamepads, opened as they are plugged in.
std::vector<SDL_Gamepad*> open_pads;
RumbleCall rumble_call = nullptr;

struct VirtualPad {
  SDL_JoystickID id = 0;  // kept after the unplug, so that its removal is known as its own
  SDL_Joystick* handle = nullptr;
  uint64_t stamp = 0;  // the script time of its last change
};
VirtualPad virtual_pad;

bool SDLCALL virtual_rumble(void*, Uint16 low, Uint16 high) {
  // SDL stops a rumble by asking for 0, 0 when its time is up.
  if (low != 0 || high != 0)
    std::fprintf(stderr, "Korvan: sanal kol titredi / virtual gamepad rumble %u %u\n",
                 static_cast<unsigned>(low), static_cast<unsigned>(high));
  return true;
}

// The gamepad an event comes from, for the kinds that name one; 0 for others.
SDL_JoystickID event_pad(const SDL_Event& e) {
  switch (e.type) {
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
      return e.gdevice.which;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      return e.gaxis.which;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      return e.gbutton.which;
    default:
      return 0;
  }
}

bool from_virtual_pad(const SDL_Event& e) {
  const SDL_JoystickID id = event_pad(e);
  return id != 0 && id == virtual_pad.id;
}

// The virtual pad's events belong to the script entry that made them, not to the poll.
uint64_t pad_event_time(const SDL_Event& e) { return from_virtual_pad(e) ? virtual_pad.stamp : ticks_ms(); }

struct Touch {
  std::vector<int32_t> fingers;
  int32_t primary = 0;
  size_t most = 0;
  uint64_t start_ms = 0;
  uint64_t start_ns = 0;  // the platform's stamp of the first finger's press, 0: none
  float start_x = 0, start_y = 0;
  bool travelled = false;
};
Touch touch;

int (*menu_query)() = nullptr;
bool finger_last = false;

void clamp_pointer() {
  mouse_x = std::clamp(mouse_x, 0.0f, static_cast<float>(SCREEN_WIDTH - 1));
  mouse_y = std::clamp(mouse_y, 0.0f, static_cast<float>(SCREEN_HEIGHT - 1));
}

// Far more than a player's hands make between two polls; a reader of the script alone
// (a notice box) never takes them, and they must not pile up without end.
constexpr size_t PENDING_LIMIT = 256;

void queue(uint64_t due, const InputEvent& event) {
  if (pending.size() >= PENDING_LIMIT) return;
  auto at = std::upper_bound(pending.begin(), pending.end(), due,
                             [](uint64_t d, const Pending& p) { return d < p.due; });
  pending.insert(at, Pending{due, event});
}

bool take_pending(uint64_t now, InputEvent* event) {
  if (pending.empty() || pending.front().due > now) return false;
  *event = pending.front().event;
  pending.erase(pending.begin());
  return true;
}

InputEvent key_event(bool down, int32_t key) {
  InputEvent e{};
  e.kind = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
  e.key = key;
  return e;
}

InputEvent button_event(bool down, int32_t button) {
  InputEvent e{};
  e.kind = down ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP;
  e.button = button;
  return e;
}

// Moves the pointer by the stick's speed up to now.
void advance_pad(uint64_t now) {
  if (now <= pad.moved_until) return;
  if (pad.speed == 0) {
    pad.moved_until = now;
    return;
  }
  mouse_x += pad.speed * static_cast<float>(now - pad.moved_until);
  pad.moved_until = now;
  clamp_pointer();
}

// A change of speed at `at` (the pointer never moved past a script entry's time).
void update_pad_speed(uint64_t at) {
  advance_pad(at);
  pad.speed = pad.left != pad.right ? (pad.right ? PAD_TOP_SPEED : -PAD_TOP_SPEED) : pad.stick;
}

int showing() { return menu_query ? menu_query() : PAD_AT_PLAY; }

int32_t name_entry_key_for(int32_t button) {
  switch (button) {
    case PAD_BUTTON_DPAD_UP:
      return VK_PAD_LETTER_NEXT;
    case PAD_BUTTON_DPAD_DOWN:
      return VK_PAD_LETTER_BACK;
    case PAD_BUTTON_SOUTH:
    case PAD_BUTTON_DPAD_RIGHT:
      return VK_PAD_LETTER_TAKE;
    case PAD_BUTTON_EAST:
    case PAD_BUTTON_DPAD_LEFT:
      return VK_BACK;
    case PAD_BUTTON_START:
      return VK_RETURN;
    default:
      return 0;
  }
}

// Places the pointer from an absolute control's new share; an unchanged share (a
// resting stick's noise within its dead zone) leaves it alone.
void place_absolute(float* kept, float share, uint64_t at) {
  if (share == *kept) return;
  *kept = share;
  advance_pad(at);
  mouse_x = pad_absolute_x(share);
  clamp_pointer();
}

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
      finger_last = false;
      event->kind = down ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      event->key = vk;
      event->repeat = e.key.repeat ? 1 : 0;
      return true;
    }
    case SDL_EVENT_MOUSE_MOTION: {
      // Touches come as touches; the mouse the platform makes of them would move twice.
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      int w = 0, h = 0;
      if (window()) SDL_GetWindowSize(window(), &w, &h);
      add_mouse_motion(e.motion.xrel, e.motion.yrel, w, h);
      finger_last = false;
      return false;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      finger_last = false;
      event->kind = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP;
      event->button = e.button.button == SDL_BUTTON_LEFT ? 1 : (e.button.button == SDL_BUTTON_RIGHT ? 2 : 3);
      return true;
    case SDL_EVENT_GAMEPAD_ADDED:
      if (!SDL_GetGamepadFromID(e.gdevice.which))
        if (SDL_Gamepad* added = SDL_OpenGamepad(e.gdevice.which)) open_pads.push_back(added);
      return false;
    case SDL_EVENT_GAMEPAD_REMOVED:
      if (SDL_Gamepad* gone = SDL_GetGamepadFromID(e.gdevice.which)) {
        std::erase(open_pads, gone);
        SDL_CloseGamepad(gone);
      }
      pad_removed(pad_event_time(e));
      return false;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      pad_axis(e.gaxis.axis, e.gaxis.value, pad_event_time(e));
      return false;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      pad_button(e.gbutton.button, e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN, pad_event_time(e));
      return false;
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_MOTION:
    case SDL_EVENT_FINGER_UP: {
      int w = 0, h = 0;
      output_size(&w, &h);
      const int kind = e.type == SDL_EVENT_FINGER_DOWN ? TOUCH_DOWN
                       : e.type == SDL_EVENT_FINGER_UP ? TOUCH_UP
                                                       : TOUCH_MOVE;
      touch_finger(static_cast<int32_t>(e.tfinger.fingerID), kind, e.tfinger.x, e.tfinger.y, w, h, ticks_ms(),
                   e.tfinger.timestamp);
      return false;
    }
    default:
      return false;
  }
}

// What the virtual pad reports for a change just made, taken at once: left in the queue
// behind an event the same poll returns, it would come a poll late, when the pointer has
// already been moved past the entry's time.
void take_pad_events() {
  SDL_PumpEvents();
  SDL_Event e;
  InputEvent none{};
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_GAMEPAD_REMOVED) == 1)
    if (!script_only || from_virtual_pad(e)) translate_event(e, &none);
}

// The last event taken: after an unplugged gamepad's pause, the player's next press
// only resumes the game, as coming back to a window that lost the focus does.
int deliver(InputEvent* event) {
  if (pad.paused && event->kind == EVENT_FOCUS && event->active == 1) pad.paused = false;
  if (pad.paused && (event->kind == EVENT_KEY_DOWN || event->kind == EVENT_BUTTON_DOWN)) {
    *event = InputEvent{};
    event->kind = EVENT_FOCUS;
    event->active = 1;
    pad.paused = false;
  }
  return 1;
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

void set_mouse_position_exact(float x, float y) {
  mouse_x = x;
  mouse_y = y;
}

void set_input_tap(const InputTap* tap) { input_tap = tap; }
void set_turkish_keyboard_answer(int answer) { turkish_keyboard_answer = answer; }

void set_mouse_position(int32_t x, int32_t y) {
  mouse_x = static_cast<float>(x);
  mouse_y = static_cast<float>(y);
}

void reset_input_script() {
  script = Script{};
  reset_pad_and_touch();
}

void set_script_only_input(int flag) { script_only = flag != 0; }

namespace {

// The script: KRV_GIRDI, or the file KRV_GIRDI_DOSYA names (for a script longer than one
// environment string may be: 128 kB on Linux). False when neither is set; a file that
// cannot be read, or passes 64 MB, gives no input and says so.
bool script_from_environment(std::string* out) {
  out->clear();
  if (const char* text = std::getenv("KRV_GIRDI")) {
    *out = text;
    return true;
  }
  const char* path = std::getenv("KRV_GIRDI_DOSYA");
  if (!path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "KRV_GIRDI_DOSYA: %s cannot be read; no scripted input\n", path);
    return true;
  }
  constexpr size_t LIMIT = 64u << 20;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    out->append(buffer, n);
    if (out->size() > LIMIT) {
      std::fprintf(stderr, "KRV_GIRDI_DOSYA: %s is larger than 64 MB; no scripted input\n", path);
      out->clear();
      break;
    }
  }
  std::fclose(f);
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  return true;
}

}  // namespace

void input_script_append(const char* entries) {
  if (!entries) return;
  if (!script.found) {
    script_from_environment(&script.text);
    script.found = true;
    script.position = 0;
  }
  // An entry read up to the end without its separator would swallow the first new one.
  if (!script.text.empty() && script.text.back() != ';') {
    script.text += ';';
    if (script.position + 1 == script.text.size()) script.position = script.text.size();
  }
  // What has been read goes: a script fed turn by turn for hours would otherwise hold
  // every entry it ever gave.
  if (script.position >= 65536) {
    script.text.erase(0, script.position);
    script.position = 0;
  }
  script.text += entries;
}

namespace {

// An entry's written time moved by the waits so far; one written too far off stays there.
uint64_t shifted(uint64_t written) {
  return written > UINT64_MAX - script.shift ? UINT64_MAX : written + script.shift;
}

uint64_t next_script_due() {
  if (!script.found || script.position >= script.text.size()) return UINT64_MAX;
  size_t p = script.position;
  const uint64_t due = shifted(read_decimal(script.text, &p));
  // A malformed entry stops the script for good: it holds nothing back; nor does a wait
  // for a screen, whose end no clock reading can tell.
  if (p >= script.text.size() || script.text[p] != ':') return UINT64_MAX;
  return p + 1 < script.text.size() && script.text[p + 1] == 'W' ? UINT64_MAX : due;
}

}  // namespace

void set_input_observer(void (*observer)()) { input_observer = observer; }

int input_script_step(InputEvent* event) {
  if (const char* sure = std::getenv("KRV_SURE")) {
    if (ticks_ms() >= static_cast<uint64_t>(std::strtoull(sure, nullptr, 10))) {
      event->kind = EVENT_QUIT;
      return 1;
    }
  }
  if (!script.found) {
    if (!script_from_environment(&script.text)) return 0;
    script.found = true;
    script.position = 0;
  }
  const std::string& text = script.text;
  if (script.position >= text.size()) return 0;
  size_t p = script.position;
  const uint64_t due = shifted(read_decimal(text, &p));
  const uint64_t now = ticks_ms();
  if (p >= text.size() || text[p] != ':' || now < due) return 0;
  ++p;
  const char command = p < text.size() ? text[p] : '\0';
  const size_t args = p < text.size() ? p + 1 : p;
  const char* arg_text = text.c_str() + args;
  int produced = 0;
  switch (command) {
    case 'W':
      // The rest waits until the screen shows, then keeps its spacing from then on.
      if (showing() != static_cast<int>(std::strtol(arg_text, nullptr, 10))) return 0;
      script.shift += now - due;
      break;
    case 'Q':
      event->kind = EVENT_QUIT;
      produced = 1;
      break;
    case 'K':
    case 'U':
      finger_last = false;
      event->kind = command == 'K' ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      event->key = read_hex(arg_text);
      produced = 1;
      break;
    case 'L':
    case 'l':
    case 'R':
    case 'r':
      finger_last = false;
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
      finger_last = false;
      break;
    }
    case 'P':
    case 'p': {
      const long button = std::strtol(arg_text, nullptr, 10);
      if (virtual_pad.handle) {
        virtual_pad.stamp = due;
        if (button >= 0 && button < SDL_GAMEPAD_BUTTON_COUNT)
          SDL_SetJoystickVirtualButton(virtual_pad.handle, static_cast<int>(button), command == 'P');
        take_pad_events();
      } else {
        pad_button(static_cast<int32_t>(button), command == 'P', due);
      }
      break;
    }
    case 'A': {
      char* end = nullptr;
      const long axis = std::strtol(arg_text, &end, 10);
      long value = *end != '\0' ? std::strtol(end + 1, nullptr, 10) : 0;
      value = std::clamp(value, -32768L, 32767L);
      if (virtual_pad.handle) {
        virtual_pad.stamp = due;
        // A trigger's travel is the whole range of the device's axis.
        if (axis == PAD_AXIS_LEFT_TRIGGER || axis == PAD_AXIS_RIGHT_TRIGGER)
          value = std::clamp(value, 0L, 32767L) * 2 - 32768 + (value > 0 ? 1 : 0);
        if (axis >= 0 && axis < SDL_GAMEPAD_AXIS_COUNT)
          SDL_SetJoystickVirtualAxis(virtual_pad.handle, static_cast<int>(axis), static_cast<Sint16>(value));
        take_pad_events();
      } else {
        pad_axis(static_cast<int32_t>(axis), static_cast<int32_t>(value), due);
      }
      break;
    }
    case 'G':
      if (virtual_pad.handle) {
        virtual_pad.stamp = due;
        virtual_pad_detach();
        take_pad_events();
      } else {
        pad_removed(due);
      }
      break;
    case 'T':
    case 'D':
    case 't': {
      char* end = nullptr;
      const long finger = std::strtol(arg_text, &end, 10);
      float fx = 0, fy = 0;
      if (command != 't' && *end != '\0') {
        fx = std::strtof(end + 1, &end);
        if (*end != '\0') fy = std::strtof(end + 1, nullptr);
      }
      int w = 0, h = 0;
      output_size(&w, &h);
      touch_finger(static_cast<int32_t>(finger),
                   command == 'T'   ? TOUCH_DOWN
                   : command == 'D' ? TOUCH_MOVE
                                    : TOUCH_UP,
                   fx, fy, w, h, due);
      break;
    }
    default:
      break;
  }
  const size_t semicolon = text.find(';', args);
  script.position = semicolon == std::string::npos ? text.size() : semicolon + 1;
  return produced;
}

namespace {

int poll_live(InputEvent* event) {
  *event = InputEvent{};
  const uint64_t now = ticks_ms();
  // Up to the next script entry only: one taken a frame late then still changes the
  // speed at its own time, so a scripted run moves the same whatever its frames.
  advance_pad(std::min(now, next_script_due()));
  if (take_pending(now, event)) return deliver(event);
  if (input_script_step(event)) return deliver(event);
  *event = InputEvent{};
  if (take_pending(now, event)) return deliver(event);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (script_only && e.type != SDL_EVENT_QUIT && e.type != SDL_EVENT_WINDOW_CLOSE_REQUESTED &&
        !from_virtual_pad(e))
      continue;
    if (translate_event(e, event)) return deliver(event);
    *event = InputEvent{};
    if (take_pending(now, event)) return deliver(event);
  }
  return 0;
}

}  // namespace

int poll_input_event(InputEvent* event) {
  if (!event) return 0;
  if (input_observer) input_observer();
  if (input_tap && input_tap->replay) {
    int quit_asked = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) quit_asked = 1;
      if (e.type == SDL_EVENT_KEY_DOWN && !e.key.repeat && input_tap->desktop_key)
        input_tap->desktop_key(map_platform_key(e.key.key));
    }
    *event = InputEvent{};
    return input_tap->replay(event, quit_asked);
  }
  if (input_tap && input_tap->begin) input_tap->begin();
  const int produced = poll_live(event);
  if (input_tap && input_tap->end) input_tap->end(produced, *event);
  return produced;
}

float pad_stick_speed(int32_t value) {
  const float magnitude = std::fabs(static_cast<float>(value));
  if (magnitude <= PAD_DEAD_ZONE) return 0;
  const float share = std::min(1.0f, (magnitude - PAD_DEAD_ZONE) / (32767.0f - PAD_DEAD_ZONE));
  return (value < 0 ? -PAD_TOP_SPEED : PAD_TOP_SPEED) * share;
}

float pad_absolute_x(float share) {
  constexpr float half = (SCREEN_WIDTH - 1) / 2.0f;
  if (!(share == share)) share = 0;
  return half + std::clamp(share, -1.0f, 1.0f) * half;
}

void output_to_game(float fx, float fy, int32_t output_width, int32_t output_height, float* x, float* y) {
  const PresentLayout layout = compute_layout(output_width, output_height, 0);
  float gx = SCREEN_WIDTH / 2.0f, gy = SCREEN_HEIGHT / 2.0f;
  if (layout.scale > 0) {
    gx = (fx * static_cast<float>(output_width) - layout.x) / layout.scale;
    gy = (fy * static_cast<float>(output_height) - layout.y) / layout.scale;
  }
  // NaN from a hostile script entry lands in the middle rather than anywhere.
  if (!(gx == gx)) gx = SCREEN_WIDTH / 2.0f;
  if (!(gy == gy)) gy = SCREEN_HEIGHT / 2.0f;
  if (x) *x = std::clamp(gx, 0.0f, static_cast<float>(SCREEN_WIDTH - 1));
  if (y) *y = std::clamp(gy, 0.0f, static_cast<float>(SCREEN_HEIGHT - 1));
}

void set_menu_query(int (*query)()) { menu_query = query; }
int menu_showing_now() { return showing(); }

void pad_button(int32_t button, int down, uint64_t now_ms) {
  if (button < 0 || button >= 32) return;
  finger_last = false;
  if (button == PAD_BUTTON_DPAD_LEFT || button == PAD_BUTTON_DPAD_RIGHT) {
    (button == PAD_BUTTON_DPAD_LEFT ? pad.left : pad.right) = down != 0;
    update_pad_speed(now_ms);
  }
  if (down) {
    const int at = showing();
    const bool menu = at == PAD_AT_MENU;
    InputEvent e{};
    switch (at == PAD_AT_NAME ? -1 : button) {
      case -1:
        e = key_event(true, name_entry_key_for(button));
        if (e.key == 0) e = InputEvent{};
        break;
      case PAD_BUTTON_SOUTH:
        e = menu ? key_event(true, VK_RETURN) : button_event(true, 1);
        break;
      case PAD_BUTTON_EAST:
        e = menu ? key_event(true, VK_ESCAPE) : button_event(true, 2);
        break;
      case PAD_BUTTON_START:
        e = at == PAD_AT_TITLE ? button_event(true, 1) : key_event(true, VK_ESCAPE);
        break;
      case PAD_BUTTON_DPAD_UP:
        e = key_event(true, VK_UP);
        break;
      case PAD_BUTTON_DPAD_DOWN:
        e = key_event(true, VK_DOWN);
        break;
      case PAD_BUTTON_DPAD_LEFT:
      case PAD_BUTTON_DPAD_RIGHT:
        // In play the d-pad only moves; in a menu it changes a setting, as the arrows do.
        if (menu) e = key_event(true, button == PAD_BUTTON_DPAD_LEFT ? VK_LEFT : VK_RIGHT);
        break;
      default:
        break;
    }
    pad.pressed[button] = e;
    pad.pressed_at[button] = now_ms;
    if (e.kind != EVENT_NONE) queue(now_ms, e);
    return;
  }
  InputEvent e = pad.pressed[button];
  pad.pressed[button] = InputEvent{};
  if (e.kind == EVENT_NONE) return;
  e.kind = e.kind == EVENT_KEY_DOWN ? EVENT_KEY_UP : EVENT_BUTTON_UP;
  queue(std::max(now_ms, pad.pressed_at[button] + TAP_HOLD_MS), e);
}

void pad_axis(int32_t axis, int32_t value, uint64_t now_ms) {
  const float share = pad_stick_speed(value) / PAD_TOP_SPEED;
  switch (axis) {
    case PAD_AXIS_LEFT_X:
      pad.stick = pad_stick_speed(value);
      update_pad_speed(now_ms);
      break;
    case PAD_AXIS_RIGHT_X:
      place_absolute(&pad.right_stick, share, now_ms);
      break;
    case PAD_AXIS_LEFT_TRIGGER:
    case PAD_AXIS_RIGHT_TRIGGER: {
      // Both triggers make one control: the left pulls leftwards, the right rightwards.
      (axis == PAD_AXIS_LEFT_TRIGGER ? pad.left_trigger : pad.right_trigger) = std::max(0.0f, share);
      place_absolute(&pad.triggers, pad.right_trigger - pad.left_trigger, now_ms);
      break;
    }
    default:
      break;
  }
}

void pad_removed(uint64_t now_ms) {
  pad.stick = 0;
  pad.left = pad.right = false;
  update_pad_speed(now_ms);
  InputEvent lost{};
  lost.kind = EVENT_FOCUS;
  lost.active = 0;
  queue(now_ms, lost);
  pad.paused = true;
}

void touch_finger(int32_t finger, int kind, float fx, float fy, int32_t output_width, int32_t output_height,
                  uint64_t now_ms, uint64_t event_ns) {
  float x = 0, y = 0;
  output_to_game(fx, fy, output_width, output_height, &x, &y);
  auto known = std::find(touch.fingers.begin(), touch.fingers.end(), finger);
  if (kind == TOUCH_DOWN) {
    if (known != touch.fingers.end() || touch.fingers.size() >= 10) return;
    finger_last = true;
    if (touch.fingers.empty()) {
      touch = Touch{};
      touch.primary = finger;
      touch.start_ms = now_ms;
      touch.start_ns = event_ns;
      touch.start_x = x;
      touch.start_y = y;
      mouse_x = x;
      mouse_y = y;
    }
    touch.fingers.push_back(finger);
    touch.most = std::max(touch.most, touch.fingers.size());
    return;
  }
  if (known == touch.fingers.end()) return;
  // A lift leaves the pointer where the last move put it (a script's lift has no place).
  if (finger == touch.primary && kind == TOUCH_MOVE) {
    mouse_x = x;
    mouse_y = y;
    if (std::fabs(x - touch.start_x) > TAP_TRAVEL || std::fabs(y - touch.start_y) > TAP_TRAVEL)
      touch.travelled = true;
  }
  if (kind != TOUCH_UP) return;
  touch.fingers.erase(known);
  if (!touch.fingers.empty()) return;
  // How long the finger was down by the platform's own stamps where both have one: a
  // frame that took long between the two polls does not make a tap a hold.
  const uint64_t held = event_ns && touch.start_ns && event_ns >= touch.start_ns
                            ? (event_ns - touch.start_ns) / 1000000u
                            : now_ms - touch.start_ms;
  if (held > TAP_MS) {
    // The editor's right button: a phone has no other way to remove a brick.
    if (touch.most == 1 && !touch.travelled && held >= LONG_PRESS_MS && showing() == PAD_AT_EDITOR) {
      queue(now_ms, button_event(true, 2));
      queue(now_ms + TAP_HOLD_MS, button_event(false, 2));
    }
    return;
  }
  if (touch.most >= 2) {
    queue(now_ms, key_event(true, VK_ESCAPE));
    queue(now_ms + TAP_HOLD_MS, key_event(false, VK_ESCAPE));
  } else if (!touch.travelled) {
    queue(now_ms, button_event(true, 1));
    queue(now_ms + TAP_HOLD_MS, button_event(false, 1));
  }
}

int finger_in_use() { return finger_last ? 1 : 0; }

void reset_pad_and_touch() {
  finger_last = false;
  pending.clear();
  pad = Pad{};
  touch = Touch{};
}

void pad_rumble_lost_ball() {
  for (SDL_Gamepad* g : open_pads) {
    if (rumble_call)
      rumble_call(g, PAD_RUMBLE_LOW, PAD_RUMBLE_HIGH, PAD_RUMBLE_MS);
    else
      SDL_RumbleGamepad(g, PAD_RUMBLE_LOW, PAD_RUMBLE_HIGH, PAD_RUMBLE_MS);
  }
}

void set_rumble_call(RumbleCall call) { rumble_call = call; }

int open_pad_count() { return static_cast<int>(open_pads.size()); }

int virtual_pad_attach() {
  if (virtual_pad.handle) return 1;
  // The script's device reports whether or not a window has the focus (an automated
  // run's window is hidden and never gets it); SDL drops such reports by default.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) return 0;
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  // Every button and axis, in the gamepad's own numbering, which the entries use.
  desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
  desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
  desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
  desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
  desc.name = "Korvan RE virtual gamepad";
  desc.Rumble = virtual_rumble;
  const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  if (id == 0) return 0;
  SDL_Joystick* handle = SDL_OpenJoystick(id);
  if (!handle) {
    SDL_DetachVirtualJoystick(id);
    return 0;
  }
  virtual_pad.id = id;
  virtual_pad.handle = handle;
  return 1;
}

void virtual_pad_detach() {
  if (!virtual_pad.handle) return;
  SDL_CloseJoystick(virtual_pad.handle);
  SDL_DetachVirtualJoystick(virtual_pad.id);
  virtual_pad.handle = nullptr;
}

int has_turkish_keyboard() {
  if (turkish_keyboard_answer >= 0) return turkish_keyboard_answer;
  return SDL_GetKeyFromScancode(SDL_SCANCODE_I, SDL_KMOD_NONE, false) == 305 ? 1 : 0;
}
