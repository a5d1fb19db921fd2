// The game's songs: one current song, loaded from an MDS file and sequenced on a
// thread of its own.
#pragma once

#include <cstdint>

// 1 if the song was loaded (and, with play_now, started looped); 0 otherwise.
int32_t song_select(const char* name, int32_t play_now);
// Pauses / resumes the current song (focus lost / gained, main-loop start).
void song_pause();
void song_resume();
// Stops and releases the current song.
void song_free();
