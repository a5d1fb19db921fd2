// The settings record, kept in "ayarlar.ini" in the per-user folder.
#pragma once

#include <cstdint>

struct Settings {
  int32_t tam_ekran = 1;
  int32_t turkce = 1;
  int32_t yan = 1;
  int32_t esc = 1;
  int32_t crt = 0;
  int32_t ses = 10;
  int32_t muzik = 10;
  int32_t oturum = 1;    // sessions recorded into oturumlar/ (from the next run on)
  int32_t tv_sound = 0;  // never saved
  int32_t synth = 0;     // never saved
};

inline constexpr int32_t SETTINGS_ROW_COUNT = 8;
inline constexpr int32_t SETTINGS_VOLUME_MAX = 10;
inline constexpr int32_t SETTINGS_SIDE_STYLES = 3;

// Defaults, then the valid lines of "ayarlar.ini"; a missing file keeps the defaults.
void settings_load(Settings& settings);
// Writes "ayarlar.ini" whole (through a temporary file): 1, or 0 when it failed (errno says why).
int settings_save(const Settings& settings);
// The record to write back after a run: a field the player changed during the run
// (`shown`, the record as the start menu first showed it, differs from `chosen`, the
// record it ended with) takes the player's value; every other field keeps the file's,
// so one-off switches and values forced for one run never reach the file.
Settings settings_to_save(const Settings& file, const Settings& shown, const Settings& chosen);
// The file's text for the record, exactly as written.
int settings_format(const Settings& settings, char* out, int capacity);

// Changes the setting of menu row `row` (0..7) one step and applies it at once;
// direction < 0 steps backwards. The language row changes only with a translation.
void change_setting(Settings& settings, int row, int direction, int turkish_available);

// Reads "key=<number>" at the start of `line` as scanf's "key=%d" would (spaces and a
// sign before the digits); 1 with the value when the number fits 32 bits, else 0.
int match_int_key(const char* line, const char* key, int32_t* value);
