// The few file-system calls of the launcher that differ between systems
// (launcher_posix.cpp; windows/launcher_windows.cpp on Windows). Paths are UTF-8.
#pragma once

#include <cstdio>

// True for a symbolic link (or, on Windows, any reparse point such as a junction).
bool launcher_is_link(const char* path);
// Anything under the name, a dangling link included.
bool launcher_entry_exists(const char* path);
// Makes one folder; false when it could not (it may already exist).
bool launcher_make_folder(const char* path);
// Flushes a folder's entries (new names, renames) to the disk. A file system that
// cannot sync folders counts as done.
bool launcher_sync_folder(const char* folder);
// Puts what the stream has written onto the disk.
bool launcher_flush_file(FILE* file);
// Puts what every stream has written onto the disk (all of them in one folder); false
// when any did not get there.
bool launcher_flush_files(FILE* const* files, size_t count);
