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
  int32_t tv_sound = 0;  // never saved
  int32_t synth = 0;     // never saved
};

void settings_load(Settings& settings);
void settings_save(const Settings& settings);
