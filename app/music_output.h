// The music output when the system MIDI path has nowhere to play: most desktops have no
// synthesizer behind it, where the game's own platform always had one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct MusicOutputSeams {
  int (*has_midi_port)();               // the system MIDI path's probe
  std::vector<std::string> soundfonts;  // SoundFonts to try, in order
};

// The probe of the system MIDI output, and the program's own SoundFont (when one was
// found) followed by the distribution's usual places and the XDG data folders'.
MusicOutputSeams default_music_output_seams(const char* program_soundfont);

// After the start-up chose the output (`synth` set: the SoundFont synthesizer): when
// the music would go to the system MIDI synthesizer but the probe finds no port, the
// first SoundFont of the seams that loads drives the SoundFont synthesizer instead.
// Writes one line to `messages` only when the output differs from the one asked for.
// A MIDI log (KRV_MIDI_LOG) takes every message anyway and changes nothing. Returns the
// new `synth`.
int music_output_fallback(int synth, const MusicOutputSeams& seams, FILE* messages);

// Where the SoundFont comes after the start (the web page fetches it after its first
// frame, so that frame does not wait for it): called once it is there. When the
// fallback above found nothing to play through, it is tried again, and a song already
// under way goes on through the SoundFont synthesizer from where it stands. Returns 1
// when the music now plays through it.
int music_output_soundfont_arrived(const MusicOutputSeams& seams, FILE* messages);
