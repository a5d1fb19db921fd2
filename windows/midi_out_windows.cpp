// The system MIDI output on Windows: the multimedia library's MIDI mapper, the device
// the system's own synthesizer (or the one the user chose) sits behind.
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include <new>

#include "audio/midi_out.h"

struct MidiOut {
  HMIDIOUT handle;
};

int midi_out_probe() {
  HMIDIOUT handle = nullptr;
  if (midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
  midiOutClose(handle);
  return 1;
}

MidiOut* midi_out_open() {
  HMIDIOUT handle = nullptr;
  if (midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return nullptr;
  MidiOut* out = new (std::nothrow) MidiOut{handle};
  if (!out) midiOutClose(handle);
  return out;
}

void midi_out_short(MidiOut* out, uint32_t message) {
  // System messages have no place in a song's short events.
  if ((message & 0xF0) < 0x80 || (message & 0xF0) == 0xF0) return;
  midiOutShortMsg(out->handle, message & 0x7F7FFF);
}

void midi_out_reset(MidiOut* out) {
  // Turns every note off on every channel; the controllers go back as on Linux.
  midiOutReset(out->handle);
  for (uint32_t channel = 0; channel < 16; ++channel)
    midiOutShortMsg(out->handle, 0xB0 | channel | (121u << 8));
}

void midi_out_close(MidiOut* out) {
  midiOutClose(out->handle);
  delete out;
}
