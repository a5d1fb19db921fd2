// The SoundFont synthesizer's library on Windows: libfluidsynth-3.dll beside the
// program, its own DLLs (GLib and the rest) found beside it too.
#include <windows.h>

#include <cstdio>
#include <string>

#include "audio/synth_library.h"

namespace {

char g_error[160] = "";

}  // namespace

void* synth_library_open() {
  wchar_t path[MAX_PATH + 32];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    std::snprintf(g_error, sizeof g_error, "the program's own path is unknown");
    return nullptr;
  }
  std::wstring file(path, length);
  file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"libfluidsynth-3.dll";
  // The folder of the library is searched for the libraries it needs.
  HMODULE library = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) std::snprintf(g_error, sizeof g_error, "libfluidsynth-3.dll: error %lu", GetLastError());
  return reinterpret_cast<void*>(library);
}

// GetProcAddress searches the one library only: GLib's functions are in its own.
void* synth_library_symbol(void* library, const char* name) {
  if (FARPROC found = GetProcAddress(static_cast<HMODULE>(library), name))
    return reinterpret_cast<void*>(found);
  if (HMODULE glib = GetModuleHandleW(L"libglib-2.0-0.dll"))
    return reinterpret_cast<void*>(GetProcAddress(glib, name));
  return nullptr;
}

void synth_library_close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

const char* synth_library_error() { return g_error; }
