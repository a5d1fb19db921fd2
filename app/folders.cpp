/*
 * Resolves file names without regard to ASCII case in a translation, a game and a per-user folder,
 * and opens, loads or replaces files there. Game reads prefer the translation folder, user reads
 * fall back to the game's files, and writes never go to the translation folder. A replacement runs
 * from replace_begin through replace_write to a commit or an abandon, and file.error keeps its
 * first error. The folders, the armed fault and the durable hook are process-wide and unlocked.
 * The last part waits on SDL dialogs.
 */
#include "app/folders.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/replace_system.h"

namespace {

// Both folders start empty; an empty translation folder means there is none.
char g_game_folder[PATH_CAPACITY];
char g_translation_folder[PATH_CAPACITY];
char* g_user_folder = nullptr;  // owned, ends in "/"
int (*g_durable_hook)(const char* path) = nullptr;

// Null is stored as "", which clears the setting. `out` must hold PATH_CAPACITY bytes.
void copy_path(char* out, const char* in) { std::snprintf(out, PATH_CAPACITY, "%s", in ? in : ""); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void join_path(char* out, size_t capacity, const char* folder, const char* separator, const char* name) {
  if (capacity == 0) return;
  size_t used = 0;
  // One byte is kept for the terminator and the rest is cut silently: with capacity 5, "ab", "/"
  // and "cdef" give "ab/c". None of the parts may be null.
  for (const char* part : {folder, separator, name}) {
    for (; *part && used + 1 < capacity; ++part) out[used++] = *part;
  }
  out[used] = '\0';
}

namespace {

// Only the first letter counts, so "r+" takes the reading route as well.
bool is_reading_mode(const char* mode) { return mode && mode[0] == 'r'; }

bool path_exists(const char* path) { return SDL_GetPathInfo(path, nullptr); }

struct LookupState {
  const char* wanted;
  char match[512];
  bool found;
};

SDL_EnumerationResult SDLCALL match_entry(void* userdata, const char*, const char* entry) {
  auto* state = static_cast<LookupState*>(userdata);
  // SDL_ENUM_SUCCESS ends the enumeration at the first match. If two names differ only in case,
  // the directory's own order decides.
  if (!ascii_iequal(entry, state->wanted)) return SDL_ENUM_CONTINUE;
  std::snprintf(state->match, sizeof state->match, "%s", entry);
  state->found = true;
  return SDL_ENUM_SUCCESS;
}

constexpr uint64_t MIB = 1024 * 1024;

// What the game can use, with a wide margin; the stand-in copy's largest file of each
// kind in brackets.
struct SizeLimit {
  const char* extension;
  uint64_t bytes;
};
constexpr SizeLimit GAME_FILE_LIMITS[] = {
    // A 640 x 480 picture: 300 KiB of pixels, twice that at worst run-length coded,
    // and the palette (60 KB).
    {".pcx", 2 * MIB},
    // 254 frames, each at most a whole 640 x 480 screen of pixels (272 KB).
    {".sbk", 80 * MIB},
    // Sound effects of seconds; 32 MiB holds three minutes of 44.1 kHz 16-bit stereo (44 KB).
    {".wav", 32 * MIB},
    // Songs of minutes: 4 MiB is half a million events (50 KB).
    {".mds", 4 * MIB},
    // Board sets and the score table (a few KB).
    {".bds", 1 * MIB},
    {".dat", 1 * MIB},
    // The text tables and notes (3 KB).
    {".txt", 4 * MIB},
};
constexpr uint64_t OTHER_FILE_LIMIT = 16 * MIB;

bool ends_with_extension(const char* name, const char* extension) {
  const size_t length = std::strlen(name);
  const size_t tail = std::strlen(extension);
  // The length test keeps the pointer from starting before a name shorter than the extension.
  return length >= tail && ascii_iequal(name + length - tail, extension);
}

// open_regular_file, refusing for reading a file larger than its kind allows.
FILE* open_bounded(const char* path, const char* mode) {
  FILE* file = open_regular_file(path, mode);
  if (!file || !is_reading_mode(mode)) return file;
  struct stat info;
  // Measured on the open handle rather than the path, so the size belongs to the very file that
  // will be read.
  if (fstat(fileno(file), &info) != 0 || static_cast<uint64_t>(info.st_size) > game_file_limit(path)) {
    std::fclose(file);
    // Set after fclose, which may itself change errno.
    errno = EFBIG;
    return nullptr;
  }
  return file;
}

FILE* open_found(const char* folder, const char* name, const char* mode) {
  char path[PATH_CAPACITY];
  if (!find_in_folder(folder, name, path, sizeof path)) return nullptr;
  return open_bounded(path, mode);
}

}  // namespace

// Judged by the extension alone, in any case: "A.PCX" may have 2 * 1048576 = 2097152 bytes. Null
// and unlisted extensions get OTHER_FILE_LIMIT.
uint64_t game_file_limit(const char* name) {
  if (!name) return OTHER_FILE_LIMIT;
  for (const SizeLimit& limit : GAME_FILE_LIMITS)
    if (ends_with_extension(name, limit.extension)) return limit.bytes;
  return OTHER_FILE_LIMIT;
}

bool ascii_iequal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  }
  // True only if both strings ended together; "ab" against "abc" stops at the terminator and
  // differs.
  return *a == *b;
}

// -1 stands for any failure. Sizes beyond the type are capped: 3000000000 bytes are reported as
// 2147483647.
int32_t file_size(const char* path) {
  FILE* file = open_regular_file(path, "rb");
  if (!file) return -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  if (size < 0) return -1;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void set_game_folder(const char* path) { copy_path(g_game_folder, path); }
const char* game_folder() { return g_game_folder; }
void set_translation_folder(const char* path) { copy_path(g_translation_folder, path); }
const char* translation_folder() { return g_translation_folder; }

// Resolved on first use and then kept: the environment variable wins over SDL's preference folder.
// The pointer is good until set_user_folder or release_user_folder runs. Null means SDL gave no
// folder, and the next call tries again.
const char* user_folder() {
  if (g_user_folder) return g_user_folder;
  if (const char* forced = std::getenv("KRV_KAYIT_DIZIN")) {
    size_t length = std::strlen(forced);
    // Two extra bytes, for the slash and the terminator; the second memcpy writes both.
    g_user_folder = static_cast<char*>(std::malloc(length + 2));
    if (!g_user_folder) std::exit(1);
    std::memcpy(g_user_folder, forced, length);
    std::memcpy(g_user_folder + length, "/", 2);
    return g_user_folder;
  }
  if (char* pref = SDL_GetPrefPath("Korvan-Recomp", "Korvan")) {
    // Copied because SDL's string must go to SDL_free, while release_user_folder uses std::free.
    g_user_folder = strdup(pref);
    SDL_free(pref);
    if (!g_user_folder) std::exit(1);
  }
  return g_user_folder;
}

void set_user_folder(const char* path) {
  // Null or "" leaves the current folder in force.
  if (!path || !*path) return;
  SDL_CreateDirectory(path);
  size_t length = std::strlen(path);
  char* folder = static_cast<char*>(std::malloc(length + 2));
  if (!folder) std::exit(1);
  std::memcpy(folder, path, length);
  std::memcpy(folder + length, "/", 2);
  // The old string is released only after the copy is made, so `path` may be the pointer
  // user_folder returned.
  release_user_folder();
  g_user_folder = folder;
}

void release_user_folder() {
  std::free(g_user_folder);
  // Back to null, so the next user_folder call resolves the folder afresh.
  g_user_folder = nullptr;
}

// Returns 1 with the path as spelled on disk. An exact match wins over one that differs in case.
// The search lists a single level, so a name containing a folder part is found only when spelled
// exactly.
int find_in_folder(const char* folder, const char* name, char* out_path, size_t capacity) {
  // An empty name would find the folder itself.
  if (!folder || !name || !*name || !out_path || capacity == 0) return 0;
  join_path(out_path, capacity, folder, "/", name);
  if (path_exists(out_path)) return 1;
  LookupState state{name, {}, false};
  SDL_EnumerateDirectory(folder, match_entry, &state);
  if (!state.found) return 0;
  join_path(out_path, capacity, folder, "/", state.match);
  return 1;
}

FILE* open_in_folder(const char* folder, const char* name, const char* mode) {
  // An empty folder would turn the joined path into "/name", at the root of the file system.
  if (!folder || !*folder) return nullptr;
  return open_found(folder, name, mode);
}

FILE* open_translation_file(const char* name, const char* mode) {
  return open_in_folder(g_translation_folder, name, mode);
}

namespace {

// Where writing `name` goes in the game folder: the file in any case, else the name as given.
void game_write_path(const char* name, char* path) {
  // Reusing the existing spelling avoids a second file: writing "score.dat" replaces a "SCORE.DAT"
  // already there.
  if (!find_in_folder(g_game_folder, name, path, PATH_CAPACITY))
    join_path(path, PATH_CAPACITY, g_game_folder, "/", name);
}

// Where writing `name` goes for the per-user files; false when there is no per-user folder.
bool user_write_path(const char* name, char* path) {
  const char* folder = user_folder();
  if (!folder) return false;
  // No separator is needed, as user_folder ends in a slash.
  if (!find_in_folder(folder, name, path, PATH_CAPACITY)) join_path(path, PATH_CAPACITY, folder, "", name);
  return true;
}

}  // namespace

namespace {

int g_fault_step = REPLACE_STEP_NONE;
int g_fault_error = 0;

// `error` is touched only when the armed step matches. The fault stays armed until
// set_replace_fault changes it.
bool faulted_(int step, int& error) {
  if (g_fault_step != step) return false;
  error = g_fault_error;
  return true;
}

void fail_(ReplacingFile& file, int error) {
  // The first error wins, as later ones are often its consequences. Zero becomes EIO, so a failed
  // file never looks faultless.
  if (file.error == 0) file.error = error != 0 ? error : EIO;
}

}  // namespace

bool replace_faulted(int step, int& error) { return faulted_(step, error); }

void replace_fail(ReplacingFile& file, int error) { fail_(file, error); }

// Without a hook the step counts as successful.
int run_durable_hook(const char* path) { return g_durable_hook ? g_durable_hook(path) : 0; }

void set_replace_fault(int step, int error) {
  g_fault_step = step;
  g_fault_error = error;
}

void set_durable_hook(int (*hook)(const char* path)) { g_durable_hook = hook; }

int replace_begin(ReplacingFile& file, const char* path) {
  // Forgets whatever the object held, so an earlier replacement must be committed or abandoned
  // first.
  file = ReplacingFile{};
  if (!path || !*path) {
    file.error = ENOENT;
    return REPLACE_CANNOT_CREATE;
  }
  const int length = std::snprintf(file.target, sizeof file.target, "%s", path);
  // snprintf's length leaves out the terminator, so a length equal to the buffer size already
  // means a cut path, which would name another file. The second test reserves room for the
  // temporary name.
  if (length < 0 || static_cast<size_t>(length) >= sizeof file.target ||
      static_cast<size_t>(length) + REPLACE_TEMP_NAME_EXTRA >= sizeof file.temp) {
    file.error = ENAMETOOLONG;
    return REPLACE_CANNOT_CREATE;
  }
  int error = 0;
  if (replace_faulted(REPLACE_STEP_CREATE, error)) {
    file.error = error;
    return REPLACE_CANNOT_CREATE;
  }
  if (const int create_error = replace_create_temp(file); create_error != 0) {
    file.error = create_error;
    file.temp[0] = '\0';  // nothing of ours to remove
    return REPLACE_CANNOT_CREATE;
  }
  return REPLACE_OK;
}

bool replace_write(ReplacingFile& file, const void* data, size_t size) {
  // After one failure all further writes are refused, so a gap cannot appear in the middle of the
  // file.
  if (file.fd < 0 || file.error != 0) return false;
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    size_t chunk = size;
    int error = 0;
    // One byte per pass, which makes the loop below handle short writes.
    if (replace_faulted(REPLACE_STEP_SHORT_WRITES, error)) chunk = 1;
    if (replace_faulted(REPLACE_STEP_WRITE, error)) {
      // Part of the bytes reach the disk, then it is full.
      if (file.partly_written || size < 2) {
        replace_fail(file, error);
        return false;
      }
      chunk = size / 2;
      file.partly_written = true;
    }
    const ssize_t wrote = ::write(file.fd, at, chunk);
    // Interrupted before anything was written: the same chunk is tried again.
    if (wrote < 0 && errno == EINTR) continue;
    // A zero result sets no errno, so ENOSPC stands in; going on could loop forever.
    if (wrote <= 0) {
      replace_fail(file, wrote < 0 ? errno : ENOSPC);
      return false;
    }
    at += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

// Commits a group of files, with one result for each; a failure does not stop the others. Data is
// flushed for the whole group first, then each file is committed with its folder flush put off to
// the loop below.
void replace_commit_all(ReplacingFile* files, size_t count, int* results) {
  replace_flush_all(files, count);
  for (size_t i = 0; i < count; ++i) {
    files[i].folder_flush_later = true;
    results[i] = replace_commit(files[i]);
  }
  // Each folder once, after its last rename; then the durable store, as for one file.
  for (size_t i = 0; i < count; ++i) {
    if (results[i] != REPLACE_OK) continue;
    const char* slash = std::strrchr(files[i].target, '/');
    // "/s/a.dat" and "/s/b.dat" both give 2 and share "/s". Comparing lengths before text keeps
    // "/s" apart from "/sub".
    const size_t folder_length = slash ? static_cast<size_t>(slash - files[i].target) : 0;
    const auto same_folder = [&](size_t j) {
      const char* other = std::strrchr(files[j].target, '/');
      return (other ? static_cast<size_t>(other - files[j].target) : 0) == folder_length &&
             std::strncmp(files[j].target, files[i].target, folder_length) == 0;
    };
    bool flushed_before = false;
    // Only successful files count, because a failed one was skipped and did not have its folder
    // flushed.
    for (size_t j = 0; j < i && !flushed_before; ++j)
      flushed_before = results[j] == REPLACE_OK && same_folder(j);
    if (flushed_before) continue;
    if (const int error = replace_sync_folder(files[i].target); error != 0) {
      // Starting at i misses nothing: an earlier success in this folder would have skipped the
      // flush. These files are already committed, but are reported as failed because the folder
      // flush did not succeed.
      for (size_t j = i; j < count; ++j) {
        if (results[j] != REPLACE_OK || !same_folder(j)) continue;
        replace_fail(files[j], error);
        results[j] = REPLACE_FAILED;
      }
    }
  }
  // The hook runs after all folder flushes and only for files still successful; its error marks
  // that one file.
  for (size_t i = 0; i < count; ++i) {
    if (results[i] != REPLACE_OK) continue;
    if (const int error = run_durable_hook(files[i].target); error != 0) {
      replace_fail(files[i], error);
      results[i] = REPLACE_FAILED;
    }
  }
}

int replace_file(const char* path, const uint8_t* data, size_t size) {
  ReplacingFile file;
  int result = replace_begin(file, path);
  if (result == REPLACE_OK) {
    if (!replace_write(file, data, size)) {
      // Abandoned only after a successful begin; when replace_begin fails there is no temporary
      // file to give up.
      replace_abandon(file);
      result = REPLACE_FAILED;
    } else {
      result = replace_commit(file);
    }
  }
  // Callers that report the cause read it from errno.
  errno = file.error;
  return result;
}

FILE* open_game_file(const char* name, const char* mode) {
  if (is_reading_mode(mode) && g_translation_folder[0]) {
    // A translated file that is missing, unreadable or over its limit gives null here, and the
    // game's own file is used instead.
    if (FILE* file = open_found(g_translation_folder, name, mode)) return file;
  }
  char path[PATH_CAPACITY];
  if (is_reading_mode(mode)) {
    return find_in_folder(g_game_folder, name, path, sizeof path) ? open_bounded(path, mode) : nullptr;
  }
  game_write_path(name, path);
  // Size limits apply to reading only.
  return open_regular_file(path, mode);
}

FILE* open_user_file(const char* name, const char* mode) {
  const char* folder = user_folder();
  if (!folder) return open_game_file(name, mode);
  char path[PATH_CAPACITY];
  if (is_reading_mode(mode)) {
    // The game's file is used only if the user has none; a user file that is found but refused
    // gives null.
    return find_in_folder(folder, name, path, sizeof path) ? open_bounded(path, mode)
                                                           : open_game_file(name, mode);
  }
  // The result needs no check, as the folder was found above and user_folder returns the same
  // pointer again.
  user_write_path(name, path);
  return open_regular_file(path, mode);
}

int replace_game_file(const char* name, const uint8_t* data, size_t size) {
  char path[PATH_CAPACITY];
  game_write_path(name, path);
  return replace_file(path, data, size);
}

int replace_user_file(const char* name, const uint8_t* data, size_t size) {
  char path[PATH_CAPACITY];
  // The same fallback as open_user_file, so a file written without a per-user folder is found
  // again when read.
  if (!user_write_path(name, path)) return replace_game_file(name, data, size);
  return replace_file(path, data, size);
}

// Returns the whole file in a malloc buffer the caller must free, or null on failure. out_size may
// be null and is set only on success.
uint8_t* load_game_file(const char* name, size_t* out_size) {
  FILE* file = open_game_file(name, "rb");
  if (!file) return nullptr;
  // A directory opens for reading too; its "size" is no byte count.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // Measured again: the file may have grown since it was opened.
  if (size < 0 || static_cast<uint64_t>(size) > game_file_limit(name) || std::fseek(file, 0, SEEK_SET) != 0) {
    if (size >= 0) errno = EFBIG;
    std::fclose(file);
    return nullptr;
  }
  // malloc(0) may return null and look like a failure, so an empty file gets one byte and a size
  // of 0.
  auto* buffer = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (!buffer) {
    std::fclose(file);
    return nullptr;
  }
  size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  // A read error or a file that shrank meanwhile: the partly filled buffer is not handed out.
  if (read != static_cast<size_t>(size)) {
    std::free(buffer);
    return nullptr;
  }
  if (out_size) *out_size = static_cast<size_t>(size);
  return buffer;
}

void remove_user_file(const char* name) {
  const char* folder = user_folder();
  if (!folder) return;
  char path[PATH_CAPACITY];
  // Looks in the per-user folder alone, so a game file of the same name stays.
  if (find_in_folder(folder, name, path, sizeof path)) remove_file(path);
}

namespace {

struct DialogState {
  char* buffer;
  size_t capacity;
  // Atomic because SDL may run the callback on another thread.
  SDL_AtomicInt done;
  SDL_AtomicInt failed;  // no list at all: the chooser could not be shown
};

void SDLCALL folder_chosen(void* userdata, const char* const* files, int) {
  auto* state = static_cast<DialogState*>(userdata);
  // SDL passes a null list on error and an empty list when the player cancels, which leaves the
  // buffer empty.
  if (files && files[0]) std::snprintf(state->buffer, state->capacity, "%s", files[0]);
  SDL_SetAtomicInt(&state->failed, files ? 0 : 1);
  // Set last: once it is seen, the waiting function reads the results and returns, and `state` on
  // its stack is gone.
  SDL_SetAtomicInt(&state->done, 1);
}

}  // namespace

int choose_folder_dialog(char* buffer, size_t capacity) {
  // The status is tested first, so a null buffer is never read.
  return choose_folder_dialog_status(buffer, capacity) == FOLDER_CHOSEN && buffer[0] != '\0';
}

int choose_folder_dialog_status(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return FOLDER_UNAVAILABLE;
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return FOLDER_UNAVAILABLE;
  buffer[0] = '\0';
  DialogState state{buffer, capacity, {}, {}};
  SDL_SetAtomicInt(&state.done, 0);
  SDL_SetAtomicInt(&state.failed, 0);
  SDL_ShowOpenFolderDialog(folder_chosen, &state, nullptr, nullptr, false);
  // The dialog call returns at once, so this loop must hold `state` alive until the callback has
  // run. Events are polled because some desktops need that for the dialog to work, and are then
  // dropped.
  while (!SDL_GetAtomicInt(&state.done)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Delay(15);
  }
  // SDL counts these calls, so a caller that had video running keeps it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_GetAtomicInt(&state.failed)) return FOLDER_UNAVAILABLE;
  return buffer[0] != '\0' ? FOLDER_CHOSEN : FOLDER_CANCELLED;
}

// 1 only when OK was pressed; cancelling, closing the box and failing to show it all give 0.
int show_message_box(const char* title, const char* text, int is_error) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return 0;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Tamam / OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Vazgeç / Cancel"},
  };
  SDL_MessageBoxData data{};
  data.flags = is_error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  data.title = title;
  data.message = text;
  data.numbuttons = 2;
  data.buttons = buttons;
  int pressed = 0;
  // Closing the box without a button can leave -1 here, which is folded into 0.
  if (!SDL_ShowMessageBox(&data, &pressed) || pressed != 1) pressed = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return pressed;
}
