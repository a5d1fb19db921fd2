// The session recorder's system calls on Windows: UTF-16 names at the calls, binary
// files (no line-end translation of the packed records).
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "app/session_system.h"
#include "windows/wide_text.h"

// Thin calls over Windows and its C runtime that share no state; the file and folder ones report
// failure in their result: -1, false or an empty string.
int session_open_new(const char* path) {
  return ::_wopen(wide_from_utf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

bool session_sync(int fd) { return ::_commit(fd) == 0; }

// A hard link: both names lead to the same bytes, so it needs one volume and fails when the second
// name is taken.
bool session_second_name(const char* path, const char* second) {
  return CreateHardLinkW(wide_from_utf8(second).c_str(), wide_from_utf8(path).c_str(), nullptr) != 0;
}

std::string session_temp_folder() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  // A length above MAX_PATH is the size needed, with no path stored.
  if (length == 0 || length > MAX_PATH) return "";
  const std::string root = utf8_from_wide(base);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // Adding the attempt changes the name even within one tick: 5000, then 5001.
    const std::string folder = root + "korvan-oynat-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount64() + attempt);
    if (CreateDirectoryW(wide_from_utf8(folder.c_str()).c_str(), nullptr)) return folder;
    // Only a taken name is worth another try.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

bool session_make_folder(const char* folder) {
  return CreateDirectoryW(wide_from_utf8(folder).c_str(), nullptr) != 0 ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

// An empty value, and so a null one, removes the variable.
void session_set_variable(const char* name, const char* value) { ::_putenv_s(name, value ? value : ""); }

std::tm session_local_time(std::time_t t) {
  std::tm tm{};
  ::localtime_s(&tm, &t);
  return tm;
}

int session_process_id() { return ::_getpid(); }
