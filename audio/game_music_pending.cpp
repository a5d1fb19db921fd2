// The music player is not built yet: no song is ever loaded.
#include "audio/game_music.h"

int32_t song_select(const char*, int32_t) { return 0; }
void song_pause() {}
void song_resume() {}
void song_free() {}
