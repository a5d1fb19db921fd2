/*
 * Reads, merges, writes and changes the player's settings, stored as key=number lines in a user
 * file. Loading starts from the defaults and lets each recognised line replace one field; saving
 * formats the whole record and replaces the file in one go. change_setting alters the record and
 * applies display and sound changes at once, but writes no file, so the caller has to save.
 */
#include "frontend/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/folders.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "platform/crt.h"
#include "platform/video.h"

namespace {

constexpr const char* SETTINGS_FILE = "ayarlar.ini";
constexpr int LINE_PIECE = 128;  // 127 characters and the NUL

int32_t clamp_volume(int32_t v) { return v < 0 ? 0 : v > SETTINGS_VOLUME_MAX ? SETTINGS_VOLUME_MAX : v; }

// Unknown lines, such as the leading # line, are skipped. An out-of-range style or volume leaves
// the field as it was, while the switches take any nonzero number as on.
void take_line(Settings& s, const char* line) {
  int32_t v = 0;
  if (match_int_key(line, "tam_ekran=", &v)) {
    s.tam_ekran = v != 0;
  } else if (match_int_key(line, "turkce=", &v)) {
    s.turkce = v != 0;
  } else if (match_int_key(line, "yan=", &v)) {
    if (v >= 0 && v < SETTINGS_SIDE_STYLES) s.yan = v;
  } else if (match_int_key(line, "esc=", &v)) {
    s.esc = v != 0;
  } else if (match_int_key(line, "crt=", &v)) {
    s.crt = v != 0;
  } else if (match_int_key(line, "ses=", &v)) {
    if (v >= 0 && v <= SETTINGS_VOLUME_MAX) s.ses = v;
  } else if (match_int_key(line, "muzik=", &v)) {
    if (v >= 0 && v <= SETTINGS_VOLUME_MAX) s.muzik = v;
  } else if (match_int_key(line, "oturum=", &v)) {
    s.oturum = v != 0;
  }
}

}  // namespace

// The key must start the line and include its equals sign. Text after the number is ignored, so
// "ses=7x" gives 7; on a 0 return the value is untouched.
int match_int_key(const char* line, const char* key, int32_t* value) {
  const size_t n = std::strlen(key);
  if (std::strncmp(line, key, n) != 0) return 0;
  const char* p = line + n;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return 0;
  // strtoll rather than sscanf: an out-of-range number is then refused, not undefined.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return 0;
  *value = static_cast<int32_t>(v);
  return 1;
}

void settings_load(Settings& settings) {
  settings = Settings{};
  FILE* f = open_user_file(SETTINGS_FILE, "rb");
  if (!f) return;
  char line[LINE_PIECE];
  while (std::fgets(line, sizeof line, f)) take_line(settings, line);
  std::fclose(f);
}

// Only fields the player changed in the menu replace the file's. With turkce 1 in the file but
// forced to 0 when shown, an untouched 0 keeps the 1. A new setting must join this list or its
// changes are lost.
Settings settings_to_save(const Settings& file, const Settings& shown, const Settings& chosen) {
  Settings out = file;
  for (int32_t Settings::*field : {&Settings::tam_ekran, &Settings::turkce, &Settings::yan, &Settings::esc,
                                   &Settings::crt, &Settings::ses, &Settings::muzik, &Settings::oturum})
    if (chosen.*field != shown.*field) out.*field = chosen.*field;
  return out;
}

int settings_format(const Settings& s, char* out, int capacity) {
  return std::snprintf(
      out, static_cast<size_t>(capacity),
      "# Korvan recomp "
      "ayarlari\ntam_ekran=%d\nturkce=%d\nyan=%d\nesc=%d\ncrt=%d\nses=%d\nmuzik=%d\noturum=%d\n",
      s.tam_ekran, s.turkce, s.yan, s.esc, s.crt, s.ses, s.muzik, s.oturum);
}

int settings_save(const Settings& settings) {
  char text[512];
  const int n = settings_format(settings, text, sizeof text);
  // snprintf returns the length it needed, so a text that was cut is refused instead of stored.
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return 0;
  // A crash or full disk mid-write must not leave a half file that loads as defaults.
  return replace_user_file(SETTINGS_FILE, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n)) ==
                 REPLACE_OK
             ? 1
             : 0;
}

void change_setting(Settings& s, int row, int direction, int turkish_available) {
  const int32_t d = direction < 0 ? -1 : 1;
  switch (row) {
    case 0:
      s.tam_ekran = !s.tam_ekran;
      set_fullscreen(s.tam_ekran);
      break;
    case 1:
      if (turkish_available) s.turkce = !s.turkce;
      break;
    case 2: {
      // A style outside 0..2 (never from the file) restarts the cycle instead of
      // wandering further out of range.
      const int32_t current = s.yan >= 0 && s.yan < SETTINGS_SIDE_STYLES ? s.yan : 0;
      // With three styles, adding 2 is one step back: from 0 it gives 2.
      s.yan = (current + (d > 0 ? 1 : 2)) % SETTINGS_SIDE_STYLES;
      set_side_style(s.yan);
      break;
    }
    case 3:
      s.crt = !s.crt;
      set_crt_filter(s.crt);
      tv_filter_enable(s.crt);
      break;
    case 4:
      s.esc = !s.esc;
      break;
    case 5:
      s.ses = clamp_volume(s.ses + d);
      set_effects_volume(s.ses);
      break;
    case 6:
      s.muzik = clamp_volume(s.muzik + d);
      music_set_volume(s.muzik);
      break;
    case 7:
      s.oturum = !s.oturum;
      break;
    default:
      break;
  }
}
