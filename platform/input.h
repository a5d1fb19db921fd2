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
// Forgets the script position, so KRV_GIRDI is looked up again (automated runs and tests).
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
