// The system MIDI output: the platform's default synthesizer as four operations.
#pragma once

#include <cstdint>

struct MidiOut;

// 1 when the system offers an output midi_out_open would connect to, 0 otherwise;
// nothing stays open.
int midi_out_probe();
// The default output, or null when the system offers none.
MidiOut* midi_out_open();
// One short message: status in the low byte, then data 1, then data 2.
void midi_out_short(MidiOut* out, uint32_t message);
// Silences every channel and returns the controllers to their defaults.
void midi_out_reset(MidiOut* out);
void midi_out_close(MidiOut* out);
