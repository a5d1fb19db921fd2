// The game's sound effects are not built yet: every routine does nothing, so the
// game runs silent.
#include "audio/game_sound.h"

void sound_reset() {}
void sound_open() {}
void sound_release() {}
void sound_shutdown() {}
void sound_free_all() {}
void sound_load(int32_t, const char*) {}
void sound_play(int32_t, int32_t, int32_t, int32_t) {}
void sound_play_looped(int32_t, int32_t, int32_t, int32_t) {}
void sound_stop(int32_t) {}
