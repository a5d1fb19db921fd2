#include "audio/music.h"

#include <SDL3/SDL.h>
#include <fluidsynth.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/mds.h"
#include "audio/midi_out.h"
#include "audio/synth_library.h"
#include "platform/clock.h"

namespace {

uint64_t sdl_now_ns() { return SDL_GetTicksNS(); }
void sdl_sleep_ns(uint64_t ns) { SDL_DelayNS(ns); }
const MusicClock SDL_MUSIC_CLOCK{sdl_now_ns, sdl_sleep_ns};
// The program's own clock, virtual or not: used when the caller drives the song.
const MusicClock PLATFORM_MUSIC_CLOCK{ticks_ns, delay_ns};

constexpr int DRUM_CHANNEL = 9;
// The shortest a looping pass may take: one video frame. A pass of no time (tempo 0,
// or a huge time division) would otherwise start over at the same instant for ever.
constexpr uint64_t MIN_LOOP_PASS_NS = 16666666;
constexpr int RENDER_CHUNK_FRAMES = 256;

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* instance = nullptr;
  SDL_AtomicInt enabled{};
  SDL_Mutex* mutex = nullptr;
};

struct Sequencer {
  SDL_AtomicInt running{};
  SDL_AtomicInt paused{};
  SDL_AtomicInt level{};  // v² + 1 for the music setting v; 0 before the first setting
  // Written only while no music thread exists; the thread start publishes them.
  int loop_song = 0;
  std::vector<SongEvent> events;
  uint32_t time_division = 96;
  const MusicClock* clock = &SDL_MUSIC_CLOCK;
  SDL_Thread* thread = nullptr;
  // Without a thread the caller moves the song on (music_advance_to); then the outputs
  // are open from music_play until the song ends or stops.
  bool caller_driven = false;
  bool caller_outputs = false;
  uint64_t paused_at = 0;
  uint64_t caller_now = 0;  // the time the caller's current step stands for
  // Owned by the music thread while it runs.
  MidiOut* midi_out = nullptr;
  FILE* midi_log = nullptr;
  uint64_t midi_log_start = 0;
};

Synth synth;
Sequencer seq;

// MinGW's plain "printf" checks against Microsoft's C library; the program uses MinGW's own.
#ifdef __MINGW32__
#define KRV_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KRV_PRINTF_FORMAT printf
#endif
__attribute__((format(KRV_PRINTF_FORMAT, 1, 2))) void music_trace(const char* format, ...) {
  if (!std::getenv("KRV_MUS_IZ")) return;
  char message[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "[muzik %llu ms] %s\n", static_cast<unsigned long long>(observed_ticks_ms()), message);
}

// The synthesizer library's functions. On the desktop the library is opened when the
// music first needs it, so that launcher commands, --help and --version do not load it
// (nor the libraries it brings with it).
#define KRV_SYNTH_FUNCTIONS(X)    \
  X(delete_fluid_mod)             \
  X(delete_fluid_settings)        \
  X(delete_fluid_synth)           \
  X(fluid_is_soundfont)           \
  X(fluid_mod_set_amount)         \
  X(fluid_mod_set_dest)           \
  X(fluid_mod_set_source1)        \
  X(fluid_mod_set_source2)        \
  X(fluid_set_log_function)       \
  X(fluid_settings_setint)        \
  X(fluid_settings_setnum)        \
  X(fluid_synth_add_default_mod)  \
  X(fluid_synth_all_sounds_off)   \
  X(fluid_synth_bank_select)      \
  X(fluid_synth_cc)               \
  X(fluid_synth_noteoff)          \
  X(fluid_synth_noteon)           \
  X(fluid_synth_pitch_bend)       \
  X(fluid_synth_program_change)   \
  X(fluid_synth_set_channel_type) \
  X(fluid_synth_sfload)           \
  X(fluid_synth_system_reset)     \
  X(fluid_synth_write_float)      \
  X(new_fluid_mod)                \
  X(new_fluid_settings)           \
  X(new_fluid_synth)
#ifdef __EMSCRIPTEN__
struct SynthLibrary {
#define KRV_SYNTH_POINTER(name) decltype(&::name) name = &::name;
  KRV_SYNTH_FUNCTIONS(KRV_SYNTH_POINTER)
#undef KRV_SYNTH_POINTER
};
SynthLibrary lib;
bool open_synth_library() { return true; }
#else
struct SynthLibrary {
#define KRV_SYNTH_POINTER(name) decltype(&::name) name = nullptr;
  KRV_SYNTH_FUNCTIONS(KRV_SYNTH_POINTER)
#undef KRV_SYNTH_POINTER
  void* handle = nullptr;
};
SynthLibrary lib;

bool open_synth_library() {
  if (lib.handle) return true;
  void* handle = synth_library_open();
  if (!handle) {
    music_trace("sentezleyici kitapligi acilamadi: %s", synth_library_error());
    return false;
  }
  SynthLibrary loaded;
  bool complete = true;
#define KRV_SYNTH_LOOKUP(name)                                                            \
  loaded.name = reinterpret_cast<decltype(&::name)>(synth_library_symbol(handle, #name)); \
  if (!loaded.name) {                                                                     \
    music_trace("sentezleyici kitapliginda yok: %s", #name);                              \
    complete = false;                                                                     \
  }
  KRV_SYNTH_FUNCTIONS(KRV_SYNTH_LOOKUP)
#undef KRV_SYNTH_LOOKUP
  if (!complete) {
    synth_library_close(handle);
    return false;
  }
  loaded.handle = handle;
  lib = loaded;
  return true;
}
#endif

void SDLCALL synth_log(int level, const char* message, void*) {
  music_trace("fluidsynth %d: %s", level, message ? message : "");
}

#ifndef __EMSCRIPTEN__
// GLib's log handler as its header declares it (the level is an enum of int's size;
// its low two bits are flags, not the level).
using GlibLogFunc = void (*)(const char* domain, int level, const char* message, void* data);
using GlibSetHandler = GlibLogFunc (*)(GlibLogFunc handler, void* data);
constexpr int GLIB_LEVEL_MASK = ~3;

void glib_log(const char* domain, int level, const char* message, void*) {
  music_trace("glib %s %d: %s", domain ? domain : "", level & GLIB_LEVEL_MASK, message ? message : "");
}
#endif

// The library's own lines, and those of the helper library its loaders use for other
// kinds of instrument files (through GLib), go to the music trace; the player sees the
// program's one line about a SoundFont that cannot be used.
void route_synth_log() {
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    lib.fluid_set_log_function(level, synth_log, nullptr);
#ifndef __EMSCRIPTEN__
  // GLib comes with the synthesizer library, so it is looked up there rather than
  // linked: the launcher commands load neither.
  if (lib.handle)
    if (auto set_handler =
            reinterpret_cast<GlibSetHandler>(synth_library_symbol(lib.handle, "g_log_set_default_handler")))
      set_handler(glib_log, nullptr);
#endif
}

bool synth_active() { return SDL_GetAtomicInt(&synth.enabled) != 0 && synth.instance != nullptr; }

// Velocity and channel volume (controller 7) scale the amplitude linearly, so the
// music volume's squared steps stay audible: half the SoundFont standard's depth.
void use_linear_loudness(fluid_synth_t* instance) {
  const int curve = FLUID_MOD_CONCAVE | FLUID_MOD_UNIPOLAR | FLUID_MOD_NEGATIVE;
  fluid_mod_t* mod = lib.new_fluid_mod();
  if (!mod) return;
  lib.fluid_mod_set_source2(mod, FLUID_MOD_NONE, 0);
  lib.fluid_mod_set_dest(mod, GEN_ATTENUATION);
  lib.fluid_mod_set_amount(mod, 480.0);
  lib.fluid_mod_set_source1(mod, FLUID_MOD_VELOCITY, FLUID_MOD_GC | curve);
  lib.fluid_synth_add_default_mod(instance, mod, FLUID_SYNTH_OVERWRITE);
  lib.fluid_mod_set_source1(mod, 7, FLUID_MOD_CC | curve);
  lib.fluid_synth_add_default_mod(instance, mod, FLUID_SYNTH_OVERWRITE);
  lib.delete_fluid_mod(mod);
}

// Channel 10 plays the drum kit (bank 128, preset 0).
void select_drum_kit() {
  lib.fluid_synth_set_channel_type(synth.instance, DRUM_CHANNEL, CHANNEL_TYPE_DRUM);
  lib.fluid_synth_bank_select(synth.instance, DRUM_CHANNEL, 128);
  lib.fluid_synth_program_change(synth.instance, DRUM_CHANNEL, 0);
}

void synth_short_message(uint32_t message) {
  const int channel = static_cast<int>(message & 0x0F);
  const int d1 = static_cast<int>((message >> 8) & 0xFF);
  const int d2 = static_cast<int>((message >> 16) & 0xFF);
  fluid_synth_t* s = synth.instance;
  SDL_LockMutex(synth.mutex);
  switch ((message >> 4) & 0x0F) {
    case 0x8:
      lib.fluid_synth_noteoff(s, channel, d1);
      break;
    case 0x9:
      if (d2 != 0)
        lib.fluid_synth_noteon(s, channel, d1, d2);
      else
        lib.fluid_synth_noteoff(s, channel, d1);
      break;
    case 0xB:
      lib.fluid_synth_cc(s, channel, d1, d2);
      break;
    case 0xC:
      lib.fluid_synth_program_change(s, channel, d1);
      break;
    case 0xE:
      lib.fluid_synth_pitch_bend(s, channel, d2 * 128 + d1);
      break;
    default:  // key and channel pressure are not passed on
      break;
  }
  SDL_UnlockMutex(synth.mutex);
}

// One message to the first output there is: the log, the synthesizer, the device.
void music_route(uint32_t message) {
  if (seq.midi_log) {
    const uint64_t now = seq.caller_driven ? seq.caller_now : seq.clock->now_ns();
    const double ms = static_cast<double>(now - seq.midi_log_start) / 1000000.0;
    std::fprintf(seq.midi_log, "%.3f %06x\n", ms, message);
  } else if (synth_active()) {
    synth_short_message(message);
  } else if (seq.midi_out) {
    midi_out_short(seq.midi_out, message);
  }
}

void music_send(uint32_t message) {
  const int level = SDL_GetAtomicInt(&seq.level);
  if (level != 0 && static_cast<unsigned>(level - 1) < 100u) {
    const uint32_t status = message & 0xFF;
    const uint32_t d1 = (message >> 8) & 0xFF;
    const uint32_t d2 = (message >> 16) & 0xFF;
    const bool note_on = (status & 0xF0) == 0x90 && d2 != 0;
    const bool channel_volume = (status & 0xF0) == 0xB0 && d1 == 7;
    if (note_on || channel_volume)
      message = (message & 0xFFFF) | ((static_cast<uint32_t>(level - 1) * d2 / 100u) << 16);
  }
  music_route(message);
}

void music_all_notes_off() {
  for (uint32_t channel = 0; channel < 16; ++channel) {
    music_route(0xB0 | channel | (123u << 8));
    music_send(0xB0 | channel | (121u << 8));
  }
}

bool keep_running() { return SDL_GetAtomicInt(&seq.running) != 0; }

// Where the current pass through the song stands: the next event, its due time in song
// nanoseconds, and the clock time the pass started at (pauses excluded).
struct Pass {
  size_t next = 0;
  double due = 0.0;
  double tempo = 500000.0;  // microseconds per quarter note
  uint32_t last_tick = 0;
  uint64_t start = 0;
  uint64_t paused_ns = 0;
};

Pass pass;

void pass_due_next(Pass& p) {
  if (p.next < seq.events.size())
    p.due += static_cast<double>(seq.events[p.next].tick - p.last_tick) * p.tempo * 1000.0 /
             static_cast<double>(seq.time_division);
}

void pass_begin(Pass& p, uint64_t now) {
  p = Pass{};
  p.start = now;
  pass_due_next(p);
}

// Sends every event due by clock time `now`; false once the pass has no events left.
bool pass_send_due(Pass& p, uint64_t now) {
  // Negative while a looping pass waits for its start (pass_finish).
  const double elapsed = static_cast<double>(now) - static_cast<double>(p.paused_ns + p.start);
  while (p.next < seq.events.size() && p.due <= elapsed && keep_running()) {
    const SongEvent& e = seq.events[p.next];
    const uint32_t type = e.event & 0x3F000000u;
    if (type == 0)
      music_send(e.event & 0xFFFFFFu);
    else if (type == 0x01000000u)
      p.tempo = static_cast<double>(e.event & 0xFFFFFFu);
    p.last_tick = e.tick;
    ++p.next;
    pass_due_next(p);
  }
  return p.next < seq.events.size();
}

// The clock time at which the pass's next event falls due.
uint64_t pass_next_time(const Pass& p) {
  // A song's times reach 2^32 ticks of 16.7 s: beyond the clock's range, the event
  // stays in the future for ever (UINT64_MAX means no event at all).
  const double due = std::ceil(p.due);
  const uint64_t base = p.start + p.paused_ns;
  if (!(due < 9223372036854775808.0)) return UINT64_MAX - 1;
  const uint64_t offset = static_cast<uint64_t>(due);
  return offset < UINT64_MAX - 1 - base ? base + offset : UINT64_MAX - 1;
}

// The end of a pass: the notes stop; a looping song starts over at `now`, but no sooner
// than MIN_LOOP_PASS_NS after the pass began. False when the song is over (a song of no
// length never loops: it would start over without end).
bool pass_finish(Pass& p, uint64_t now) {
  music_all_notes_off();
  if (!seq.loop_song || !keep_running() || seq.events.empty() || seq.events.back().tick == 0) return false;
  const uint64_t earliest = p.start + p.paused_ns + MIN_LOOP_PASS_NS;
  pass_begin(p, now > earliest ? now : earliest);
  return true;
}

void outputs_open() {
  if (const char* path = std::getenv("KRV_MIDI_LOG")) {
    seq.midi_log = std::fopen(path, "wb");  // the same bytes on every system
    seq.midi_log_start = seq.clock->now_ns();
  }
  if (!seq.midi_log && !synth_active() && !seq.midi_out) seq.midi_out = midi_out_open();
  music_trace("cikis aygiti %s", synth_active() ? "yazilim (TinySoundFont)"
                                 : seq.midi_out ? "acik"
                                 : seq.midi_log ? "gunluk"
                                                : "ACILAMADI");
}

void outputs_close() {
  if (seq.midi_log) {
    std::fclose(seq.midi_log);
    seq.midi_log = nullptr;
  } else if (synth_active()) {
    SDL_LockMutex(synth.mutex);
    // The reset alone lets the voices ring out their release, and it brings back voices
    // silenced just before it: all sounds go off after it, so the song stops here.
    lib.fluid_synth_system_reset(synth.instance);
    lib.fluid_synth_all_sounds_off(synth.instance, -1);
    // The synthesizer renders in blocks and keeps the rest of the last one: dropped,
    // so that nothing of the old song reaches the next one.
    float block[2 * 64];
    lib.fluid_synth_write_float(synth.instance, 64, block, 0, 2, block, 1, 2);
    select_drum_kit();
    SDL_UnlockMutex(synth.mutex);
  } else if (seq.midi_out) {
    midi_out_reset(seq.midi_out);
    midi_out_close(seq.midi_out);
    seq.midi_out = nullptr;
  }
}

int SDLCALL music_thread(void*) {
  const MusicClock* clock = seq.clock;
  outputs_open();
  pass_begin(pass, clock->now_ns());
  for (;;) {
    if (!keep_running()) {
      music_all_notes_off();
      break;
    }
    if (SDL_GetAtomicInt(&seq.paused)) {
      const uint64_t t0 = clock->now_ns();
      music_all_notes_off();
      while (SDL_GetAtomicInt(&seq.paused) && keep_running()) clock->sleep_ns(5000000);
      pass.paused_ns += clock->now_ns() - t0;
      continue;
    }
    if (!pass_send_due(pass, clock->now_ns())) {
      if (!pass_finish(pass, clock->now_ns())) break;
      continue;
    }
    // Short sleeps, so that a stop or pause is seen quickly.
    const uint64_t now = clock->now_ns();
    const uint64_t next = pass_next_time(pass);
    if (next <= now) continue;
    const uint64_t left = next - now;
    clock->sleep_ns(left > 2000000u ? 1000000u : left / 2 + 1);
  }
  outputs_close();
  SDL_SetAtomicInt(&seq.running, 0);
  return 0;
}

}  // namespace

void music_set_volume(int level) {
  const int v = level < 0 ? 0 : (level > 10 ? 10 : level);
  SDL_SetAtomicInt(&seq.level, v * v + 1);
}

int synth_configure(int enable, const char* path) {
  if (!enable) {
    SDL_SetAtomicInt(&synth.enabled, 0);
    return 0;
  }
  if (!synth.instance) {
    if (!path || !open_synth_library()) return -1;
    route_synth_log();
    // Checked first: the library's loaders would report a file of another kind
    // (through their own lines) before giving up on it.
    if (!lib.fluid_is_soundfont(path)) {
      music_trace("ses bankasi degil: %s", path);
      return -1;
    }
    fluid_settings_t* settings = lib.new_fluid_settings();
    if (!settings) return -1;
    lib.fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
    lib.fluid_settings_setnum(settings, "synth.gain", std::pow(10.0, -4.0 / 20.0));
    lib.fluid_settings_setint(settings, "synth.polyphony", 96);
    // Dry output: only the listed synthesizer operations shape the sound.
    lib.fluid_settings_setint(settings, "synth.reverb.active", 0);
    lib.fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* instance = lib.new_fluid_synth(settings);
    if (!instance || lib.fluid_synth_sfload(instance, path, 1) == FLUID_FAILED) {
      if (instance) lib.delete_fluid_synth(instance);
      lib.delete_fluid_settings(settings);
      return -1;
    }
    use_linear_loudness(instance);
    SDL_Mutex* mutex = SDL_CreateMutex();
    if (!mutex) {
      lib.delete_fluid_synth(instance);
      lib.delete_fluid_settings(settings);
      return -1;
    }
    synth.settings = settings;
    synth.instance = instance;
    synth.mutex = mutex;
    select_drum_kit();
  }
  SDL_SetAtomicInt(&synth.enabled, 1);
  return 0;
}

void synth_shutdown() {
  music_stop();
  SDL_SetAtomicInt(&synth.enabled, 0);
  if (synth.instance) lib.delete_fluid_synth(synth.instance);
  if (synth.settings) lib.delete_fluid_settings(synth.settings);
  if (synth.mutex) SDL_DestroyMutex(synth.mutex);
  synth.instance = nullptr;
  synth.settings = nullptr;
  synth.mutex = nullptr;
}

void music_render_into(float* buffer, int frames) {
  if (!synth_active()) return;
  // The synthesizer writes its own samples; they are added to the mix from here.
  float chunk[2 * RENDER_CHUNK_FRAMES];
  SDL_LockMutex(synth.mutex);
  while (frames > 0) {
    const int n = frames < RENDER_CHUNK_FRAMES ? frames : RENDER_CHUNK_FRAMES;
    lib.fluid_synth_write_float(synth.instance, n, chunk, 0, 2, chunk, 1, 2);
    for (int i = 0; i < 2 * n; ++i) buffer[i] += chunk[i];
    buffer += 2 * n;
    frames -= n;
  }
  SDL_UnlockMutex(synth.mutex);
}

int music_play(const uint8_t* image, size_t size, int loop) {
  music_trace("play boy=%zu dongu=%d", size, loop);
  music_stop();
  if (song_events_build(image, size, &seq.time_division, &seq.events) != 0) return -1;
  seq.loop_song = loop;
  SDL_SetAtomicInt(&seq.paused, 0);
  SDL_SetAtomicInt(&seq.running, 1);
  if (seq.caller_driven) {
    seq.caller_now = seq.clock->now_ns();
    outputs_open();
    seq.caller_outputs = true;
    pass_begin(pass, seq.clock->now_ns());
    return 0;
  }
  seq.thread = SDL_CreateThread(music_thread, "muzik", nullptr);
  return seq.thread ? 0 : -1;
}

void music_stop() {
  music_trace("stop");
  if (seq.caller_outputs) {
    seq.caller_now = seq.clock->now_ns();
    if (keep_running()) music_all_notes_off();
    outputs_close();
    seq.caller_outputs = false;
  }
  SDL_SetAtomicInt(&seq.running, 0);
  if (seq.thread) {
    SDL_WaitThread(seq.thread, nullptr);
    seq.thread = nullptr;
  }
}

void music_output_joined() {
  if (!seq.caller_driven || !keep_running()) return;
  seq.caller_now = seq.clock->now_ns();
  for (size_t i = 0; i < pass.next && i < seq.events.size(); ++i) {
    const uint32_t event = seq.events[i].event;
    if ((event & 0x3F000000u) != 0) continue;  // tempo and other meta events
    const uint32_t kind = (event >> 4) & 0x0F;
    if (kind == 0x8 || kind == 0x9) continue;  // notes already over, or half over
    music_send(event & 0xFFFFFFu);
  }
}

void music_pause(int flag) {
  music_trace("pause %d", flag);
  const int paused = flag != 0 ? 1 : 0;
  if (seq.caller_driven && keep_running() && paused != SDL_GetAtomicInt(&seq.paused)) {
    const uint64_t now = seq.clock->now_ns();
    seq.caller_now = now;
    if (paused) {
      seq.paused_at = now;
      music_all_notes_off();
    } else {
      pass.paused_ns += now - seq.paused_at;
    }
  }
  SDL_SetAtomicInt(&seq.paused, paused);
}

void music_set_clock(const MusicClock* clock) { seq.clock = clock ? clock : &SDL_MUSIC_CLOCK; }

int music_running() { return SDL_GetAtomicInt(&seq.running); }

void music_drive_from_caller(int flag) {
  music_stop();
  seq.caller_driven = flag != 0;
  seq.clock = seq.caller_driven ? &PLATFORM_MUSIC_CLOCK : &SDL_MUSIC_CLOCK;
}

uint64_t music_next_event_ns() {
  if (!seq.caller_driven || !keep_running() || SDL_GetAtomicInt(&seq.paused)) return UINT64_MAX;
  return pass_next_time(pass);
}

void music_advance_to(uint64_t now_ns) {
  if (!seq.caller_driven || !keep_running() || SDL_GetAtomicInt(&seq.paused)) return;
  seq.caller_now = now_ns;
  if (pass_send_due(pass, now_ns) || pass_finish(pass, now_ns)) return;
  // The song is over: the outputs close as the music thread's would.
  outputs_close();
  seq.caller_outputs = false;
  SDL_SetAtomicInt(&seq.running, 0);
}
