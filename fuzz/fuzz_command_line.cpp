// The command line and the environment values the program reads before anything else:
// the switches and the game folder, --help / --version, the program's own folder, the
// launcher's data folder (GAMEDECK_DATA), the window size (KRV_PENCERE) and the XDG
// data folders. The input is NUL-separated items: a count byte's worth of arguments,
// then GAMEDECK_DATA, KRV_PENCERE, XDG_DATA_HOME, HOME, XDG_DATA_DIRS and the base
// folder (a missing item is an unset variable). Every result is bounded and well formed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_paths.h"
#include "app/help.h"
#include "app/program.h"
#include "fuzz/support.h"
#include "platform/video.h"
#include "prepare/launcher_steps.h"

namespace {

bool bounded(const char* text, size_t capacity) { return std::memchr(text, '\0', capacity) != nullptr; }

bool well_formed_folder(const std::string& folder) {
  return !folder.empty() && (folder == "/" || folder.back() != '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* sink = std::fopen("/dev/null", "w");
  const int argc = fuzz::take_u8(data, size) % 8;
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      items.push_back(item);
      item.clear();
    } else {
      item.push_back(static_cast<char>(data[i]));
    }
  }
  items.push_back(item);
  std::vector<std::string> args(items.begin(), items.begin() + std::min<size_t>(items.size(), argc));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto value = [&](size_t k) -> const char* {
    const size_t at = static_cast<size_t>(argc) + k;
    return at < items.size() ? items[at].c_str() : nullptr;
  };

  const int n = static_cast<int>(args.size());
  const StartOptions options = parse_command_line(n, argv.data());
  FUZZ_CHECK(bounded(options.folder, sizeof options.folder));
  for (int flag : {options.windowed, options.english, options.game_esc, options.immediate})
    FUZZ_CHECK(flag == 0 || flag == 1);

  bool asks_help = false;
  for (int i = 1; i < n; ++i)
    asks_help = asks_help || args[i] == "--help" || args[i] == "-h" || args[i] == "--version";
  const int help = help_or_version(n, argv.data(), sink);
  FUZZ_CHECK(help == (asks_help ? 0 : -1));

  char folder[PATH_CAPACITY];
  if (n > 0 && program_folder(argv[0], folder, sizeof folder)) {
    FUZZ_CHECK(bounded(folder, sizeof folder));
    FUZZ_CHECK(std::strlen(folder) >= 1);
  }

  const std::string data_folder = compute_launcher_data_folder(value(0), "/nowhere/at/all/");
  FUZZ_CHECK(data_folder.size() <= 1023);
  FUZZ_CHECK(data_folder.empty() || (data_folder.back() != '/' && data_folder.back() != '\\'));

  int32_t width = 1280, height = 960;
  const int window = parse_window_size(value(1), &width, &height);
  FUZZ_CHECK(window == 0 || window == -1);
  if (window == -1) FUZZ_CHECK(width == 1280 && height == 960);
  FUZZ_CHECK(width == 1280 || (width >= 1 && width <= WINDOW_SIDE_LIMIT));
  FUZZ_CHECK(height == 960 || (height >= 1 && height <= WINDOW_SIDE_LIMIT));

  for (const std::string& root : xdg_data_roots(value(2), value(3), value(4)))
    FUZZ_CHECK(well_formed_folder(root));
  for (const std::string& place : program_data_folders_from(value(5), value(2), value(3), value(4)))
    FUZZ_CHECK(!place.empty());
  return 0;
}
