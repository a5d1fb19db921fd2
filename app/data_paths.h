// Where an installed copy of the program keeps its read-only data, and where the
// system keeps its SoundFonts. The build tree's own places come first (program.cpp);
// these follow them.
#pragma once

#include <string>
#include <vector>

// The roots the program's data folder "korvan-re" may lie under, in order: the
// installed layout beside the program (base folder + the relative data path),
// $XDG_DATA_HOME (else ~/.local/share), then each $XDG_DATA_DIRS entry (else
// /usr/local/share and /usr/share). Each entry is "<root>/korvan-re".
std::vector<std::string> program_data_folders(const char* base_folder);
// The same from explicit values (null or "" for an unset variable).
std::vector<std::string> program_data_folders_from(const char* base_folder, const char* data_home,
                                                   const char* home, const char* data_dirs);
// The XDG data roots alone ($XDG_DATA_HOME, then $XDG_DATA_DIRS, with their defaults).
std::vector<std::string> xdg_data_roots(const char* data_home, const char* home, const char* data_dirs);

// The first data folder's "game" that holds a KORVAN.EXE of a supported size: the free
// stand-in copy installed with the program. Empty when there is none.
std::string installed_standin_folder(const std::vector<std::string>& data_folders);
// The first data folder's "tr" that holds METINLER.TXT. Empty when there is none.
std::string installed_translation_folder(const std::vector<std::string>& data_folders);
// The first data folder's "GeneralUser-GS.sf2" that opens. Empty when there is none.
std::string installed_soundfont(const std::vector<std::string>& data_folders);

// The distribution's usual SoundFonts: the General MIDI sets Debian and others ship
// under /usr/share, then, under each XDG data root, its "sounds/sf2", "sounds/sf3"
// and "soundfonts" folders (known names first, then any .sf2/.sf3 in name order).
std::vector<std::string> system_soundfont_places(const std::vector<std::string>& xdg_roots);
// The first of `places` that opens for reading; empty when none does.
std::string first_readable(const std::vector<std::string>& places);
