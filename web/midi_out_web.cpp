// The page has no system MIDI output: the music goes to the page's SoundFont synthesizer.
#include "audio/midi_out.h"

int midi_out_probe() { return 0; }
MidiOut* midi_out_open() { return nullptr; }
void midi_out_short(MidiOut*, uint32_t) {}
void midi_out_reset(MidiOut*) {}
void midi_out_close(MidiOut*) {}
