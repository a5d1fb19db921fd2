// Sound-effects mixer on the audio device.
#pragma once

int audio_open();
void audio_close();
void set_effects_volume(int level);
void tv_filter_enable(int flag);
