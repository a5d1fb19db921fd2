// The mixer and the music player are not built yet: the game runs silent.
#include "audio/mixer.h"
#include "audio/music.h"

int audio_open() { return -1; }
void audio_close() {}
void set_effects_volume(int) {}
void tv_filter_enable(int) {}
void music_set_volume(int) {}
int synth_configure(int, const char*) { return -1; }
void music_stop() {}
