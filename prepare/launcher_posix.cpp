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
