// The FluidSynth calls that audio/music.cpp makes, for the web build: each one is
// carried out by FluidSynth's own wasm module (loaded by synth_loader.js), which has a
// heap of its own. fluid_bridge.js copies names, files and samples across; the handles
// it returns are addresses in that module's heap, never dereferenced here.

#include <emscripten.h>
#include <fluidsynth.h>

#include <cstdint>
#include <vector>

extern "C" {
// fluid_bridge.js
int fluid_bridge_new_settings();
void fluid_bridge_delete_settings(int settings);
int fluid_bridge_settings_setnum(int settings, const char* name, double value);
int fluid_bridge_settings_setint(int settings, const char* name, int value);
int fluid_bridge_new_synth(int settings);
void fluid_bridge_delete_synth(int synth);
int fluid_bridge_is_soundfont(const char* path);
int fluid_bridge_sfload(int synth, const char* path, int reset_presets);
void fluid_bridge_route_log(int level, int routed);
int fluid_bridge_new_mod();
void fluid_bridge_delete_mod(int mod);
void fluid_bridge_mod_set_source1(int mod, int src, int flags);
void fluid_bridge_mod_set_source2(int mod, int src, int flags);
void fluid_bridge_mod_set_dest(int mod, int dst);
void fluid_bridge_mod_set_amount(int mod, double amount);
int fluid_bridge_add_default_mod(int synth, int mod, int mode);
int fluid_bridge_channel_call(int what, int synth, int chan, int a, int b);
int fluid_bridge_write_float(int synth, int len, float* left, float* right);
}

namespace {

// The values fluid_bridge.js and its channel calls agree on.
enum ChannelCall {
  CALL_SET_CHANNEL_TYPE,
  CALL_BANK_SELECT,
  CALL_PROGRAM_CHANGE,
  CALL_NOTEON,
  CALL_NOTEOFF,
  CALL_CC,
  CALL_PITCH_BEND,
  CALL_SYSTEM_RESET,
  CALL_ALL_SOUNDS_OFF,
};

template <typename T>
int handle(const T* p) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(p));
}

template <typename T>
T* from_handle(int h) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<uint32_t>(h)));
}

struct LogRoute {
  fluid_log_function_t fun = nullptr;
  void* data = nullptr;
};
LogRoute log_routes[LAST_LOG_LEVEL];

// The module renders one channel after the other into its own heap; they come across
// into this buffer and are then spread with the caller's offsets and steps.
std::vector<float> planar;

}  // namespace

// fluid_bridge.js hands each of the module's log lines to the function set for its level.
extern "C" EMSCRIPTEN_KEEPALIVE void fluid_bridge_log(int level, const char* message) {
  if (level < 0 || level >= LAST_LOG_LEVEL) return;
  const LogRoute& route = log_routes[level];
  if (route.fun) route.fun(level, message, route.data);
}

fluid_log_function_t fluid_set_log_function(int level, fluid_log_function_t fun, void* data) {
  if (level < 0 || level >= LAST_LOG_LEVEL) return nullptr;
  const fluid_log_function_t previous = log_routes[level].fun;
  log_routes[level] = LogRoute{fun, data};
  // No function means no lines of that level, as in the library. The module is a debug
  // build: its hundreds of debug lines per SoundFont are kept back, as a release build
  // of the library has none.
  fluid_bridge_route_log(level, fun != nullptr && level != FLUID_DBG);
  return previous;
}

fluid_settings_t* new_fluid_settings(void) {
  return from_handle<fluid_settings_t>(fluid_bridge_new_settings());
}

void delete_fluid_settings(fluid_settings_t* settings) { fluid_bridge_delete_settings(handle(settings)); }

int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double val) {
  return fluid_bridge_settings_setnum(handle(settings), name, val);
}

int fluid_settings_setint(fluid_settings_t* settings, const char* name, int val) {
  return fluid_bridge_settings_setint(handle(settings), name, val);
}

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings) {
  return from_handle<fluid_synth_t>(fluid_bridge_new_synth(handle(settings)));
}

void delete_fluid_synth(fluid_synth_t* synth) { fluid_bridge_delete_synth(handle(synth)); }

int fluid_is_soundfont(const char* filename) { return fluid_bridge_is_soundfont(filename); }

int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset_presets) {
  return fluid_bridge_sfload(handle(synth), filename, reset_presets);
}

fluid_mod_t* new_fluid_mod(void) { return from_handle<fluid_mod_t>(fluid_bridge_new_mod()); }

void delete_fluid_mod(fluid_mod_t* mod) { fluid_bridge_delete_mod(handle(mod)); }

void fluid_mod_set_source1(fluid_mod_t* mod, int src, int flags) {
  fluid_bridge_mod_set_source1(handle(mod), src, flags);
}

void fluid_mod_set_source2(fluid_mod_t* mod, int src, int flags) {
  fluid_bridge_mod_set_source2(handle(mod), src, flags);
}

void fluid_mod_set_dest(fluid_mod_t* mod, int dst) { fluid_bridge_mod_set_dest(handle(mod), dst); }

void fluid_mod_set_amount(fluid_mod_t* mod, double amount) {
  fluid_bridge_mod_set_amount(handle(mod), amount);
}

int fluid_synth_add_default_mod(fluid_synth_t* synth, const fluid_mod_t* mod, int mode) {
  return fluid_bridge_add_default_mod(handle(synth), handle(mod), mode);
}

int fluid_synth_set_channel_type(fluid_synth_t* synth, int chan, int type) {
  return fluid_bridge_channel_call(CALL_SET_CHANNEL_TYPE, handle(synth), chan, type, 0);
}

int fluid_synth_bank_select(fluid_synth_t* synth, int chan, int bank) {
  return fluid_bridge_channel_call(CALL_BANK_SELECT, handle(synth), chan, bank, 0);
}

int fluid_synth_program_change(fluid_synth_t* synth, int chan, int program) {
  return fluid_bridge_channel_call(CALL_PROGRAM_CHANGE, handle(synth), chan, program, 0);
}

int fluid_synth_noteon(fluid_synth_t* synth, int chan, int key, int vel) {
  return fluid_bridge_channel_call(CALL_NOTEON, handle(synth), chan, key, vel);
}

int fluid_synth_noteoff(fluid_synth_t* synth, int chan, int key) {
  return fluid_bridge_channel_call(CALL_NOTEOFF, handle(synth), chan, key, 0);
}

int fluid_synth_cc(fluid_synth_t* synth, int chan, int ctrl, int val) {
  return fluid_bridge_channel_call(CALL_CC, handle(synth), chan, ctrl, val);
}

int fluid_synth_pitch_bend(fluid_synth_t* synth, int chan, int val) {
  return fluid_bridge_channel_call(CALL_PITCH_BEND, handle(synth), chan, val, 0);
}

int fluid_synth_system_reset(fluid_synth_t* synth) {
  return fluid_bridge_channel_call(CALL_SYSTEM_RESET, handle(synth), 0, 0, 0);
}

int fluid_synth_all_sounds_off(fluid_synth_t* synth, int chan) {
  return fluid_bridge_channel_call(CALL_ALL_SOUNDS_OFF, handle(synth), chan, 0, 0);
}

int fluid_synth_write_float(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout,
                            int roff, int rincr) {
  // Refused rather than written through, as the library would.
  if (!lout || !rout) return FLUID_FAILED;
  const size_t frames = len > 0 ? static_cast<size_t>(len) : 0;
  if (planar.size() < 2 * frames) planar.resize(2 * frames);
  float* left = planar.data();
  float* right = planar.data() + frames;
  const int result = fluid_bridge_write_float(handle(synth), len, left, right);
  if (result != FLUID_OK) return result;
  float* lbuf = static_cast<float*>(lout);
  float* rbuf = static_cast<float*>(rout);
  for (size_t i = 0; i < frames; ++i) {
    lbuf[loff + static_cast<ptrdiff_t>(i) * lincr] = left[i];
    rbuf[roff + static_cast<ptrdiff_t>(i) * rincr] = right[i];
  }
  return FLUID_OK;
}
