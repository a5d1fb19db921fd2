// The launcher's --prepare over generated copies and folder shapes: the input is a
// shape byte and the copy (a zip, an installer or any bytes). Before the run the data
// folder's game, staging and side folders are each absent, a real folder with a few
// files, a symbolic link to a folder of the player's, or a plain file. Whatever the
// copy and the shape: the exit code is a launcher code, the player's linked folder is
// left exactly as it was, nothing is written outside the data folder, and a run that
// succeeds leaves a game folder a second, copy-less run calls built.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "prepare/copy_table.h"
#include "prepare/launcher.h"
#include "prepare/launcher_steps.h"

namespace fs = std::filesystem;

namespace {

int quick_rename(const char* from, const char* to) { return std::rename(from, to); }
void no_wait(int) {}
const PrepareHooks HOOKS{quick_rename, no_wait};

// Every entry under `folder` with its bytes (folders and links by their kind).
std::map<std::string, fuzz::Bytes> contents(const fs::path& folder) {
  std::map<std::string, fuzz::Bytes> out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path relative = fs::relative(it->path(), folder);
    if (it->is_symlink()) {
      out[relative.string()] = fuzz::Bytes{'L'};
    } else if (it->is_regular_file()) {
      out[relative.string()] = fuzz::read_file(it->path().string());
    } else {
      out[relative.string()] = fuzz::Bytes{'D'};
    }
  }
  return out;
}

int run(const std::vector<std::string>& args, FILE* out) {
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  set_launcher_output(out);
  const int code = run_launcher_command(static_cast<int>(argv.size()), argv.data());
  set_launcher_output(nullptr);
  release_copy_table();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t shape = fuzz::take_u8(data, size);
  static const fs::path root = fuzz::scratch_path("prepare", true);
  static FILE* sink = std::fopen("/dev/null", "w");
  const fs::path data_folder = root / "data";
  const fs::path outside = root / "outside";
  std::error_code ignored;
  fs::remove_all(data_folder, ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(data_folder);
  fs::create_directories(outside / "saves");
  const uint8_t mine[] = {'m', 'i', 'n', 'e'};
  fuzz::write_file((outside / "KORVAN.EXE").string(), mine, sizeof mine);
  fuzz::write_file((outside / "TALLY.DAT").string(), mine, sizeof mine);
  fuzz::write_file((outside / "keep.txt").string(), mine, sizeof mine);

  // Two bits per folder: absent, a folder with a stale file, a link, a plain file.
  const char* const names[] = {"game", "game.tmp", "game.old"};
  for (int i = 0; i < 3; ++i) {
    const fs::path at = data_folder / names[i];
    switch ((shape >> (2 * i)) & 3) {
      case 1:
        fs::create_directories(at);
        fuzz::write_file((at / "TUNE1.MDS").string(), mine, sizeof mine);
        break;
      case 2:
        fs::create_directory_symlink(outside, at);
        break;
      case 3:
        fuzz::write_file(at.string(), mine, sizeof mine);
        break;
      default:
        break;
    }
  }
  const std::map<std::string, fuzz::Bytes> before = contents(outside);
  const fs::path copy = root / ((shape & 0x40) ? "korvan19.exe" : "korvan.zip");
  fuzz::write_file(copy.string(), data, size);

  setenv("GAMEDECK_DATA", data_folder.c_str(), 1);
  forget_launcher_data_folder();
  set_prepare_hooks(&HOOKS);
  const int code = run({"korvan", "--prepare", "--game=" + copy.string()}, sink);
  FUZZ_CHECK(code == 0 || code == 3 || code == 4);
  FUZZ_CHECK(contents(outside) == before);
  // Only the data folder, the copy and the player's folder are under the root.
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const fs::path name = entry.path().filename();
    FUZZ_CHECK(name == "data" || name == "outside" || name == copy.filename());
  }
  if (code == 0) {
    FUZZ_CHECK(run({"korvan", "--prepare"}, sink) == 0);
    FUZZ_CHECK(!fs::is_symlink(data_folder / "game.tmp") && !fs::is_symlink(data_folder / "game.old"));
  }
  FUZZ_CHECK(contents(outside) == before);
  fs::remove(copy, ignored);
  set_prepare_hooks(nullptr);
  unsetenv("GAMEDECK_DATA");
  forget_launcher_data_folder();
  return 0;
}
