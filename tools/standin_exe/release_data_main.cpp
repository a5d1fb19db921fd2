// krv_release_data EXE_109 EXE_107 OUT_CPP: derives the release data (the two file
// digests, the 1.07 rebuild recipe and the rebuilt image's digest) from the two
// KORVAN.EXE releases and writes it as the C++ source that defines the symbols of
// app/release_data.h. The recipe is checked by rebuilding the 1.09 image before
// anything is written.
#include <cstdio>
#include <exception>
#include <string>

#include "file_io.h"
#include "release_recipe.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <1.09 KORVAN.EXE> <1.07 KORVAN.EXE> <out.cpp>\n",
                 argc > 0 ? argv[0] : "krv_release_data");
    return 2;
  }
  try {
    std::vector<uint8_t> exe_109 = standin::read_whole_file(argv[1]);
    std::vector<uint8_t> exe_107 = standin::read_whole_file(argv[2]);
    standin::ReleaseData data = standin::derive_release_data(exe_109, exe_107);
    std::string source = standin::render_release_data(data);
    standin::write_file_atomically(
        argv[3], std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    std::printf("krv_release_data: 1.07 recipe of %zu bytes: %zu copies, %zu literal runs (%zu bytes)\n",
                data.recipe_107.size(), data.stats.copies, data.stats.literal_runs, data.stats.literal_bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krv_release_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
