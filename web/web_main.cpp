// The program's entry in the web page. The page's storage keeps the saves, the page
// gets its turn after every frame, and the song follows the program's own clock, since
// the page has no threads.
#include <SDL3/SDL.h>
#include <emscripten.h>

#include <cstdlib>

#include "app/folders.h"
#include "app/music_output.h"
#include "app/program.h"
#include "app/session.h"
#include "audio/music.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/video.h"
#include "web/canvas_frame.h"

namespace {

// The page's storage is written asynchronously; a save counts once it is there. The
// program sleeps until then.
EM_JS(void, krv_page_persist_start, (const char* path), {
  Module.krvPersisted = -1;
  if (!Module.krvPersist) {
    Module.krvPersisted = 0;
    return;
  }
  Module.krvPersist(UTF8ToString(path)).then(function(error) { Module.krvPersisted = error; });
});
EM_JS(int, krv_page_persisted, (), { return Module.krvPersisted; });
// A piece of the session's recording, kept in the background: the frame does not wait.
EM_JS(void, krv_page_persist_later, (const char* path), {
  if (Module.krvPersist) Module.krvPersist(UTF8ToString(path));
});

// With the session's own time of the frame (a playback's: the recording's).
EM_JS(void, krv_page_frame_shown, (const char* capture, double ms), {
  if (Module.krvFrameShown) Module.krvFrameShown(capture ? UTF8ToString(capture) : null, ms);
});
// A watched playback's speed (0: paused), as it starts and each time the watcher changes it.
EM_JS(void, krv_page_watch_speed, (int speed), {
  if (Module.krvWatchSpeed) Module.krvWatchSpeed(speed);
});

// Full screen is the page's: the browser grants it only on a player's gesture, so the
// page asks at once when it may, or on the click that wakes it.
EM_JS(void, krv_page_fullscreen, (int flag), {
  if (Module.krvFullscreen) Module.krvFullscreen(flag);
});
EM_JS(int, krv_page_is_fullscreen, (), { return Module.krvIsFullscreen ? Module.krvIsFullscreen() : 0; });

// The page fetches the music's SoundFont after the first frame; 1, once, when it has
// put it in the file system.
EM_JS(int, krv_page_soundfont_arrived, (), {
  if (!Module.krvSoundFontArrived) return 0;
  Module.krvSoundFontArrived = false;
  return 1;
});

// The browser shows no screen keyboard for SDL's text input: the page brings up its
// own while the name entry shows, and hands back what is typed as the desktop's keys.
EM_JS(void, krv_page_name_entry, (int flag), {
  if (Module.krvNameEntry) Module.krvNameEntry(flag);
});
// What shows (the menu query's answer: play, a menu, the title, the name entry, the
// editor): a phone has no keyboard for the title's and the editor's keys, so the page
// shows buttons of its own for them.
EM_JS(void, krv_page_screen, (int answer), {
  if (Module.krvScreen) Module.krvScreen(answer);
});

void push_key(SDL_Keycode key, bool down, SDL_Keymod mod) {
  SDL_Event e{};
  e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  e.key.timestamp = SDL_GetTicksNS();
  e.key.key = key;
  e.key.mod = mod;
  e.key.down = down;
  SDL_PushEvent(&e);
}

int shown_name_entry = 0;
bool watching = false;
double last_turn_ms = 0;

void watch_speed(int speed) {
  watching = true;
  krv_page_watch_speed(speed);
}

int shown_screen = -1;

int persist(const char* path) {
  krv_page_persist_start(path);
  int error;
  while ((error = krv_page_persisted()) < 0) emscripten_sleep(1);
  return error;
}

// The recording's pieces as it goes (at most the last 10 s lost when the page is closed),
// and its end, once stored.
void store_recording(const char* path, int wait) {
  if (wait)
    persist(path);
  else
    krv_page_persist_later(path);
}

void frame_shown(const char* capture) {
  krv_page_frame_shown(capture, static_cast<double>(observed_ticks_ms()));
  const int name_entry = menu_showing_now() == PAD_AT_NAME ? 1 : 0;
  if (name_entry != shown_name_entry) {
    shown_name_entry = name_entry;
    krv_page_name_entry(name_entry);
  }
  if (const int screen = menu_showing_now(); screen != shown_screen) {
    shown_screen = screen;
    krv_page_screen(screen);
  }
  if (krv_page_soundfont_arrived())
    music_output_soundfont_arrived(default_music_output_seams(nullptr), stderr);
  if (watching) {
    // A watched playback sleeps only while it is ahead of its speed: behind it, the page
    // gets a turn to draw and to hear the watcher's keys as often as it draws, and no
    // more often, as each turn costs a good part of a frame.
    if (const double now = emscripten_get_now(); now - last_turn_ms >= 15) {
      emscripten_sleep(0);
      last_turn_ms = emscripten_get_now();
    }
  } else if (clock_is_virtual() || session_playing()) {
    // Simulated time never sleeps: the page would not draw or answer until the run ends.
    emscripten_sleep(0);
  } else if (!session_record_path()) {
    // A recorded session moves the song at its own readings; a reading taken here would
    // be one the desktop's playback of it does not take.
    music_advance_to(ticks_ns());
  }
}

}  // namespace

// The page's keys: one key pressed and let go (SDL's key code), with Shift (held: 1) or
// Ctrl (2) around it, as a capital or the title's Ctrl+F1 needs.
extern "C" EMSCRIPTEN_KEEPALIVE void krv_page_key(int key, int held) {
  const SDL_Keymod mod =
      static_cast<SDL_Keymod>(((held & 1) ? SDL_KMOD_LSHIFT : 0) | ((held & 2) ? SDL_KMOD_LCTRL : 0));
  if (held & 1) push_key(SDLK_LSHIFT, true, mod);
  if (held & 2) push_key(SDLK_LCTRL, true, mod);
  push_key(static_cast<SDL_Keycode>(key), true, mod);
  push_key(static_cast<SDL_Keycode>(key), false, mod);
  if (held & 2) push_key(SDLK_LCTRL, false, static_cast<SDL_Keymod>(mod & ~SDL_KMOD_LCTRL));
  if (held & 1) push_key(SDLK_LSHIFT, false, SDL_KMOD_NONE);
}

int main(int argc, char** argv) {
  set_durable_hook(persist);
  set_session_store_hook(store_recording);
  set_presented_listener(frame_shown);
  set_watch_listener(watch_speed);
  set_fullscreen_host({krv_page_fullscreen, krv_page_is_fullscreen});
  set_frame_sink(canvas_frame_sink);
  music_drive_from_caller(1);
  const int code = run_program(argc, argv);
  // This runtime ends a run that has slept only from a timer's turn, and only with the
  // status given to exit: the last resumption may have come from the file system.
  emscripten_sleep(0);
  std::exit(code);
}
