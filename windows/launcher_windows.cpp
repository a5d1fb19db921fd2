// The launcher's file-system calls on Windows, with UTF-16 names at the system's edge.
#include <io.h>
#include <windows.h>

#include <string>

#include "prepare/launcher_system.h"
#include "windows/wide_text.h"

namespace {

std::wstring wide(const char* utf8) { return wide_from_utf8(utf8); }

DWORD attributes_of(const char* path) { return GetFileAttributesW(wide(path).c_str()); }

}  // namespace

bool launcher_is_link(const char* path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool launcher_entry_exists(const char* path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

bool launcher_make_folder(const char* path) { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }

// A folder's entries cannot be flushed on their own on Windows; the files' flushes and
// the system's journal keep the names.
bool launcher_sync_folder(const char* folder) {
  const DWORD attributes = attributes_of(folder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool launcher_flush_file(FILE* file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

// Windows has no flush of a whole volume without administrator rights: file by file.
bool launcher_flush_files(FILE* const* files, size_t count) {
  bool ok = true;
  for (size_t i = 0; i < count; ++i) ok = launcher_flush_file(files[i]) && ok;
  return ok;
}
