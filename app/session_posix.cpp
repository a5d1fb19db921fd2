/*
 * Thin POSIX wrappers for recording and replaying sessions; a failed open, link or folder call
 * comes back as -1, false or an empty string.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/session_system.h"

int session_open_new(const char* path) {
  // An existing file is emptied, while O_NOFOLLOW makes the open fail when the path's last part is
  // a symbolic link.
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// A file system that cannot sync counts as done, as for the other durable writes.
bool session_sync(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL; }

bool session_second_name(const char* path, const char* second) { return ::link(path, second) == 0; }

std::string session_temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/korvan-oynat-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real folder.
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

bool session_make_folder(const char* folder) { return ::mkdir(folder, 0755) == 0 || errno == EEXIST; }

void session_set_variable(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

std::tm session_local_time(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

int session_process_id() { return static_cast<int>(::getpid()); }
