// A short song through the FluidSynth calls of audio/music.cpp, in its order and with
// its settings. Built natively against the library and for the web against
// fluid_bridge, it checks what must hold on either, prints what each stretch of the song
// measured ("stat NAME FRAMES PEAK RMS") and writes every rendered frame, so that
// compare.js can set the two builds side by side.
//
// Usage: synth_probe SOUNDFONT SCRATCH_DIR SAMPLES_FILE

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int DRUM_CHANNEL = 9;
constexpr int CHUNK = 256;  // music_render_into's
constexpr int RATE = 44100;

int passes = 0;
int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  ++(ok ? passes : failures);
}

struct Log {
  int errors = 0;
  int lines = 0;
};

void capture(int level, const char* message, void* data) {
  Log* log = static_cast<Log*>(data);
  ++log->lines;
  if (level <= FLUID_ERR) ++log->errors;
  std::printf("log %d %s\n", level, message ? message : "(null)");
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The rendered song and the stretches it is measured by.
struct Song {
  std::vector<float> samples;  // interleaved stereo
  size_t mark = 0;

  void stat(const char* name) {
    float peak = 0;
    double sum = 0;
    for (size_t i = mark; i < samples.size(); ++i) {
      peak = std::max(peak, std::fabs(samples[i]));
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    const size_t n = samples.size() - mark;
    std::printf("stat %s %zu %.9g %.9g\n", name, n / 2, peak, n ? std::sqrt(sum / n) : 0.0);
    last_peak = peak;
    mark = samples.size();
  }
  float last_peak = 0;
};

// As music_render_into, in its chunks and with its interleaved call. The chunk holds
// garbage first: the synthesizer must write every sample, not add to it.
void render(fluid_synth_t* s, int frames, Song& song) {
  float chunk[2 * CHUNK];
  while (frames > 0) {
    const int n = std::min(frames, CHUNK);
    std::fill(std::begin(chunk), std::end(chunk), 7.0f);
    if (fluid_synth_write_float(s, n, chunk, 0, 2, chunk, 1, 2) != FLUID_OK) check(false, "write_float");
    song.samples.insert(song.samples.end(), chunk, chunk + 2 * n);
    frames -= n;
  }
}

// One chunk into separate channel buffers, and one with the channels' places swapped in
// an interleaved buffer: the offsets and steps that music.cpp does not use.
void render_other_layouts(fluid_synth_t* s, Song& song) {
  constexpr float SENTINEL = -3.0f;
  std::vector<float> left(CHUNK + 1, SENTINEL), right(CHUNK + 1, SENTINEL);
  check(fluid_synth_write_float(s, CHUNK, left.data(), 0, 1, right.data(), 0, 1) == FLUID_OK,
        "write_float into separate channels");
  check(left[CHUNK] == SENTINEL && right[CHUNK] == SENTINEL, "write_float stays within len frames");
  for (int i = 0; i < CHUNK; ++i) {
    song.samples.push_back(left[i]);
    song.samples.push_back(right[i]);
  }
  std::vector<float> swapped(2 * CHUNK + 2, SENTINEL);
  check(fluid_synth_write_float(s, CHUNK, swapped.data(), 1, 2, swapped.data(), 0, 2) == FLUID_OK,
        "write_float with offsets");
  check(swapped[2 * CHUNK] == SENTINEL, "write_float with offsets stays within len frames");
  for (int i = 0; i < CHUNK; ++i) {
    song.samples.push_back(swapped[2 * i + 1]);
    song.samples.push_back(swapped[2 * i]);
  }
}

// music.cpp's use_linear_loudness.
void use_linear_loudness(fluid_synth_t* instance) {
  const int curve = FLUID_MOD_CONCAVE | FLUID_MOD_UNIPOLAR | FLUID_MOD_NEGATIVE;
  fluid_mod_t* mod = new_fluid_mod();
  check(mod != nullptr, "new_fluid_mod");
  if (!mod) return;
  fluid_mod_set_source2(mod, FLUID_MOD_NONE, 0);
  fluid_mod_set_dest(mod, GEN_ATTENUATION);
  fluid_mod_set_amount(mod, 480.0);
  fluid_mod_set_source1(mod, FLUID_MOD_VELOCITY, FLUID_MOD_GC | curve);
  check(fluid_synth_add_default_mod(instance, mod, FLUID_SYNTH_OVERWRITE) == FLUID_OK,
        "add_default_mod velocity");
  fluid_mod_set_source1(mod, 7, FLUID_MOD_CC | curve);
  check(fluid_synth_add_default_mod(instance, mod, FLUID_SYNTH_OVERWRITE) == FLUID_OK,
        "add_default_mod volume");
  delete_fluid_mod(mod);
}

void select_drum_kit(fluid_synth_t* s) {
  check(fluid_synth_set_channel_type(s, DRUM_CHANNEL, CHANNEL_TYPE_DRUM) == FLUID_OK, "set_channel_type");
  check(fluid_synth_bank_select(s, DRUM_CHANNEL, 128) == FLUID_OK, "bank_select");
  check(fluid_synth_program_change(s, DRUM_CHANNEL, 0) == FLUID_OK, "program_change drums");
}

fluid_settings_t* music_settings() {
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return nullptr;
  check(fluid_settings_setnum(settings, "synth.sample-rate", 44100.0) == FLUID_OK, "setnum sample-rate");
  check(fluid_settings_setnum(settings, "synth.gain", std::pow(10.0, -4.0 / 20.0)) == FLUID_OK,
        "setnum gain");
  check(fluid_settings_setint(settings, "synth.polyphony", 96) == FLUID_OK, "setint polyphony");
  check(fluid_settings_setint(settings, "synth.reverb.active", 0) == FLUID_OK, "setint reverb");
  check(fluid_settings_setint(settings, "synth.chorus.active", 0) == FLUID_OK, "setint chorus");
  check(fluid_settings_setint(settings, "synth.no-such-setting", 1) == FLUID_FAILED,
        "setint of no setting fails");
  return settings;
}

// Files that are no SoundFont, the refusals of the loader, and the log lines it sends.
void check_refusals(const std::string& soundfont, const std::string& dir, Log& log) {
  const std::string wave = dir + "/wave.sf2", riff_short = dir + "/short.sf2", text = dir + "/text.sf2";
  const std::string missing = dir + "/missing.sf2";
  check(write_file(wave,
                   "RIFF" + le32(36) + "WAVEfmt " + le32(16) + std::string(16, '\1') + "data" + le32(0)) &&
            write_file(riff_short, "RIFF") && write_file(text, "not a SoundFont at all\n"),
        "fixtures written");
  struct Case {
    const std::string& path;
    int expected;
  };
  const Case cases[] = {{soundfont, 1}, {wave, 0}, {riff_short, 0}, {text, 0}, {missing, 0}, {dir, 0}};
  for (const Case& c : cases)
    check((fluid_is_soundfont(c.path.c_str()) != 0) == (c.expected != 0),
          "is_soundfont " + c.path + " is " + std::to_string(c.expected));

  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = settings ? new_fluid_synth(settings) : nullptr;
  check(synth != nullptr, "a second synthesizer");
  if (!synth) return;
  // Not the WAVE file: the native library's DLS loader (libinstpatch) crashes on one,
  // which is why music.cpp asks fluid_is_soundfont first.
  const int errors = log.errors;
  check(fluid_synth_sfload(synth, text.c_str(), 1) == FLUID_FAILED, "sfload of a text file fails");
  check(log.errors > errors, "sfload of a text file logs an error through the set function");
  check(fluid_synth_sfload(synth, missing.c_str(), 1) == FLUID_FAILED, "sfload of a missing file fails");
  float right[64];
#ifdef __EMSCRIPTEN__
  // The native library writes through the null pointer.
  check(fluid_synth_write_float(synth, 64, nullptr, 0, 1, right, 0, 1) == FLUID_FAILED,
        "write_float without a left buffer fails");
#endif
  check(fluid_synth_write_float(synth, 0, right, 0, 1, right, 0, 1) == FLUID_OK, "write_float of no frames");
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOUNDFONT SCRATCH_DIR SAMPLES_FILE\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string soundfont = argv[1];
  Log log;
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, capture, &log);
  // As music.cpp has it, the SoundFont is checked before anything is made.
  check_refusals(soundfont, argv[2], log);

  fluid_settings_t* settings = music_settings();
  fluid_synth_t* synth = settings ? new_fluid_synth(settings) : nullptr;
  check(synth != nullptr, "new_fluid_synth");
  if (!synth) return 1;
  const int id = fluid_synth_sfload(synth, soundfont.c_str(), 1);
  check(id > 0, "sfload " + soundfont + " gives id " + std::to_string(id));
  use_linear_loudness(synth);
  select_drum_kit(synth);

  Song song;
  render(synth, 512, song);
  song.stat("before");
  check(song.last_peak == 0.0f, "silent before any note");

  fluid_synth_cc(synth, 0, 7, 100);
  fluid_synth_program_change(synth, 0, 48);  // strings: a held tone
  fluid_synth_noteon(synth, 0, 60, 100);
  fluid_synth_noteon(synth, 0, 67, 60);
  fluid_synth_noteon(synth, DRUM_CHANNEL, 36, 110);
  render(synth, RATE / 2, song);
  song.stat("notes");
  check(song.last_peak > 0.05f, "sounding after note-on");

  fluid_synth_pitch_bend(synth, 0, 8192 + 4096);
  fluid_synth_cc(synth, 0, 7, 40);
  render(synth, RATE / 8, song);
  render_other_layouts(synth, song);
  render(synth, RATE / 8, song);
  song.stat("bend");

  fluid_synth_noteoff(synth, 0, 60);
  fluid_synth_noteoff(synth, 0, 67);
  render(synth, RATE / 2, song);
  song.stat("release");

  // Left for the reset to undo: the bend, the volume and the guitar on channel 1.
  fluid_synth_cc(synth, 0, 7, 127);
  fluid_synth_program_change(synth, 0, 24);
  fluid_synth_noteon(synth, 0, 64, 90);
  fluid_synth_noteon(synth, DRUM_CHANNEL, 38, 100);
  // The kit on a channel of its own type, by its bank alone.
  check(fluid_synth_bank_select(synth, 2, 128) == FLUID_OK, "bank_select melodic channel");
  fluid_synth_program_change(synth, 2, 0);
  fluid_synth_noteon(synth, 2, 40, 100);
  render(synth, RATE / 10, song);
  song.stat("second");

  // music.cpp's outputs_close: the reset, all sounds off, the rest of the block dropped.
  check(fluid_synth_system_reset(synth) == FLUID_OK, "system_reset");
  check(fluid_synth_all_sounds_off(synth, -1) == FLUID_OK, "all_sounds_off");
  float block[2 * 64];
  fluid_synth_write_float(synth, 64, block, 0, 2, block, 1, 2);
  select_drum_kit(synth);
  render(synth, RATE / 4, song);
  song.stat("after-reset");
  check(song.last_peak < 1e-6f, "silent after the reset");

  // The piano, unbent, at the default volume; and the drum kit again.
  fluid_synth_noteon(synth, DRUM_CHANNEL, 42, 100);
  fluid_synth_noteon(synth, 0, 72, 100);
  render(synth, RATE / 4, song);
  song.stat("after-reset-notes");
  check(song.last_peak > 0.05f, "sounding again after the reset");

  delete_fluid_synth(synth);
  delete_fluid_settings(settings);

  FILE* out = std::fopen(argv[3], "wb");
  const bool written =
      out && std::fwrite(song.samples.data(), sizeof(float), song.samples.size(), out) == song.samples.size();
  check(out && std::fclose(out) == 0 && written, std::string("samples written to ") + argv[3]);
  std::printf("log lines %d, errors %d\n", log.lines, log.errors);
  std::printf("probe: %d passed, %d failed\n", passes, failures);
  return failures ? 1 : 0;
}
