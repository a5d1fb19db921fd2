// "devam.ini": a save is accepted only with a level, lives in range and a score, and
// the values read are the ones the file's last lines of each key hold.
#include <cstdio>
#include <string>

#include "app/folders.h"
#include "frontend/continue_save.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string user = fuzz::scratch_path("user", true);
  set_user_folder(user.c_str());
  fuzz::write_file(user + "/devam.ini", data, size);

  ContinueData out{-5, 77, -5};
  const int valid = continue_read(&out);
  FUZZ_CHECK(valid == 0 || valid == 1);
  if (valid == 0) {
    FUZZ_CHECK(out.level == -5 && out.score == 77 && out.lives == -5);
    return 0;
  }
  FUZZ_CHECK(out.level >= 0 && out.level < CONTINUE_LEVEL_LIMIT);
  FUZZ_CHECK(out.lives >= 1 && out.lives <= CONTINUE_LIVES_MAX);
  FUZZ_CHECK(continue_read(nullptr) == 1);

  // The same values in the form the game writes read back unchanged.
  char text[128];
  const int n = std::snprintf(text, sizeof text, "# Korvan recomp devam kaydi\nbolum=%d\nskor=%lu\ncan=%d\n",
                              out.level, static_cast<unsigned long>(out.score), out.lives);
  fuzz::write_file(user + "/devam.ini", reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n));
  ContinueData again{};
  FUZZ_CHECK(continue_read(&again) == 1);
  FUZZ_CHECK(again.level == out.level && again.score == out.score && again.lives == out.lives);
  return 0;
}
