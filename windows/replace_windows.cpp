// The Windows side of opening and replacing files. Paths are UTF-8 inside the program
// and UTF-16 at the system's calls. A writer holds its temporary file open without
// sharing, so nobody else opens or removes it; writers of one folder take turns through
// a mutex named after the folder, as flock(2) does on Linux. The commit flushes the file
// (FlushFileBuffers) and moves it over the target with MOVEFILE_WRITE_THROUGH, which
// returns once the move itself is on the disk.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "app/folders.h"
#include "app/replace_system.h"
#include "windows/wide_text.h"

namespace {

std::wstring wide(const char* utf8) {
  std::wstring out = wide_from_utf8(utf8);
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

int last_errno() { return errno_of(GetLastError()); }

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A C stream on the handle; closes the handle when it cannot make one.
FILE* stream_on(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, mode);
  if (!file) _close(fd);
  return file;
}

void folder_of(const char* path, char* folder) {
  std::snprintf(folder, PATH_CAPACITY, "%s", path);
  char* slash = std::strrchr(folder, '/');
  char* backslash = std::strrchr(folder, '\\');
  if (backslash && (!slash || backslash > slash)) slash = backslash;
  if (!slash)
    std::snprintf(folder, PATH_CAPACITY, ".");
  else
    *slash = '\0';
}

// Writers of one folder take turns while they create, clean up and move temporary
// files. Bounded: a writer stopped while holding the lock must not hang this one;
// without the lock the move is still whole, only stale files stay.
class FolderLock {
 public:
  explicit FolderLock(const char* path) {
    char folder[PATH_CAPACITY];
    folder_of(path, folder);
    std::wstring key = wide(folder);
    wchar_t full[PATH_CAPACITY];
    if (GetFullPathNameW(key.c_str(), PATH_CAPACITY, full, nullptr) - 1 < PATH_CAPACITY - 1) key = full;
    CharLowerW(key.data());
    // FNV-1a of the folder's full name, lower case as the file system compares it.
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : key) hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\korvan-re-folder-%016llx", static_cast<unsigned long long>(hash));
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    if (!mutex_) return;
    const DWORD waited = WaitForSingleObject(mutex_, 10000);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~FolderLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_ = false;
};

// Removes the temporary files of `target` that killed writers left ("NAME.yeni" and
// "NAME.yeni.XXXXXX"): a live writer's is open without sharing, and its removal fails.
void remove_stale_temps(const char* target) {
  char pattern[PATH_CAPACITY + 16];
  std::snprintf(pattern, sizeof pattern, "%s%s*", target, REPLACE_TEMP_SUFFIX);
  const std::wstring wide_pattern = wide(pattern);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide_pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  char folder[PATH_CAPACITY];
  folder_of(target, folder);
  const char* slash = std::strrchr(target, '/');
  const std::wstring prefix = wide((std::string(slash ? slash + 1 : target) + REPLACE_TEMP_SUFFIX).c_str());
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const wchar_t* name = found.cFileName;
    if (_wcsnicmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    if (name[prefix.size()] != L'\0' && name[prefix.size()] != L'.') continue;
    DeleteFileW((wide(folder) + L"\\" + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void unique_suffix(char* out) {
  static std::atomic<uint64_t> counter{0};
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) + (static_cast<uint64_t>(GetCurrentProcessId()) << 40) +
               0x9E3779B97F4A7C15ull * ++counter;
  static const char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    out[i] = DIGITS[x % 36];
  }
  out[6] = '\0';
}

}  // namespace

FILE* open_regular_file(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  const bool both = std::strchr(mode, '+') != nullptr;
  DWORD access = 0, creation = 0;
  int flags = 0;
  switch (mode[0]) {
    case 'r':
      access = GENERIC_READ | (both ? GENERIC_WRITE : 0);
      creation = OPEN_EXISTING;
      flags = both ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      access = GENERIC_WRITE | (both ? GENERIC_READ : 0);
      creation = CREATE_ALWAYS;
      flags = both ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      access = GENERIC_WRITE | (both ? GENERIC_READ : 0);
      creation = OPEN_ALWAYS;
      flags = (both ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  if (!std::strchr(mode, 'b')) flags |= _O_TEXT;
  const std::wstring name = wide(path);
  // A folder, device or pipe under the name is refused before anything reads or writes.
  if (is_folder(name)) {
    errno = EISDIR;
    return nullptr;
  }
  const HANDLE handle =
      CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = last_errno();
    return nullptr;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    errno = EISDIR;  // the nearest the system has to "not a regular file"
    return nullptr;
  }
  return stream_on(handle, flags, mode);
}

int replace_create_temp(ReplacingFile& file) {
  const FolderLock lock(file.target);
  if (lock.held()) remove_stale_temps(file.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[8] = "";
    if (attempt > 0) unique_suffix(suffix);
    std::snprintf(file.temp, sizeof file.temp, "%s%s%s%s", file.target, REPLACE_TEMP_SUFFIX,
                  attempt > 0 ? "." : "", suffix);
    const std::wstring name = wide(file.temp);
    // New and unshared: never a file another writer has open.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(name.c_str());
        return EMFILE;
      }
      file.fd = fd;
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
      return errno_of(error);
    // Something else under the plain name (a folder) is not ours: the save is refused.
    if (attempt == 0 && is_folder(name)) return EISDIR;
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES)
      return EACCES;  // the folder refuses new files
  }
  return EEXIST;
}

void replace_abandon(ReplacingFile& file) {
  if (file.fd >= 0) {
    // Closed and removed under the folder's lock, so no cleaner takes it for another
    // writer's meanwhile.
    const FolderLock lock(file.target);
    _close(file.fd);
    if (file.temp[0]) DeleteFileW(wide(file.temp).c_str());
  }
  file.fd = -1;
  if (file.error == 0) file.error = ECANCELED;
}

int replace_commit(ReplacingFile& file) {
  if (file.fd < 0) {
    replace_fail(file, EBADF);
    return REPLACE_FAILED;
  }
  int error = 0;
  if (file.error == 0 && !file.flushed) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
    if (replace_faulted(REPLACE_STEP_FSYNC, error) || !FlushFileBuffers(handle))
      replace_fail(file, error != 0 ? error : last_errno());
  }
  const int fd = file.fd;
  file.fd = -1;
  const std::wstring temp = wide(file.temp);
  {
    // From the close to the move only the folder's lock keeps other writers from
    // removing the temporary file as stale.
    const FolderLock lock(file.target);
    error = 0;
    if (replace_faulted(REPLACE_STEP_CLOSE, error)) {
      _close(fd);
      replace_fail(file, error);
    } else if (_close(fd) != 0) {
      replace_fail(file, errno);
    }
    error = 0;
    if (file.error == 0) {
      if (replace_faulted(REPLACE_STEP_RENAME, error))
        replace_fail(file, error);
      else if (!MoveFileExW(temp.c_str(), wide(file.target).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        replace_fail(file, last_errno());
    }
    if (file.error != 0) {
      DeleteFileW(temp.c_str());
      return REPLACE_FAILED;
    }
  }
  if (file.folder_flush_later) return REPLACE_OK;
  // The write-through move is on the disk when it returns: the folder has nothing left
  // to flush, but the fault point stays where the Linux program has it.
  if (replace_faulted(REPLACE_STEP_FOLDER_SYNC, error)) {
    replace_fail(file, error);
    return REPLACE_FAILED;
  }
  if (const int hook_error = run_durable_hook(file.target); hook_error != 0) {
    replace_fail(file, hook_error);
    return REPLACE_FAILED;
  }
  return REPLACE_OK;
}

// Each file is flushed in its own commit (FlushFileBuffers waits for that file alone).
void replace_flush_all(ReplacingFile*, size_t) {}

// The write-through moves need no folder flush; the fault point stays where the Linux
// program has it.
int replace_sync_folder(const char*) {
  int error = 0;
  return replace_faulted(REPLACE_STEP_FOLDER_SYNC, error) ? error : 0;
}

int remove_file(const char* path) {
  if (!path || !DeleteFileW(wide(path).c_str())) {
    errno = path ? last_errno() : EINVAL;
    return -1;
  }
  if (const int error = run_durable_hook(path); error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}
