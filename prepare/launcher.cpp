#include "prepare/launcher.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/utf8_path.h"
#include "prepare/copy_identify.h"
#include "prepare/copy_table.h"
#include "prepare/launcher_steps.h"
#include "prepare/launcher_system.h"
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

// A symbolic link in place of one of the launcher's folders names a folder of the
// player's: it may be read through, but it is only ever removed itself, never emptied.
bool is_link(const std::string& path) { return launcher_is_link(path.c_str()); }

bool make_folder(const std::string& path) { return launcher_make_folder(path.c_str()) || is_directory(path); }

// With every missing parent, as a launcher may name a data folder that does not exist yet.
bool make_folders(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(utf8_path(path), ignored);
  return is_directory(path);
}

std::string in_folder(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// The executable is staged under this name and renamed last, so a folder that holds a
// supported KORVAN.EXE always holds the whole set beside it.
constexpr std::string_view STAGED_EXECUTABLE = "KORVAN.EXE.part";

bool holds_supported_executable(const std::string& folder) {
  // Size first, from the folder entry: nothing else is opened or read whole.
  std::string path = in_folder(folder, "KORVAN.EXE");
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_size != SUPPORTED_SIZE_109 && info.st_size != SUPPORTED_SIZE_107)) {
    return false;
  }
  std::optional<std::vector<uint8_t>> executable = load_whole_file(path.c_str());
  return executable && identify_executable(executable->data(), executable->size());
}

bool reached(PrepareStep step) { return !g_hooks->step || g_hooks->step(step); }

bool rename_folder_patiently(const std::string& from, const std::string& to) {
  for (int attempt = 0; attempt < PREPARE_RENAME_ATTEMPTS; ++attempt) {
    if (g_hooks->rename_folder(from.c_str(), to.c_str()) == 0) return true;
    g_hooks->wait_ms(PREPARE_RENAME_WAIT_MS);
  }
  return false;
}

// Removes the game's files from `folder`, the executable first so that a removal cut
// short never leaves it beside an incomplete set. false when the hook stopped it.
bool remove_game_files(const std::string& folder) {
  for (std::string_view name : MANIFEST_NAMES) {
    if (std::remove(in_folder(folder, name).c_str()) == 0 && !reached(PREPARE_OLD_FILE_REMOVED)) return false;
  }
  std::remove(in_folder(folder, STAGED_EXECUTABLE).c_str());
  return true;
}

// Moves what is not a game file from `from` into `to`: the player's own files in a
// game folder outlive its replacement, as they do when the old files are deleted in place.
void carry_over_other_files(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::directory_iterator it(utf8_path(from), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = utf8_string(it->path().filename());
    if (manifest_index(name) >= 0) continue;
    std::string target = in_folder(to, name);
    if (launcher_entry_exists(target.c_str())) continue;  // never over something already there
    std::rename(in_folder(from, name).c_str(), target.c_str());
  }
}

// Deletes a folder that has been replaced; what cannot be deleted stays.
bool discard_replaced_folder(const std::string& folder, const std::string& game) {
  if (is_link(folder)) return ::unlink(folder.c_str()) == 0 || errno == ENOENT;
  if (!is_directory(folder)) return true;
  carry_over_other_files(folder, game);
  if (!remove_game_files(folder)) return false;
  ::rmdir(folder.c_str());
  return true;
}

// An earlier run cut short leaves at most these states: the game folder whole; or
// without its executable while the staging folder (new copy) or the side folder (old
// copy) is whole. The whole one, newest first, becomes the game folder again.
void recover_in(const std::string& data) {
  std::string game = data + "/game";
  std::string staging = data + "/game.tmp";
  std::string side = data + "/game.old";
  if (!holds_supported_executable(game)) {
    for (const std::string& whole : {staging, side}) {
      // A link was not made here, so it is no copy of ours to recover.
      if (is_link(whole) || !holds_supported_executable(whole)) continue;
      if (is_link(game)) {
        if (::unlink(game.c_str()) != 0) return;
      } else if (is_directory(game)) {
        if (!remove_game_files(game)) return;
        carry_over_other_files(game, whole);
        ::rmdir(game.c_str());
      }
      if (!rename_folder_patiently(whole, game)) return;
      break;
    }
  }
  if (holds_supported_executable(game)) discard_replaced_folder(side, game);
}

bool sync_folder(const std::string& folder) { return launcher_sync_folder(folder.c_str()); }

// A file written but not yet known to be on the disk.
struct PendingFile {
  std::string path;
  FILE* file;
};

// Writes `size` bytes to `path` and hands the system all of them; the file stays open
// for finish_files. A failed file is removed so it cannot be taken for a whole one.
std::optional<PendingFile> write_file_unsynced(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::nullopt;
  if ((size == 0 || std::fwrite(data, 1, size, file) == size) && std::fflush(file) == 0) {
    return PendingFile{path, file};
  }
  std::fclose(file);
  std::remove(path.c_str());
  return std::nullopt;
}

// Waits until the file is on the disk (a renamed file must not come back empty after a
// power cut) and closes it; a failed one is removed.
bool finish_file(const PendingFile& pending) {
  bool ok = launcher_flush_file(pending.file);
  ok = (std::fclose(pending.file) == 0) && ok;
  if (!ok) std::remove(pending.path.c_str());
  return ok;
}

// Puts every pending file on the disk together and closes each, even after a failure;
// true when all are on the disk. On a failure none of them is kept.
bool finish_files(std::vector<PendingFile>& pending) {
  std::vector<FILE*> files;
  for (const PendingFile& p : pending) files.push_back(p.file);
  const auto flush = g_hooks->flush_files ? g_hooks->flush_files : launcher_flush_files;
  bool ok = flush(files.data(), files.size());
  for (const PendingFile& p : pending) ok = (std::fclose(p.file) == 0) && ok;
  if (!ok) {
    for (const PendingFile& p : pending) std::remove(p.path.c_str());
  }
  pending.clear();
  return ok;
}

bool write_whole_file(const std::string& path, const uint8_t* data, size_t size) {
  std::optional<PendingFile> pending = write_file_unsynced(path, data, size);
  return pending && finish_file(*pending);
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

// The fallback when the staging folder cannot be renamed: copy it file by file, the
// executable last, and keep it whole until every copy is in place. 0, 1 when a copy
// failed (reported), -1 when the hook stopped it.
int copy_staging_into(const std::string& staging, const std::string& game) {
  make_folder(game);
  for (size_t n = 0; n < MANIFEST_NAMES.size(); ++n) {
    std::string_view name = MANIFEST_NAMES[(n + 1) % MANIFEST_NAMES.size()];  // KORVAN.EXE last
    std::string from = in_folder(staging, name);
    if (!file_exists(from)) continue;
    errno = 0;
    if (!copy_into_place(from, in_folder(game, name))) {
      std::string reason = std::strerror(errno);
      std::remove(in_folder(game, "KORVAN.EXE").c_str());
      std::fprintf(output(), "Could not write to %s (%s)\n", game.c_str(), reason.c_str());
      std::fflush(output());
      return 1;
    }
    if (!reached(PREPARE_FALLBACK_COPIED)) return -1;
  }
  if (!sync_folder(game) || !remove_game_files(staging)) return -1;
  ::rmdir(staging.c_str());
  return 0;
}

int identify_command(const char* game_path) {
  char message[MESSAGE_CAPACITY];
  int result = identify_copy(game_path, message, sizeof message);
  print_line(result == 0 ? "identified game %s\n" : "wrong-input game %s\n", message);
  release_copy_table();
  return result == 0 ? EXIT_OK : EXIT_WRONG_INPUT;
}

// A run the step hook stopped ends here as if the process had been killed.
int stopped() {
  release_copy_table();
  return EXIT_WRITE_FAILED;
}

int prepare_command(const char* game_path) {
  std::string data = launcher_data_folder() ? launcher_data_folder() : "";
  if (data.empty()) {
    data = base_folder() + "recompdata";
    make_folder(data);
  }
  std::string game = data + "/game";
  std::string staging = data + "/game.tmp";
  std::string side = data + "/game.old";
  recover_in(data);

  if (!game_path) {
    if (holds_supported_executable(game)) {
      // What an interrupted run staged is of no use beside a whole game folder.
      if (is_link(staging)) {
        ::unlink(staging.c_str());
      } else if (is_directory(staging)) {
        for (std::string_view name : MANIFEST_NAMES) std::remove(in_folder(staging, name).c_str());
        std::remove(in_folder(staging, STAGED_EXECUTABLE).c_str());
        ::rmdir(staging.c_str());
      }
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
  if (is_link(staging)) ::unlink(staging.c_str());
  bool staged = make_folders(data) && !is_link(staging) && make_folder(staging);
  if (staged && !remove_game_files(staging)) return stopped();
  // Every file is written first and all of them waited for before the folder is
  // declared whole: the disk works on them together instead of one after another.
  std::vector<PendingFile> pending;
  for (int k = 1; k <= MANIFEST_COUNT && staged; ++k) {
    const CopyFile& file = copy_table()[k - 1];
    if (!file.present) continue;
    std::string_view name = k == 1 ? STAGED_EXECUTABLE : std::string_view(file.name);
    std::optional<PendingFile> written =
        write_file_unsynced(in_folder(staging, name), file.data.data(), file.data.size());
    if (!written) {
      staged = false;
      break;
    }
    pending.push_back(*written);
    print_progress(0.5 + k * 0.45 / MANIFEST_COUNT, file.name);
    if (!reached(PREPARE_FILE_STAGED)) {
      finish_files(pending);
      return stopped();
    }
  }
  staged = finish_files(pending) && staged;
  release_copy_table();
  if (staged) {
    staged = std::rename(in_folder(staging, STAGED_EXECUTABLE).c_str(),
                         in_folder(staging, "KORVAN.EXE").c_str()) == 0 &&
             sync_folder(staging);
  }
  if (!staged) {
    print_line("Could not write to %s\n", staging.c_str());
    return EXIT_WRITE_FAILED;
  }
  if (!reached(PREPARE_STAGING_COMPLETE)) return stopped();

  // The old folder goes to a side name and is deleted only once the new one is in
  // place, so a run cut short anywhere leaves one whole folder to recover.
  bool aside = false;
  if (is_directory(game)) {
    if (!discard_replaced_folder(side, game)) return stopped();
    aside = !is_directory(side) && rename_folder_patiently(game, side);
    if (aside && !reached(PREPARE_OLD_FOLDER_ASIDE)) return stopped();
    if (!aside && is_link(game)) {
      ::unlink(game.c_str());
    } else if (!aside) {
      if (!remove_game_files(game)) return stopped();
      ::rmdir(game.c_str());
    }
  }
  if (rename_folder_patiently(staging, game)) {
    sync_folder(data);
    if (!reached(PREPARE_NEW_FOLDER_IN_PLACE)) return stopped();
  } else if (int copied = copy_staging_into(staging, game); copied != 0) {
    return copied < 0 ? stopped() : EXIT_WRITE_FAILED;
  }
  if (aside && !discard_replaced_folder(side, game)) return stopped();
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

void recover_game_folder() {
  if (const char* data = launcher_data_folder()) recover_in(data);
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
