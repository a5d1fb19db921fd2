// The host message loop that drives the game, and the game's window procedure.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "platform/input.h"

// Host input words: written by the window procedure and the loop, read by the game.
inline constexpr I32Field mouse_x{129392};
inline constexpr I32Field mouse_y{129400};
inline constexpr I32Field message_x{129408};  // mouse position carried by the last message
inline constexpr I32Field message_y{129412};
inline constexpr I32Field shift_down{129416};
inline constexpr I32Field app_active{129420};    // game frames run only while set
inline constexpr I32Field mouse_button{129424};  // 0 none, 1 left down, 2 right down
inline constexpr I32Field ctrl_down{129428};
inline constexpr I32Field windowed{129432};     // never set
inline constexpr I32Field use_clipper{129436};  // never set
inline constexpr I32Field game_running{129440};
inline constexpr I32Field redraw_request{129444};  // focus was lost; the game frame clears it
inline constexpr I32Field suspended{129488};
// From the data image: nonzero when the window has a back buffer.
inline constexpr I32Field wants_back_buffer{10748};

inline constexpr SlotField<void> window_handle_slot{32349};

// Window messages, in the game's (Win32) numbering.
inline constexpr uint32_t WM_DESTROY = 2;
inline constexpr uint32_t WM_KEYDOWN = 256;
inline constexpr uint32_t WM_LBUTTONDOWN = 513;
inline constexpr uint32_t WM_LBUTTONUP = 514;
inline constexpr uint32_t WM_RBUTTONDOWN = 516;
inline constexpr uint32_t WM_RBUTTONUP = 517;
inline constexpr uint32_t WM_MBUTTONDOWN = 519;
inline constexpr uint32_t WM_MBUTTONUP = 520;

// A frame that does not flip is presented once this long after the last flip...
inline constexpr uint32_t IDLE_PRESENT_AFTER_MS = 50;
// ...and from then on at most this often.
inline constexpr uint32_t IDLE_PRESENT_EVERY_MS = 16;

// Loop state kept by the host. The game's window handle is the address of `times`.
struct HostTimes {
  uint32_t last_flip;
  uint32_t last_present;
};
struct HostLoop {
  HostTimes times;
  bool quit_requested;
  bool destroy_sent;
  bool quit_now;
  int32_t exit_code;
};
const HostLoop& host_loop();

// Runs until the game's window is destroyed; the result is the process exit code.
int main_loop();

// The two halves of main_loop, so a run can be driven turn by turn:
// 0 when the loop may run, else it must end at once (with exit code 0).
int main_loop_start();
// One turn: -1 to go on, else the exit code.
int main_loop_turn();
// What a turn does with an input event: the ESC menu first, then the game's messages.
void handle_input_event(const InputEvent& event);

int32_t game_window_proc(void* window, uint32_t message, uint32_t wparam, int32_t lparam);
// Asks the loop to end (the ESC menu's quit).
void request_quit();
