// Input events for the game logic: virtual-key codes, two mouse buttons and a mouse
// position in game pixels, plus scripted input for automated runs.
#pragma once

#include <cstdint>

inline constexpr int32_t EVENT_NONE = 0;
inline constexpr int32_t EVENT_QUIT = 1;
inline constexpr int32_t EVENT_KEY_DOWN = 2;
inline constexpr int32_t EVENT_KEY_UP = 3;
inline constexpr int32_t EVENT_BUTTON_DOWN = 4;
inline constexpr int32_t EVENT_BUTTON_UP = 5;
inline constexpr int32_t EVENT_FOCUS = 6;

struct InputEvent {
  int32_t kind;
  int32_t key;     // virtual-key code for key events
  int32_t button;  // 1 left, 2 right, 3 any other
  int32_t active;  // focus: 1 gained, 0 lost
  int32_t repeat;  // key down is an automatic repeat
};

// Virtual-key codes the game logic uses.
inline constexpr int32_t VK_BACK = 8;
inline constexpr int32_t VK_TAB = 9;
inline constexpr int32_t VK_RETURN = 13;
inline constexpr int32_t VK_SHIFT = 16;
inline constexpr int32_t VK_CONTROL = 17;
inline constexpr int32_t VK_MENU = 18;
inline constexpr int32_t VK_PAUSE = 19;
inline constexpr int32_t VK_ESCAPE = 27;
inline constexpr int32_t VK_SPACE = 32;
inline constexpr int32_t VK_PRIOR = 33;
inline constexpr int32_t VK_NEXT = 34;
inline constexpr int32_t VK_END = 35;
inline constexpr int32_t VK_HOME = 36;
inline constexpr int32_t VK_LEFT = 37;
inline constexpr int32_t VK_UP = 38;
inline constexpr int32_t VK_RIGHT = 39;
inline constexpr int32_t VK_DOWN = 40;
inline constexpr int32_t VK_INSERT = 45;
inline constexpr int32_t VK_DELETE = 46;
inline constexpr int32_t VK_0 = 48;        // digits 48..57
inline constexpr int32_t VK_A = 65;        // letters 65..90
inline constexpr int32_t VK_NUMPAD0 = 96;  // keypad digits 96..105
inline constexpr int32_t VK_F1 = 112;      // F1..F12 112..123
inline constexpr int32_t VK_F11 = 122;
inline constexpr int32_t VK_F12 = 123;
inline constexpr int32_t VK_OEM_1 = 186;  // semicolon
inline constexpr int32_t VK_OEM_PLUS = 187;
inline constexpr int32_t VK_OEM_COMMA = 188;
inline constexpr int32_t VK_OEM_MINUS = 189;
inline constexpr int32_t VK_OEM_PERIOD = 190;
inline constexpr int32_t VK_OEM_2 = 191;  // slash
// The six Turkish letters; no Windows key uses these codes here.
inline constexpr int32_t VK_TR_C_CEDILLA = 225;
inline constexpr int32_t VK_TR_G_BREVE = 226;
inline constexpr int32_t VK_TR_DOTLESS_I = 227;
inline constexpr int32_t VK_TR_O_UMLAUT = 228;
inline constexpr int32_t VK_TR_S_CEDILLA = 229;
inline constexpr int32_t VK_TR_U_UMLAUT = 230;
// What a gamepad sends in the high-score name entry, a letter picker (unused codes too):
// the letter at the caret one on or one back, and taking it (with none, the name).
inline constexpr int32_t VK_PAD_LETTER_NEXT = 231;
inline constexpr int32_t VK_PAD_LETTER_BACK = 232;
inline constexpr int32_t VK_PAD_LETTER_TAKE = 233;

// 1 with event filled, or 0 when nothing is waiting (event then all zero).
int poll_input_event(InputEvent* event);
// The mouse position in game pixels, each value truncated toward zero.
void get_mouse_position(int32_t* x, int32_t* y);
void set_mouse_position(int32_t x, int32_t y);
// 1 when the key of the Latin letter I gives the dotless i without modifiers.
int has_turkish_keyboard();

// Platform key code (layout-dependent) to virtual-key code; 0 for keys not mapped.
int32_t map_platform_key(uint32_t platform_key);
// 1 when the program asks the platform for relative mouse mode (the desktop); 0 where
// the host locks the pointer itself (the web page).
int relative_mouse_wanted();
// Adds relative motion in window pixels, scaled to game pixels for a window of w x h, clamped.
void add_mouse_motion(float dx, float dy, int32_t window_width, int32_t window_height);
// The unrounded position.
void get_mouse_position_exact(float* x, float* y);
// Forgets the script position, so KRV_GIRDI is looked up again, and the gamepad and touch
// state with it (automated runs and tests).
void reset_input_script();
// flag != 0: the platform's own events are dropped, all but a quit request, so that the
// script alone drives the run (virtual time: the desktop's input and focus changes
// arrive at real moments and would make a run unrepeatable).
void set_script_only_input(int flag);
// One script step at the current time: 1 when it produced an event.
int input_script_step(InputEvent* event);
// Adds entries ("time:command;...") after the script's end, so that a driver running
// the program in the same process can decide its input as the run goes on; what it
// adds is itself a script that gives the same run when passed as KRV_GIRDI.
void input_script_append(const char* entries);
// Called at the start of every poll_input_event, that is once per turn of every loop,
// before the script is read (nullptr: none). For drivers and checkers of whole runs.
void set_input_observer(void (*observer)());

// Recorded sessions. A recorder hears every poll (begin before it reads anything, end
// with its result); a player's `replay` takes the place of the script and the
// platform's events, which are then drained, only a closed window (quit_asked) and the
// keys pressed (to desktop_key, which may be null) heard.
struct InputTap {
  void (*begin)();
  void (*end)(int produced, const InputEvent& event);
  int (*replay)(InputEvent* event, int quit_asked);
  void (*desktop_key)(int32_t key);
};
void set_input_tap(const InputTap* tap);
void set_mouse_position_exact(float x, float y);
// -1: ask the platform (the default); 0 or 1: the answer has_turkish_keyboard gives.
void set_turkish_keyboard_answer(int answer);

// ---- Gamepads and touch (an extension: both map onto the mouse and keys above) ----
// Gamepad buttons as the platform numbers them, which script entries use too.
inline constexpr int32_t PAD_BUTTON_SOUTH = 0;  // A: serve and fire; Return in a menu
inline constexpr int32_t PAD_BUTTON_EAST = 1;   // B: right button; Escape (back) in a menu
inline constexpr int32_t PAD_BUTTON_START = 6;  // Escape: the ESC menu
inline constexpr int32_t PAD_BUTTON_DPAD_UP = 11;
inline constexpr int32_t PAD_BUTTON_DPAD_DOWN = 12;
inline constexpr int32_t PAD_BUTTON_DPAD_LEFT = 13;
inline constexpr int32_t PAD_BUTTON_DPAD_RIGHT = 14;
inline constexpr int32_t PAD_AXIS_LEFT_X = 0;
inline constexpr int32_t PAD_AXIS_RIGHT_X = 2;       // places the paddle: left edge to right edge
inline constexpr int32_t PAD_AXIS_LEFT_TRIGGER = 4;  // 0 ... 32767: each pulls it from the middle
inline constexpr int32_t PAD_AXIS_RIGHT_TRIGGER = 5;
// Stick values within the dead zone move nothing; the paddle's top speed (full stick or
// d-pad) is one game pixel per millisecond.
inline constexpr int32_t PAD_DEAD_ZONE = 8000;
inline constexpr float PAD_TOP_SPEED = 1.0f;  // game pixels per ms
// A touch lifted within TAP_MS and TAP_TRAVEL game pixels of where it went down is a tap.
inline constexpr uint32_t TAP_MS = 300;
inline constexpr float TAP_TRAVEL = 20.0f;
// How long a tap's (or an A press's) button stays down: the game reads it once a frame.
inline constexpr uint32_t TAP_HOLD_MS = 50;

// Paddle speed in game pixels per ms for a stick value (negative: leftwards).
float pad_stick_speed(int32_t value);
// The pointer's x for an absolute control's share of its travel, -1 (full left) ... 1:
// the middle at rest, the picture's edges at the ends.
float pad_absolute_x(float share);
// A point given as fractions 0..1 of an output of W x H pixels, on the game picture
// laid out as present_frame lays it (letterbox and scale), clamped to 640 x 480.
void output_to_game(float fx, float fy, int32_t output_width, int32_t output_height, float* x, float* y);
// Asked, when a gamepad button is pressed, what shows (nullptr: always play): in a menu
// that takes keys A and B give Return and Escape instead of mouse buttons; on the title
// Start starts a game as A does, rather than quitting as Escape would there.
inline constexpr int PAD_AT_PLAY = 0;
inline constexpr int PAD_AT_MENU = 1;
inline constexpr int PAD_AT_TITLE = 2;
// The name entry: d-pad up and down pick the letter at the caret, A and d-pad right take
// it, B and d-pad left rub out, Start enters the name.
inline constexpr int PAD_AT_NAME = 3;
// The board editor: a finger held still there (LONG_PRESS_MS) removes the brick under
// it, as the right button does; elsewhere a held finger presses nothing.
inline constexpr int PAD_AT_EDITOR = 4;
inline constexpr uint32_t LONG_PRESS_MS = 500;
void set_menu_query(int (*query)());
// What the query answers now (PAD_AT_PLAY without one): the web page shows its own
// screen keyboard at the name entry.
int menu_showing_now();
// The handlers the platform's events and script entries share; `now_ms` is the
// moment of the event. The output size is the one touch fractions refer to.
void pad_button(int32_t button, int down, uint64_t now_ms);
void pad_axis(int32_t axis, int32_t value, uint64_t now_ms);
void pad_removed(uint64_t now_ms);
// `event_ns` is the platform's stamp of the event (0 for a script's), which times a tap.
void touch_finger(int32_t finger, int kind, float fx, float fy, int32_t output_width, int32_t output_height,
                  uint64_t now_ms, uint64_t event_ns = 0);
inline constexpr int TOUCH_DOWN = 0;
inline constexpr int TOUCH_MOVE = 1;
inline constexpr int TOUCH_UP = 2;
// Forgets every gamepad and touch state (pending events, stick, fingers, pause).
void reset_pad_and_touch();
// 1 while a finger was the last to act (down on the screen), until a key, a mouse's
// motion or button or a gamepad acts: what shows may then be laid out for fingers.
int finger_in_use();

// A lost ball shakes every open gamepad that can rumble, briefly.
inline constexpr uint16_t PAD_RUMBLE_LOW = 0xC000;
inline constexpr uint16_t PAD_RUMBLE_HIGH = 0x8000;
inline constexpr uint32_t PAD_RUMBLE_MS = 300;
void pad_rumble_lost_ball();
// What rumbles a gamepad (the platform's handle); nullptr: the platform's own call.
using RumbleCall = int (*)(void* gamepad, uint16_t low, uint16_t high, uint32_t ms);
void set_rumble_call(RumbleCall call);
// Gamepads opened as the platform reported them plugged in, and not yet unplugged.
int open_pad_count();

// A gamepad made in software through the platform's own gamepad API, for automated runs
// (KRV_SANAL_KOL) and tests: while it is attached the P, p, A and G script entries press
// its buttons, move its axes (triggers 0 ... 32767) and unplug it, and what it reports
// comes back through the platform's gamepad events as a real controller's does, at the
// moment of the entry. A rumble asked of it is written to standard error. 1 when attached.
int virtual_pad_attach();
void virtual_pad_detach();
