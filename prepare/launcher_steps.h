// The pieces of the launcher commands that tests drive directly.
#pragma once

#include <cstdio>
#include <string>

// How the prepare command moves the staging folder into place and waits between
// attempts; tests replace them to make renames fail.
struct PrepareHooks {
  int (*rename_folder)(const char* from, const char* to);  // 0 on success
  void (*wait_ms)(int milliseconds);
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
