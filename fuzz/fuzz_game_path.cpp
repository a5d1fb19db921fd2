// "oyun_yolu.txt": the remembered game folder is the first line, cut at CR or LF,
// never longer than a path buffer holds; an empty first line is no folder.
#include <cstring>
#include <string>

#include "app/folders.h"
#include "app/program.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string user = fuzz::scratch_path("user", true);
  set_user_folder(user.c_str());
  fuzz::write_file(user + "/oyun_yolu.txt", data, size);

  char out[PATH_CAPACITY];
  std::memset(out, 'X', sizeof out);
  const bool found = remembered_game_folder(out, sizeof out);

  // The first line as fgets reads it into the program's buffer: up to 1,023 bytes,
  // ending after the first LF, then cut at the first CR, LF (or NUL).
  size_t line = 0;
  while (line < size && line < PATH_CAPACITY - 1 && data[line] != '\n') ++line;
  std::string expected(reinterpret_cast<const char*>(data), line);
  expected = expected.substr(0, std::strcspn(expected.c_str(), "\r\n"));
  FUZZ_CHECK(found == !expected.empty());
  if (found) {
    FUZZ_CHECK(std::memchr(out, '\0', sizeof out) != nullptr);
    FUZZ_CHECK(std::string(out) == expected);
  }
  return 0;
}
