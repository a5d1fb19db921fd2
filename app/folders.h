// Folders of the run and the file lookup every part of the program opens files with.
// Names of the game's files are looked up without regard to (ASCII) case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr size_t PATH_CAPACITY = 1024;

// Size of the file opened for binary reading, or -1 when it cannot be opened.
int32_t file_size(const char* path);

void set_game_folder(const char* path);
const char* game_folder();
// nullptr or "" stores the empty string (no translation folder).
void set_translation_folder(const char* path);
const char* translation_folder();

// The per-user folder, ending in "/", or nullptr when the platform gives none.
const char* user_folder();
// Makes `path` + "/" the per-user folder (creating the directory); ignores null/empty.
void set_user_folder(const char* path);
// Forgets the per-user folder, so the next user_folder() computes it again.
void release_user_folder();

// 1 and the full path in out_path when `name` exists in `folder` in any ASCII case.
int find_in_folder(const char* folder, const char* name, char* out_path, size_t capacity);
FILE* open_in_folder(const char* folder, const char* name, const char* mode);
FILE* open_translation_file(const char* name, const char* mode);
FILE* open_game_file(const char* name, const char* mode);
FILE* open_user_file(const char* name, const char* mode);
// The whole file (via open_game_file) in a buffer the caller releases with std::free.
uint8_t* load_game_file(const char* name, size_t* out_size);

// The most bytes a game file named `name` (by its extension) may have. The game files
// are read through open_game_file, open_user_file, open_in_folder and
// open_translation_file, which refuse a larger one (errno EFBIG) as unreadable, so no
// file makes the program read or keep more than the game could use.
uint64_t game_file_limit(const char* name);
void remove_user_file(const char* name);
// Removes `path` and tells the durable store (set_durable_hook); 0, or -1 with errno.
int remove_file(const char* path);

// Opens a regular file only: a FIFO, device or folder under the name gives nullptr
// without blocking (errno says why). Every game-file opener goes through it.
FILE* open_regular_file(const char* path, const char* mode);

// --- Whole-file replacement ---
// The bytes go to a temporary file of this writer's own beside the target
// ("<target>.yeni", or "<target>.yeni.XXXXXX" while another writer has that); it is
// flushed to the disk and renamed over the target, and then the folder is flushed, so
// neither a crash nor a power cut leaves a half-written file: the target holds the old
// bytes or the new ones, and two writers of one file (two copies of the program) each
// leave a whole file. On a failure before the rename the target is untouched and the
// temporary file removed; errno (or ReplacingFile::error) tells why. Temporary files
// of killed writers are removed by the next replacement of the same target.
enum : int { REPLACE_OK = 0, REPLACE_CANNOT_CREATE = -1, REPLACE_FAILED = -2 };

struct ReplacingFile {
  int fd = -1;
  int error = 0;  // errno of the first failure; 0 while all went well
  bool partly_written = false;
  bool flushed = false;             // the bytes are on the disk already (replace_commit_all)
  bool folder_flush_later = false;  // replace_commit_all flushes the folder once for all
  char target[PATH_CAPACITY] = {};
  char temp[PATH_CAPACITY + 16] = {};
};

// Starts replacing `path`: REPLACE_OK or REPLACE_CANNOT_CREATE.
int replace_begin(ReplacingFile& file, const char* path);
// Appends bytes; false once anything has failed.
bool replace_write(ReplacingFile& file, const void* data, size_t size);
// Flushes, closes and renames over the target: REPLACE_OK or REPLACE_FAILED. A failed
// flush of the folder after the rename is REPLACE_FAILED with the new bytes in place.
int replace_commit(ReplacingFile& file);
// Commits several replacements as one set, with the promise replace_commit gives each:
// every file's bytes are flushed (their writing started together) before any is renamed,
// then each is renamed, then each folder is flushed once, not once a file.
// results[i]: REPLACE_OK or REPLACE_FAILED for files[i] (its error the cause).
void replace_commit_all(ReplacingFile* files, size_t count, int* results);
// Gives up: the temporary file goes, the target is untouched.
void replace_abandon(ReplacingFile& file);
// The whole of `data` as the new content of `path`; errno is set to the cause on failure.
int replace_file(const char* path, const uint8_t* data, size_t size);

// The target is the file open_game_file / open_user_file would open for writing.
int replace_game_file(const char* name, const uint8_t* data, size_t size);
int replace_user_file(const char* name, const uint8_t* data, size_t size);

// Test seam: every later replacement fails at `step` as if the system had answered
// `error`. At REPLACE_STEP_WRITE half the bytes are written first (a disk filling up);
// REPLACE_STEP_SHORT_WRITES only makes each write store one byte. NONE ends it.
enum : int {
  REPLACE_STEP_NONE = 0,
  REPLACE_STEP_CREATE,
  REPLACE_STEP_WRITE,
  REPLACE_STEP_SHORT_WRITES,
  REPLACE_STEP_FSYNC,
  REPLACE_STEP_CLOSE,
  REPLACE_STEP_RENAME,
  REPLACE_STEP_FOLDER_SYNC,
};
void set_replace_fault(int step, int error);

// Called after a file is replaced or removed, before success is reported, where the
// file system itself is not yet the durable store (the web page's, which keeps files
// in the browser's storage). 0, or the errno that fails the replacement. Null: none.
void set_durable_hook(int (*hook)(const char* path));

// 1 when a folder was chosen (its path in buffer), 0 otherwise.
int choose_folder_dialog(char* buffer, size_t capacity);
// The same, telling a cancelled chooser from one the desktop cannot show at all.
enum FolderDialogStatus { FOLDER_CHOSEN = 0, FOLDER_CANCELLED = 1, FOLDER_UNAVAILABLE = 2 };
int choose_folder_dialog_status(char* buffer, size_t capacity);
// 1 for "Tamam / OK", 0 for "Vazgeç / Cancel" or when no box could be shown.
int show_message_box(const char* title, const char* text, int is_error);

// folder + separator + name into out; like every path of the program it is cut
// silently at the buffer's end.
void join_path(char* out, size_t capacity, const char* folder, const char* separator, const char* name);

// ASCII-only case-insensitive comparison, the same under every locale.
bool ascii_iequal(const char* a, const char* b);
