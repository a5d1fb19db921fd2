// The POSIX side of opening and replacing files: open(2) flags that refuse FIFOs and
// links, flock(2) between writers, fsync(2) of the file and of its folder, rename(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/folders.h"
#include "app/replace_system.h"

namespace {

int open_flags(const char* mode) {
  const bool both = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      return both ? O_RDWR : O_RDONLY;
    case 'w':
      return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      return -1;
  }
}

}  // namespace

FILE* open_regular_file(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  const int flags = open_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Non-blocking, so a FIFO or device in the file's place cannot stall the open itself;
  // the stat then refuses it (and folders) before anything reads or writes.
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;  // the nearest the system has to "not a regular file"
    return nullptr;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  FILE* file = fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

namespace {

// The folder holding `path` ("." for a bare name).
void folder_of(const char* path, char* folder) {
  std::snprintf(folder, PATH_CAPACITY, "%s", path);
  char* slash = std::strrchr(folder, '/');
  if (!slash) {
    std::snprintf(folder, PATH_CAPACITY, ".");
  } else if (slash == folder) {
    folder[1] = '\0';
  } else {
    *slash = '\0';
  }
}

// Flushes the folder holding `path`, so the rename itself survives a power cut. Some
// file systems cannot flush a folder at all; that is no failure of the save.
int sync_folder_of(const char* path) {
  char folder[PATH_CAPACITY];
  folder_of(path, folder);
  int error = 0;
  if (replace_faulted(REPLACE_STEP_FOLDER_SYNC, error)) return error;
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
  ::close(fd);
  return result;
}

// Writers of one folder take turns while they create, clean up and rename temporary
// files (a lock on the folder, which unlike the target is never renamed). A writer
// holds a lock on its own temporary file while it writes, so a temporary file whose
// lock can be taken under the folder's lock was left by a writer that died.
class FolderLock {
 public:
  explicit FolderLock(const char* path) {
    char folder[PATH_CAPACITY];
    folder_of(path, folder);
    fd_ = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Bounded: a writer stopped while holding the lock must not hang this one. Without
    // the lock the rename is still whole; only stale files stay.
    const timespec pause{0, 2000000};
    for (int attempt = 0; attempt < FOLDER_LOCK_ATTEMPTS; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks on this file system
      nanosleep(&pause, nullptr);
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // the close releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }
  int fd() const { return fd_; }

 private:
  static constexpr int FOLDER_LOCK_ATTEMPTS = 5000;  // 10 s
  int fd_ = -1;
  bool held_ = false;
};

// True when `name` in the locked folder is a regular file no live writer holds.
bool is_stale_temp(int folder_fd, const char* name) {
  const int fd = ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return stale;
}

const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Removes the temporary files of `target` that killed writers left ("NAME.yeni" and
// "NAME.yeni.XXXXXX"). Only under the folder's lock.
void remove_stale_temps(const FolderLock& lock, const char* target) {
  const int listing = ::dup(lock.fd());
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  char prefix[PATH_CAPACITY];
  const int length = std::snprintf(prefix, sizeof prefix, "%s%s", base_name(target), REPLACE_TEMP_SUFFIX);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (length <= 0 || std::strncmp(name, prefix, static_cast<size_t>(length)) != 0) continue;
    if ((name[length] == '\0' || name[length] == '.') && is_stale_temp(lock.fd(), name))
      ::unlinkat(lock.fd(), name, 0);
  }
  closedir(dir);
}

// Six letters or digits no other writer of this or another process is likely to pick;
// O_EXCL settles the rest.
void unique_suffix(char* out) {
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30)) +
               (static_cast<uint64_t>(getpid()) << 40) + 0x9E3779B97F4A7C15ull * ++counter;
  static const char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    out[i] = DIGITS[x % 36];
  }
  out[6] = '\0';
}

// Creates this writer's temporary file under the folder's lock and locks it: the
// plain "NAME.yeni" when it is free (or stale), else "NAME.yeni.XXXXXX". Something
// else under the plain name (a folder, link or FIFO) is not ours: the save is refused.
}  // namespace

int replace_create_temp(ReplacingFile& file) {
  const FolderLock lock(file.target);
  if (lock.held()) remove_stale_temps(lock, file.target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[8] = "";
    if (attempt > 0) unique_suffix(suffix);
    std::snprintf(file.temp, sizeof file.temp, "%s%s%s%s", file.target, REPLACE_TEMP_SUFFIX,
                  attempt > 0 ? "." : "", suffix);
    // Exclusive: never a file another writer has open, nor through a link or into a FIFO.
    const int fd = ::open(file.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat info;
      if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EEXIST;
      }
      ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else holds it
      file.fd = fd;
      return 0;
    }
    if (errno != EEXIST) return errno;
    if (attempt == 0) {
      struct stat info;
      if (::lstat(file.temp, &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) return EISDIR;
      if (S_ISLNK(info.st_mode)) return ELOOP;
      if (!S_ISREG(info.st_mode)) return EEXIST;
    }
  }
  return EEXIST;
}

void replace_abandon(ReplacingFile& file) {
  // Removed while still locked, so no cleaner takes it for another writer's.
  if (file.fd >= 0 && file.temp[0]) ::unlink(file.temp);
  if (file.fd >= 0) ::close(file.fd);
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
    if (replace_faulted(REPLACE_STEP_FSYNC, error) || ::fsync(file.fd) != 0)
      replace_fail(file, error != 0 ? error : errno);
  }
  const int fd = file.fd;
  file.fd = -1;
  {
    // The close ends the temporary file's own lock: from there to the rename only the
    // folder's lock keeps other writers from removing it as stale.
    const FolderLock lock(file.target);
    error = 0;
    if (replace_faulted(REPLACE_STEP_CLOSE, error)) {
      ::close(fd);
      replace_fail(file, error);
    } else if (::close(fd) != 0) {
      replace_fail(file, errno);
    }
    error = 0;
    if (file.error == 0 &&
        (replace_faulted(REPLACE_STEP_RENAME, error) || std::rename(file.temp, file.target) != 0))
      replace_fail(file, error != 0 ? error : errno);
    if (file.error != 0) {
      ::unlink(file.temp);
      return REPLACE_FAILED;
    }
  }
  if (file.folder_flush_later) return REPLACE_OK;
  // The new bytes are in place now; an unflushed folder could still lose the rename.
  if (const int folder_error = sync_folder_of(file.target); folder_error != 0) {
    replace_fail(file, folder_error);
    return REPLACE_FAILED;
  }
  if (const int hook_error = run_durable_hook(file.target); hook_error != 0) {
    replace_fail(file, hook_error);
    return REPLACE_FAILED;
  }
  return REPLACE_OK;
}

void replace_flush_all(ReplacingFile* files, size_t count) {
  const auto live = [](const ReplacingFile& file) { return file.fd >= 0 && file.error == 0; };
  for (size_t i = 0; i < count; ++i) {
    int error = 0;
    if (live(files[i]) && replace_faulted(REPLACE_STEP_FSYNC, error)) replace_fail(files[i], error);
  }
#if defined(__linux__)
  // Every file's writing starts before the first flush waits, so the flushes that follow
  // find their bytes written or on the way. Not one flush of the whole file system
  // (syncfs): that waits for every other program's unwritten files too, which with other
  // programs writing took up to 280 ms for seven files where this took at most 36.
  for (size_t i = 0; i < count; ++i)
    if (live(files[i])) ::sync_file_range(files[i].fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  for (size_t i = 0; i < count; ++i) {
    if (!live(files[i])) continue;
    if (::fsync(files[i].fd) == 0)
      files[i].flushed = true;
    else
      replace_fail(files[i], errno);
  }
}

int replace_sync_folder(const char* path) { return sync_folder_of(path); }

int remove_file(const char* path) {
  if (std::remove(path) != 0) return -1;
  if (const int error = run_durable_hook(path); error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}
