// The pieces of the launcher commands that tests drive directly.
#pragma once

#include <cstdio>
#include <string>

// The points of the prepare command after which an interruption leaves a new state on
// disk, for tests that stop it there.
enum PrepareStep {
  PREPARE_FILE_STAGED,          // one more file written into the staging folder
  PREPARE_STAGING_COMPLETE,     // the executable in place: the staging folder is whole
  PREPARE_OLD_FOLDER_ASIDE,     // the old game folder moved to its side name
  PREPARE_NEW_FOLDER_IN_PLACE,  // the staging folder renamed to the game folder
  PREPARE_FALLBACK_COPIED,      // one more file copied by the fallback
  PREPARE_OLD_FILE_REMOVED,     // one more file of the side or staging folder removed
};

// How the prepare command moves folders and waits between attempts, and where it may
// stop; tests replace them to make renames fail or to interrupt a run.
struct PrepareHooks {
  int (*rename_folder)(const char* from, const char* to);  // 0 on success
  void (*wait_ms)(int milliseconds);
  bool (*step)(PrepareStep reached) = nullptr;  // false stops the command at once (null: go on)
  // Puts the staged files on the disk before the folder is declared whole (null: the system's).
  bool (*flush_files)(FILE* const* files, size_t count) = nullptr;
};

inline constexpr int PREPARE_RENAME_ATTEMPTS = 40;
inline constexpr int PREPARE_RENAME_WAIT_MS = 100;

// nullptr restores the real rename and wait.
void set_prepare_hooks(const PrepareHooks* hooks);
// Where the launcher lines go (standard output unless a test says otherwise).
void set_launcher_output(FILE* output);
// The launcher data folder from the environment value (may be null) and the program's
// base folder (ending in a separator, or empty); "" means none.
std::string compute_launcher_data_folder(const char* environment_value, const char* base_folder);
// Makes the next launcher_data_folder() compute the folder again.
void forget_launcher_data_folder();
