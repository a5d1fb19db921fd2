// The game's sound-effect routines: 50 numbered sounds loaded from WAV files and
// played as voices of the mixer.
#pragma once

#include <cstdint>

// Releases the sound records, then opens the device for the game (main-loop start).
void sound_reset();
// Opens the device for the game and reloads every sound by name (focus gained).
void sound_open();
// Stops and releases all voices and closes the device, keeping the table (focus lost).
void sound_release();
// Releases everything and closes the device (window destroyed).
void sound_shutdown();
// Releases every voice and frees every entry.
void sound_free_all();
// Loads WAV file `name` into sound n (0 ... 49).
void sound_load(int32_t n, const char* name);
// Apply the non-zero settings, then play once / looped.
void sound_play(int32_t n, int32_t frequency, int32_t pan, int32_t volume);
void sound_play_looped(int32_t n, int32_t frequency, int32_t pan, int32_t volume);
// Stops sound n and rewinds it.
void sound_stop(int32_t n);
