// What the session recorder and its playback leave to the system (session_posix.cpp;
// windows/session_windows.cpp on Windows). Paths are UTF-8.
#pragma once

#include <ctime>
#include <string>

// Opens `path` anew for writing bytes as they are: a descriptor, or -1 with errno set.
int session_open_new(const char* path);
// Waits until what was written to `fd` is on the disk.
bool session_sync(int fd);
// Gives the file at `path` the second name `second` (a hard link): false where it cannot.
bool session_second_name(const char* path, const char* second);
// Makes a new folder of its own under the system's temporary folder: "" on a failure.
std::string session_temp_folder();
// Creates `folder` unless it is there: false when neither holds.
bool session_make_folder(const char* folder);
// Sets (or, for nullptr, removes) an environment variable of this process.
void session_set_variable(const char* name, const char* value);
std::tm session_local_time(std::time_t t);
int session_process_id();
