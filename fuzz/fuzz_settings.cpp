// "ayarlar.ini": whatever the file holds, the loaded settings are in range, and
// saving then loading them again gives the same record and the same text.
#include <cstring>
#include <string>

#include "app/folders.h"
#include "frontend/settings.h"
#include "fuzz/support.h"

namespace {

bool flag(int32_t v) { return v == 0 || v == 1; }

// Leaves out tv_sound and synth, which the harness checks separately to be 0 after a load.
bool same(const Settings& a, const Settings& b) {
  return a.tam_ekran == b.tam_ekran && a.turkce == b.turkce && a.yan == b.yan && a.esc == b.esc &&
         a.crt == b.crt && a.ses == b.ses && a.muzik == b.muzik;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder is made once per process, but the file in it is written anew from each input.
  static const std::string user = fuzz::scratch_path("user", true);
  set_user_folder(user.c_str());
  const std::string path = user + "/ayarlar.ini";
  fuzz::write_file(path, data, size);

  Settings loaded;
  // An impossible volume beforehand: if settings_load left ses untouched, the range check below
  // would fail on -99.
  loaded.ses = -99;
  settings_load(loaded);
  FUZZ_CHECK(flag(loaded.tam_ekran) && flag(loaded.turkce) && flag(loaded.esc) && flag(loaded.crt));
  FUZZ_CHECK(loaded.yan >= 0 && loaded.yan < SETTINGS_SIDE_STYLES);
  FUZZ_CHECK(loaded.ses >= 0 && loaded.ses <= SETTINGS_VOLUME_MAX);
  FUZZ_CHECK(loaded.muzik >= 0 && loaded.muzik <= SETTINGS_VOLUME_MAX);
  FUZZ_CHECK(loaded.tv_sound == 0 && loaded.synth == 0);

  settings_save(loaded);
  char text[512];
  const int n = settings_format(loaded, text, sizeof text);
  // Keeps n within the 512-byte buffer, which also bounds the memcmp below.
  FUZZ_CHECK(n > 0 && n < static_cast<int>(sizeof text));
  const fuzz::Bytes written = fuzz::read_file(path);
  // The sizes are compared first, so memcmp never reads beyond either text.
  FUZZ_CHECK(written.size() == static_cast<size_t>(n) &&
             std::memcmp(written.data(), text, written.size()) == 0);
  Settings again;
  settings_load(again);
  FUZZ_CHECK(same(loaded, again));
  return 0;
}
