#include "prepare/launcher.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/executable.h"
#include "prepare/copy_identify.h"
#include "prepare/copy_table.h"
#include "prepare/launcher_steps.h"
#include "prepare/manifest.h"

namespace {

constexpr size_t DATA_FOLDER_LIMIT = 1023;
constexpr size_t MESSAGE_CAPACITY = 256;
constexpr int EXIT_OK = 0;
constexpr int EXIT_WRONG_INPUT = 3;
constexpr int EXIT_WRITE_FAILED = 4;

const char* const MSG_CHOOSE = "Choose your Korvan folder, its .zip, or korvan19.exe.";

int real_rename(const char* from, const char* to) { return std::rename(from, to); }
void real_wait(int milliseconds) { SDL_Delay(static_cast<Uint32>(milliseconds)); }
const PrepareHooks REAL_HOOKS{real_rename, real_wait};
const PrepareHooks* g_hooks = &REAL_HOOKS;

FILE* g_output = nullptr;  // standard output unless set

std::string g_data_folder;
bool g_data_folder_known = false;

FILE* output() { return g_output ? g_output : stdout; }

void print_line(const char* format, const char* text) {
  std::fprintf(output(), format, text);
  std::fflush(output());
}

void print_progress(double fraction, const char* text) {
  std::fprintf(output(), "progress %.2f %s\n", fraction, text);
  std::fflush(output());
}

std::string base_folder() {
  const char* base = SDL_GetBasePath();
  return base ? base : "";
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || is_directory(path); }

std::string in_folder(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// Writes `size` bytes to `path`; a failed file is removed so it cannot be taken for a whole one.
bool write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

// Copies under a temporary name and renames, so the game folder never holds a
// half-copied file. errno tells why on failure.
bool copy_into_place(const std::string& from, const std::string& to) {
  std::optional<std::vector<uint8_t>> bytes = load_whole_file(from.c_str());
  if (!bytes) {
    if (errno == 0) errno = EIO;
    return false;
  }
  std::string temporary = to + ".part";
  if (!write_whole_file(temporary, bytes->data(), bytes->size())) return false;
  if (std::rename(temporary.c_str(), to.c_str()) != 0) {
    int saved = errno;
    std::remove(temporary.c_str());
    errno = saved;
    return false;
  }
  return true;
}

int identify_command(const char* game_path) {
  char message[MESSAGE_CAPACITY];
  int result = identify_copy(game_path, message, sizeof message);
  print_line(result == 0 ? "identified game %s\n" : "wrong-input game %s\n", message);
  release_copy_table();
  return result == 0 ? EXIT_OK : EXIT_WRONG_INPUT;
}

int prepare_command(const char* game_path) {
  std::string data = launcher_data_folder() ? launcher_data_folder() : "";
  if (data.empty()) {
    data = base_folder() + "recompdata";
    make_folder(data);
  }
  std::string game = data + "/game";
  std::string staging = data + "/game.tmp";

  if (!game_path) {
    std::optional<std::vector<uint8_t>> executable = load_whole_file(in_folder(game, "KORVAN.EXE").c_str());
    if (executable && identify_executable(executable->data(), executable->size())) {
      print_progress(1.0, "Already built");
      return EXIT_OK;
    }
    print_line("wrong-input game %s\n", MSG_CHOOSE);
    return EXIT_WRONG_INPUT;
  }

  print_progress(0.05, "Reading your copy");
  char message[MESSAGE_CAPACITY];
  if (identify_copy(game_path, message, sizeof message) != 0) {
    print_line("wrong-input game %s\n", message);
    release_copy_table();
    return EXIT_WRONG_INPUT;
  }
  print_progress(0.5, message);

  // A staging folder left by an interrupted run may hold files this copy lacks
  // (the optional ones) or half-written ones; none of them may reach the game folder.
  bool staged = make_folder(staging);
  if (staged) {
    for (std::string_view name : MANIFEST_NAMES) std::remove(in_folder(staging, name).c_str());
  }
  for (int k = 1; k <= MANIFEST_COUNT && staged; ++k) {
    const CopyFile& file = copy_table()[k - 1];
    if (!file.present) continue;
    if (!write_whole_file(in_folder(staging, file.name), file.data.data(), file.data.size())) {
      staged = false;
      break;
    }
    print_progress(0.5 + k * 0.45 / MANIFEST_COUNT, file.name);
  }
  release_copy_table();
  if (!staged) {
    print_line("Could not write to %s\n", staging.c_str());
    return EXIT_WRITE_FAILED;
  }

  for (std::string_view name : MANIFEST_NAMES) std::remove(in_folder(game, name).c_str());
  ::rmdir(game.c_str());

  bool moved = false;
  for (int attempt = 0; attempt < PREPARE_RENAME_ATTEMPTS && !moved; ++attempt) {
    moved = g_hooks->rename_folder(staging.c_str(), game.c_str()) == 0;
    if (!moved) g_hooks->wait_ms(PREPARE_RENAME_WAIT_MS);
  }
  if (!moved) {
    make_folder(game);
    for (std::string_view name : MANIFEST_NAMES) {
      std::string from = in_folder(staging, name);
      if (!file_exists(from)) continue;
      errno = 0;
      if (!copy_into_place(from, in_folder(game, name))) {
        std::string reason = std::strerror(errno);
        std::fprintf(output(), "Could not write to %s (%s)\n", game.c_str(), reason.c_str());
        std::fflush(output());
        return EXIT_WRITE_FAILED;
      }
      std::remove(from.c_str());
    }
    ::rmdir(staging.c_str());
  }
  print_progress(1.0, "Ready");
  return EXIT_OK;
}

}  // namespace

void set_prepare_hooks(const PrepareHooks* hooks) { g_hooks = hooks ? hooks : &REAL_HOOKS; }
void set_launcher_output(FILE* output) { g_output = output; }

std::string compute_launcher_data_folder(const char* environment_value, const char* base_folder) {
  std::string folder;
  if (environment_value && *environment_value) {
    folder = environment_value;
    if (folder.size() > DATA_FOLDER_LIMIT) folder.resize(DATA_FOLDER_LIMIT);
  } else {
    std::string candidate = std::string(base_folder ? base_folder : "") + "recompdata";
    if (is_directory(candidate)) folder = candidate;
    if (folder.size() > DATA_FOLDER_LIMIT) folder.resize(DATA_FOLDER_LIMIT);
  }
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

void forget_launcher_data_folder() {
  g_data_folder.clear();
  g_data_folder_known = false;
}

const char* launcher_data_folder() {
  if (!g_data_folder_known) {
    g_data_folder = compute_launcher_data_folder(std::getenv("GAMEDECK_DATA"), base_folder().c_str());
    g_data_folder_known = true;
  }
  return g_data_folder.empty() ? nullptr : g_data_folder.c_str();
}

int run_launcher_command(int argc, char** argv) {
  bool identify = false;
  bool prepare = false;
  const char* game_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--identify") == 0) {
      identify = true;
    } else if (std::strcmp(arg, "--prepare") == 0) {
      prepare = true;
    } else if (!game_path && std::strncmp(arg, "--game=", 7) == 0) {
      game_path = arg + 7;
    }
  }
  if (identify) return identify_command(game_path);
  if (prepare) return prepare_command(game_path);
  return -1;
}
