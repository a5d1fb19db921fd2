// The program's entry: start order, command line and the search for the game folder.
#pragma once

#include <cstddef>

#include "app/folders.h"

struct StartOptions {
  int windowed = 0;   // "--pencere"
  int english = 0;    // "--ingilizce"
  int game_esc = 0;   // "--ozgun-esc"
  int immediate = 0;  // "--hemen"
  char folder[PATH_CAPACITY] = {};
  char record[PATH_CAPACITY] = {};  // "--oturum-kaydet DOSYA"
  char play[PATH_CAPACITY] = {};    // "--oturum-oynat DOSYA"
};

StartOptions parse_command_line(int argc, char** argv);

// The folder of the program as given by its first argument; false when it has none.
bool program_folder(const char* argv0, char* out, size_t capacity);
// First line of "oyun_yolu.txt" in the per-user folder, cut at CR or LF; false when
// missing or empty.
bool remembered_game_folder(char* out, size_t capacity);
// Stores `folder` as the one line of "oyun_yolu.txt" (replacing it whole); 1 when
// stored, else 0 with the reason on standard error.
int remember_game_folder(const char* folder);
// 0 with the game folder in `out`, or the exit code (1) when the run must end.
int find_game_folder(const StartOptions& options, int argc, char** argv, char* out);
// The first of the four translation-source candidates that holds "METINLER.TXT", or
// nullptr. The candidates are kept for the process.
const char* find_translation_candidate(const char* base_folder);
// The first SoundFont candidate that opens, or nullptr.
const char* find_soundfont(const char* base_folder);

int run_program(int argc, char** argv);
void shutdown_program();
