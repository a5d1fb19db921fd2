/*
 * Decides what plays the music when the system MIDI path may have no synthesizer behind it. The
 * default seams carry a port probe and an ordered list of SoundFonts. The fallback walks that
 * list, and a walk that finds nothing leaves a flag, without which the late-arrival call does
 * nothing.
 */
#include "app/music_output.h"

#include <cstdlib>
#include <cstring>

#include "app/data_paths.h"
#include "app/folders.h"
#include "audio/midi_out.h"
#include "audio/music.h"

MusicOutputSeams default_music_output_seams(const char* program_soundfont) {
  MusicOutputSeams seams{midi_out_probe, {}};
  // The program's own SoundFont goes in front, so it wins over the system's whenever it loads.
  // Null and "" both add nothing.
  if (program_soundfont && *program_soundfont) seams.soundfonts.push_back(program_soundfont);
  const std::vector<std::string> system = system_soundfont_places(
      xdg_data_roots(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), std::getenv("XDG_DATA_DIRS")));
  seams.soundfonts.insert(seams.soundfonts.end(), system.begin(), system.end());
  return seams;
}

namespace {

// A SoundFont 2 (or its compressed form 3) is a RIFF file of the form "sfbk".
bool looks_like_soundfont(const std::string& path) {
  FILE* file = open_regular_file(path.c_str(), "rb");
  if (!file) return false;
  char header[12] = {};
  const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  // Bytes 4 to 7 hold the RIFF chunk size and are not compared. A file shorter than 12 bytes fails
  // on `whole`.
  return whole && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "sfbk", 4) == 0;
}

// The fallback found no output: a SoundFont that comes later is still taken.
bool g_awaiting_soundfont = false;

}  // namespace

int music_output_fallback(int synth, const MusicOutputSeams& seams, FILE* messages) {
  // Cleared first, so the returns before the end leave no retry pending.
  g_awaiting_soundfont = false;
  if (synth || std::getenv("KRV_MIDI_LOG")) return synth;
  if (seams.has_midi_port && seams.has_midi_port()) return synth;
  for (const std::string& path : seams.soundfonts) {
    if (!looks_like_soundfont(path)) continue;
    if (synth_configure(1, path.c_str()) != 0) continue;
    std::fprintf(
        messages,
        "Korvan: sistemin MIDI sentezleyicisi yok, müzik SoundFont sentezleyicisiyle çalıyor (%s). / "
        "No system MIDI synthesizer: the music plays through the SoundFont synthesizer (%s).\n",
        path.c_str(), path.c_str());
    return 1;
  }
  std::fprintf(messages,
               "Korvan: sistemin MIDI sentezleyicisi ve SoundFont yok, müzik çalmayacak. / "
               "No system MIDI synthesizer and no SoundFont: there will be no music "
               "(a General MIDI SoundFont such as Debian's timgm6mb-soundfont brings it).\n");
  g_awaiting_soundfont = true;
  return 0;
}

int music_output_soundfont_arrived(const MusicOutputSeams& seams, FILE* messages) {
  if (!g_awaiting_soundfont) return 0;
  if (!music_output_fallback(0, seams, messages)) return 0;
  // Comes after the fallback has configured the synthesizer; a retry that still returns 0 must not
  // reach it.
  music_output_joined();
  return 1;
}
