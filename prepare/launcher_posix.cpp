#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "prepare/launcher_system.h"

bool launcher_is_link(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

bool launcher_entry_exists(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0;
}

bool launcher_make_folder(const char* path) { return ::mkdir(path, 0755) == 0; }

bool launcher_sync_folder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  ::close(fd);
  return ok;
}

bool launcher_flush_file(FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool launcher_flush_files(FILE* const* files, size_t count) {
  if (count == 0) return true;
#if defined(__linux__)
  // One flush of the file system instead of one per file: each fsync of a file whose
  // entry is already journalled still asks the disk to empty its cache.
  if (::syncfs(::fileno(files[0])) == 0) {
    // A failed write is reported by syncfs only on newer kernels; each file's own
    // write error is read here without another flush.
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
      ok = ::sync_file_range(
               ::fileno(files[i]), 0, 0,
               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0 &&
           ok;
    }
    return ok;
  }
#endif
  bool ok = true;
  for (size_t i = 0; i < count; ++i) ok = launcher_flush_file(files[i]) && ok;
  return ok;
}
