#include "audio/synth_library.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>

#include <initializer_list>

void* synth_library_open() {
  for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"})
    if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return library;
  return nullptr;
}

// A handle's lookup also searches the libraries it depends on (GLib's log handler).
void* synth_library_symbol(void* library, const char* name) { return dlsym(library, name); }

void synth_library_close(void* library) { dlclose(library); }

const char* synth_library_error() {
  const char* error = dlerror();
  return error ? error : "";
}
#endif
