/*
 * Turns host input events into window messages and runs a game frame when no event is waiting and
 * the window is active. main_loop_start must succeed first: it resets the host state and fills the
 * surface slots and input words; each main_loop_turn then handles one event or one frame. Events
 * pass the ESC menu, then translate_event, then game_window_proc, which writes the words the game
 * reads. Quitting by request_quit takes two steps: it raises a flag, and the next turn sends
 * WM_DESTROY, whose handler tears everything down and sets quit_now.
 */
#include "app/main_loop.h"

#include <cstdio>

#include "audio/game_music.h"
#include "audio/game_sound.h"
#include "frontend/esc_menu.h"
#include "frontend/save_notice.h"
#include "game/assets/sprite_bank.h"
#include "game/game_frame.h"
#include "game/trig_tables.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/surface.h"

namespace {

HostLoop host{};

// Texts of the data image for the game's own start-failure message.
constexpr uint32_t GAME_TITLE_TEXT = 5020;
constexpr uint32_t NO_SURFACE_TEXT = 10764;

constexpr uint32_t INACTIVE_WAIT_MS = 10;

// The pointer is sampled once a frame, as translate_event turns no pointer movement into a
// message; both coordinate pairs therefore agree when game_frame starts.
void take_mouse_position() {
  int32_t x = 0, y = 0;
  get_mouse_position(&x, &y);
  message_x.set(x);
  message_y.set(y);
  mouse_x.set(message_x.get());
  mouse_y.set(message_y.get());
}

void empty_bank_table() {
  // Every frame slot is cleared whatever the old count was, so a second start in one process finds
  // no pointers from the run before.
  for (const SpriteBank& bank : bank_table) {
    bank.frame_count().set(0);
    for (int32_t e = 0; e < BANK_FRAME_WORDS; ++e) bank.frame_slot(e).clear();
  }
}

int32_t send(uint32_t message, uint32_t wparam) {
  return game_window_proc(window_handle_slot.get(), message, wparam, 0);
}

void translate_event(const InputEvent& event) {
  switch (event.kind) {
    case EVENT_QUIT:
      send(WM_DESTROY, 0);
      break;
    case EVENT_KEY_DOWN:
      send(WM_KEYDOWN, static_cast<uint32_t>(event.key));
      break;
    case EVENT_KEY_UP:
      // Key-ups never reach the game; only the modifier words follow them.
      if (event.key == VK_CONTROL) ctrl_down.set(0);
      if (event.key == VK_SHIFT) shift_down.set(0);
      break;
    case EVENT_BUTTON_DOWN:
      // Any button other than 1 and 2 is sent as the middle one, which game_window_proc ignores.
      send(event.button == 1 ? WM_LBUTTONDOWN : event.button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN, 0);
      break;
    case EVENT_BUTTON_UP:
      send(event.button == 1 ? WM_LBUTTONUP : event.button == 2 ? WM_RBUTTONUP : WM_MBUTTONUP, 0);
      break;
    case EVENT_FOCUS:
      // A modifier released while another window has the focus sends no key-up here, so both words
      // are cleared on gaining and on losing it; otherwise Shift could stay down.
      ctrl_down.set(0);
      shift_down.set(0);
      if (event.active) {
        app_active.set(1);
        suspended.set(0);
        // Once WM_DESTROY has cleared this slot, a late focus event no longer reopens the sound.
        if (display_object_slot.get()) sound_open();
        song_resume();
      } else {
        app_active.set(0);
        if (suspended.get() == 0) sound_release();
        song_pause();
        redraw_request.set(1);
      }
      break;
    default:
      break;
  }
}

void run_frame() {
  Surface* primary = primary_surface_slot.get();
  const uint8_t* pixels_before = primary ? primary->pixels : nullptr;
  take_mouse_position();
  game_frame();
  esc_menu_frame();
  save_notice_frame();
  const uint32_t now = static_cast<uint32_t>(ticks_ms());
  primary = primary_surface_slot.get();
  // A changed pixel pointer is taken as a flip, which has already shown the picture. Otherwise the
  // idle rule applies: after a flip at 1000 ms, nothing is presented at 1049, the first present
  // comes at 1050 and the next at 1066 or later. The unsigned differences stay right when the
  // 32-bit clock wraps.
  if (primary && primary->pixels != pixels_before) {
    host.times.last_flip = now;
    host.times.last_present = now;
  } else if (now - host.times.last_flip >= IDLE_PRESENT_AFTER_MS &&
             now - host.times.last_present >= IDLE_PRESENT_EVERY_MS) {
    present_primary();
    host.times.last_present = now;
  }
}

}  // namespace

const HostLoop& host_loop() { return host; }

void request_quit() { host.quit_requested = true; }

int main_loop_start() {
  // Clears the quit flags of an earlier run; a request_quit made before this point is lost.
  host = HostLoop{};
  game_running.set(1);
  window_handle_slot.set(&host.times);
  app_active.set(1);
  ctrl_down.set(0);
  shift_down.set(0);
  suspended.set(0);

  song_resume();
  sound_reset();

  display_object_slot.set(display_object());
  single_buffer.set(0);
  reduced_mode.set(0);
  no_reduced_fallback.set(0);

  Surface* primary = primary_surface();
  primary_surface_slot.set(primary);
  if (!primary) {
    std::fprintf(stderr, "%s: %s\n", mem_string(GAME_TITLE_TEXT), mem_string(NO_SURFACE_TEXT));
    request_quit();
    return 1;
  }
  if (wants_back_buffer.get() != 0) {
    Surface* back = back_buffer();
    back_buffer_slot.set(back);
    if (!back) {
      request_quit();
      return 1;
    }
  }
  Surface* work = create_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
  work_surface_slot.set(work);
  if (!work) {
    request_quit();
    return 1;
  }
  empty_bank_table();
  draw_target_slot.set(primary);
  clock_source_word.set(0);
  build_trig_tables();

  ctrl_down.set(0);
  shift_down.set(0);
  int32_t x = 0, y = 0;
  get_mouse_position(&x, &y);
  message_x.set(x);
  message_y.set(y);
  mouse_button.set(0);
  mouse_x.set(message_x.get());
  mouse_y.set(message_y.get());

  host.times.last_flip = host.times.last_present = static_cast<uint32_t>(ticks_ms());
  return 0;
}

int main_loop_turn() {
  if (host.quit_requested && !host.destroy_sent) {
    send(WM_DESTROY, 0);
    host.destroy_sent = true;
  }
  // Tested after the destroy message above, so a requested quit ends in this same turn without
  // another event or frame.
  if (host.quit_now) return host.exit_code;

  InputEvent event{};
  // One event a turn, and no frame until the queue is empty: three waiting events take three turns
  // before the game moves.
  if (poll_input_event(&event)) {
    handle_input_event(event);
    return -1;
  }
  if (app_active.get() != 0) {
    const uint64_t waits = clock_wait_count();
    run_frame();
    // A frame that waits for nothing (the game spins while paused, the ESC menu shows)
    // would stop a simulated clock for good, and on the real clock keeps a processor
    // busy for nothing and fills a recording: such a turn takes a millisecond.
    if (clock_wait_count() == waits) delay_ms(1);
  } else {
    delay_ms(INACTIVE_WAIT_MS);
  }
  return -1;
}

void handle_input_event(const InputEvent& event) {
  if (esc_menu_filter(event) == 1) return;
  // Keeps a right press from setting mouse_button behind the open menu; its release still passes
  // and only writes 0.
  if (event.kind == EVENT_BUTTON_DOWN && event.button == 2 && esc_menu_open() == 1) return;
  translate_event(event);
}

int main_loop() {
  if (main_loop_start() != 0) return 0;
  for (;;) {
    const int result = main_loop_turn();
    if (result >= 0) return result;
  }
}

int32_t game_window_proc(void*, uint32_t message, uint32_t wparam, int32_t) {
  switch (message) {
    case WM_DESTROY:
      game_shutdown(0);
      sound_shutdown();
      song_free();
      // The slot is cleared at the end of this block, so a second WM_DESTROY does not free the
      // banks and the work surface again.
      if (display_object_slot.get()) {
        free_sprite_banks();
        destroy_surface(work_surface_slot.get());
        work_surface_slot.clear();
        // The primary and back surfaces are only forgotten; the work surface is the one
        // main_loop_start got from create_surface, and it alone is destroyed here.
        if (primary_surface_slot.get()) {
          primary_surface_slot.clear();
          back_buffer_slot.clear();
        }
        palette_object_slot.clear();
        display_object_slot.clear();
      }
      game_running.set(0);
      host.quit_now = true;
      host.exit_code = static_cast<int32_t>(wparam);
      return 0;
    case WM_KEYDOWN:
      if (wparam == static_cast<uint32_t>(VK_ESCAPE)) {
        if (esc_menu_open() == 1) return 0;
        // On the title Escape ends the program through the next turn; in other modes it only
        // queues the change to the title.
        if (game_mode.get() == MODE_TITLE) {
          leave_mode(1);
          request_quit();
        } else {
          mode_change_pending.set(1);
          next_mode.set(MODE_TITLE);
        }
        return 0;
      }
      // Runs before the modifier words are set, so mode_key sees ctrl_down still 0 on the first
      // press of Control itself.
      mode_key(static_cast<int32_t>(wparam));
      if (wparam == static_cast<uint32_t>(VK_CONTROL)) ctrl_down.set(1);
      if (wparam == static_cast<uint32_t>(VK_SHIFT)) shift_down.set(1);
      return 0;
    case WM_LBUTTONDOWN:
      mouse_button.set(1);
      return 0;
    case WM_RBUTTONDOWN:
      mouse_button.set(2);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      mouse_button.set(0);
      return 0;
    default:
      return 0;
  }
}
