// Music player and its synthesizer outputs.
#pragma once

void music_set_volume(int level);
// 0 when the SoundFont synthesizer is ready, -1 on failure.
int synth_configure(int enable, const char* path);
void music_stop();
