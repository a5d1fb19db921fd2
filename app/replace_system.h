// What the file replacement of folders.cpp leaves to the system's own file
// (replace_posix.cpp; windows/replace_windows.cpp on Windows): creating and locking
// the temporary file, the commit's flush and rename, the removal, the plain open.
#pragma once

#include "app/folders.h"

inline constexpr const char* REPLACE_TEMP_SUFFIX = ".yeni";
inline constexpr size_t REPLACE_TEMP_NAME_EXTRA = 12;  // ".yeni" + "." + six characters

// Creates this writer's temporary file beside file.target (file.temp, file.fd): 0 or
// the errno that refuses it.
int replace_create_temp(ReplacingFile& file);

// The test seam of set_replace_fault: true (and the error to answer) at `step`.
bool replace_faulted(int step, int& error);
// Keeps the first failure's errno (EIO for none).
void replace_fail(ReplacingFile& file, int error);
// The durable store's hook (set_durable_hook) for `path`: 0 when none is set.
int run_durable_hook(const char* path);
// Flushes the bytes of the live files in `files` (no error yet) to the disk, their
// writing started together where the system can (sets `flushed`; a fault at
// REPLACE_STEP_FSYNC fails them); what it leaves unflushed is flushed in its commit.
void replace_flush_all(ReplacingFile* files, size_t count);
// Flushes the folder holding `path` (REPLACE_STEP_FOLDER_SYNC's fault seam): 0 or the errno.
int replace_sync_folder(const char* path);
