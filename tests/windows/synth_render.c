/* Renders one piano note through a FluidSynth library loaded at run time (LoadLibraryW
   on Windows, dlopen on Linux) and prints its RMS, so the Windows DLL can be compared
   with Debian's Linux library on the same SoundFont. Built for both from this one file.
   Usage: synth_render LIBRARY SOUNDFONT [OUT.f32]
   Prints "rms R frames N"; OUT.f32 gets the interleaved 32-bit float stereo samples.
   Exits 2 when the library or one of its functions is missing, 3 when the synthesizer
   or the SoundFont fails, 4 when the note is silent. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE Library;
static Library open_library(const char* path) {
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH)) return NULL;
  /* An absolute path's folder is searched for the DLLs it needs (GLib's) as well. */
  return LoadLibraryExW(wide, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
static void* find(Library lib, const char* name) { return (void*)GetProcAddress(lib, name); }
#else
#include <dlfcn.h>
typedef void* Library;
static Library open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find(Library lib, const char* name) { return dlsym(lib, name); }
#endif

enum { kRate = 44100, kHeld = kRate, kReleased = kRate / 2, kBlock = 512 };

typedef void* (*NewSettings)(void);
typedef int (*SetInt)(void*, const char*, int);
typedef int (*SetNum)(void*, const char*, double);
typedef void* (*NewSynth)(void*);
typedef int (*SfLoad)(void*, const char*, int);
typedef int (*ProgramChange)(void*, int, int);
typedef int (*NoteOn)(void*, int, int, int);
typedef int (*NoteOff)(void*, int, int);
typedef int (*WriteFloat)(void*, int, void*, int, int, void*, int, int);
typedef void (*DeleteSynth)(void*);
typedef void (*DeleteSettings)(void*);

#define LOOKUP(type, var, name)                             \
  type var = (type)find(lib, name);                         \
  if (!var) {                                               \
    fprintf(stderr, "synth_render: %s is missing\n", name); \
    return 2;                                               \
  }

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: synth_render LIBRARY SOUNDFONT [OUT.f32]\n");
    return 2;
  }
  Library lib = open_library(argv[1]);
  if (!lib) {
    fprintf(stderr, "synth_render: %s cannot be loaded\n", argv[1]);
    return 2;
  }
  /* Function pointers from a data pointer: how both loaders hand them out. */
  LOOKUP(NewSettings, new_settings, "new_fluid_settings")
  LOOKUP(SetInt, set_int, "fluid_settings_setint")
  LOOKUP(SetNum, set_num, "fluid_settings_setnum")
  LOOKUP(NewSynth, new_synth, "new_fluid_synth")
  LOOKUP(SfLoad, sfload, "fluid_synth_sfload")
  LOOKUP(ProgramChange, program_change, "fluid_synth_program_change")
  LOOKUP(NoteOn, note_on, "fluid_synth_noteon")
  LOOKUP(NoteOff, note_off, "fluid_synth_noteoff")
  LOOKUP(WriteFloat, write_float, "fluid_synth_write_float")
  LOOKUP(DeleteSynth, delete_synth, "delete_fluid_synth")
  LOOKUP(DeleteSettings, delete_settings, "delete_fluid_settings")

  void* settings = new_settings();
  if (!settings) return 3;
  set_num(settings, "synth.sample-rate", kRate);
  /* Effects off: what is compared is the voice itself, not two reverb tails. */
  set_int(settings, "synth.reverb.active", 0);
  set_int(settings, "synth.chorus.active", 0);
  void* synth = new_synth(settings);
  if (!synth) return 3;
  if (sfload(synth, argv[2], 1) < 0) {
    fprintf(stderr, "synth_render: the SoundFont %s did not load\n", argv[2]);
    return 3;
  }
  FILE* out = argc > 3 ? fopen(argv[3], "wb") : NULL;
  if (argc > 3 && !out) {
    fprintf(stderr, "synth_render: %s cannot be written\n", argv[3]);
    return 3;
  }
  program_change(synth, 0, 0);
  note_on(synth, 0, 60, 100);
  static float buf[2 * kBlock];
  double sum = 0;
  int frames = 0;
  while (frames < kHeld + kReleased) {
    if (frames == kHeld) note_off(synth, 0, 60);
    int n = frames < kHeld ? kHeld - frames : kHeld + kReleased - frames;
    if (n > kBlock) n = kBlock;
    if (write_float(synth, n, buf, 0, 2, buf, 1, 2) != 0) return 3;
    for (int i = 0; i < 2 * n; ++i) sum += (double)buf[i] * buf[i];
    if (out && fwrite(buf, sizeof(float), 2 * (size_t)n, out) != 2 * (size_t)n) return 3;
    frames += n;
  }
  if (out && fclose(out) != 0) return 3;
  delete_synth(synth);
  delete_settings(settings);
  double rms = sqrt(sum / (2.0 * frames));
  printf("rms %.6f frames %d\n", rms, frames);
  return rms > 1e-4 ? 0 : 4;
}
