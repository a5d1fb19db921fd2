// krv_standin_exe STANDIN_DIR: writes the stand-in KORVAN.EXE of release 1.09 to
// STANDIN_DIR/game/KORVAN.EXE and that of release 1.07 to
// STANDIN_DIR/releases/1.07/KORVAN.EXE. The same bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "file_io.h"
#include "standin_image.h"

// Checks the data table, builds both executables in memory and only then writes them below the
// given directory. The table check has to come first, because the image builders place entries at
// their offsets without testing bounds. A wrong file size also ends the run before anything is
// written. Wrong usage returns 2, any other failure 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s STANDIN_DIR\n", argc > 0 ? argv[0] : "krv_standin_exe");
    return 2;
  }
  try {
    std::vector<std::string> problems = standin::table_problems();
    if (!problems.empty()) {
      for (const std::string& p : problems)
        std::fprintf(stderr, "krv_standin_exe: data table: %s\n", p.c_str());
      return 1;
    }
    const std::filesystem::path root = argv[1];
    std::vector<uint8_t> exe_109 = standin::build_exe_109();
    std::vector<uint8_t> exe_107 = standin::build_exe_107();
    if (exe_109.size() != standin::EXE_109_SIZE || exe_107.size() != standin::EXE_107_SIZE) {
      std::fprintf(stderr, "krv_standin_exe: built files have the wrong size\n");
      return 1;
    }
    // Each write is atomic by itself only: if the second fails, the first file stays.
    standin::write_file_atomically(root / "game" / "KORVAN.EXE", exe_109);
    standin::write_file_atomically(root / "releases" / "1.07" / "KORVAN.EXE", exe_107);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krv_standin_exe: %s\n", e.what());
    return 1;
  }
  return 0;
}
