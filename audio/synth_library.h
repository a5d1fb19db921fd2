// Opening the SoundFont synthesizer's shared library when the music first needs it, so
// the launcher commands and a system without it never load it (synth_library.cpp;
// windows/synth_library_windows.cpp on Windows).
#pragma once

// The library, or null (synth_library_error() says why).
void* synth_library_open();
// A function of the library or of the libraries it brought in; null when absent.
void* synth_library_symbol(void* library, const char* name);
void synth_library_close(void* library);
const char* synth_library_error();
