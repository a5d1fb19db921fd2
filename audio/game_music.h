// The game's songs: one current song, loaded from an MDS file and sequenced on a
// thread of its own.
#pragma once

#include <cstdint>

#include "app/game_memory.h"
#include "audio/mds.h"

// The current song's holder: its one field points to the loaded instance.
struct SongHolder {
  SongInstance* instance;
};
// Slot 23633: the word at offset 94,532 (0x17144).
inline constexpr SlotField<SongHolder> current_song_slot{23633};

// 1 if the song was loaded (and, with play_now, started looped); 0 otherwise.
int32_t song_select(const char* name, int32_t play_now);
// 0 ok; 5 failed to start; 6 not a valid instance; 7 already playing and not paused.
// flags bit 0 = loop. A paused song resumes; a stopped one starts from the beginning.
int32_t song_play(SongInstance* instance, uint32_t flags);
// Pauses / resumes the current song (focus lost / gained, main-loop start).
void song_pause();
void song_resume();
// Stops and releases the current song.
void song_free();
// Stops a playing instance and releases it with its image. 0, or 6 if not valid.
int32_t song_close(SongInstance* instance);
