// The Windows file replacement's own check, run under Wine by tests/windows/run.sh: the
// fault points of set_replace_fault leave the old file and say why, a killed writer's
// temporary file goes while a live writer's stays, and names with Turkish letters work.
// (No test library is built for Windows: each failed check prints a line.)
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/folders.h"

namespace {

int g_failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what.c_str());
  ++g_failures;
}

std::wstring wide(const std::string& utf8) {
  std::wstring out(utf8.size() + 1, L'\0');
  out.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), static_cast<int>(out.size())) - 1));
  return out;
}

std::string read(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  char buffer[4096];
  DWORD got = 0;
  std::string bytes;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool exists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int replace(const std::string& path, const std::string& bytes) {
  return replace_file(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: replace_check FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/Kayıt Şölen";
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  const std::string target = folder + "/tally.dat";
  const std::string old(660, 'O');
  const std::string fresh(900, 'N');

  struct Case {
    const char* label;
    int step;
    int error;
    int result;
    bool new_bytes;  // the failure comes after the move
  };
  const Case cases[] = {
      {"temporary file refused", REPLACE_STEP_CREATE, EACCES, REPLACE_CANNOT_CREATE, false},
      {"disk full half-way", REPLACE_STEP_WRITE, ENOSPC, REPLACE_FAILED, false},
      {"flush to disk failed", REPLACE_STEP_FSYNC, EIO, REPLACE_FAILED, false},
      {"close failed", REPLACE_STEP_CLOSE, ENOSPC, REPLACE_FAILED, false},
      {"move failed", REPLACE_STEP_RENAME, EXDEV, REPLACE_FAILED, false},
      {"folder flush failed", REPLACE_STEP_FOLDER_SYNC, EIO, REPLACE_FAILED, true},
      {"one byte per write", REPLACE_STEP_SHORT_WRITES, 0, REPLACE_OK, true},
  };
  for (const Case& c : cases) {
    check(replace(target, old) == REPLACE_OK && read(target) == old,
          std::string(c.label) + ": the old file is written");
    set_replace_fault(c.step, c.error);
    errno = 0;
    const int result = replace(target, fresh);
    const int reason = errno;
    set_replace_fault(REPLACE_STEP_NONE, 0);
    check(result == c.result, std::string(c.label) + ": result " + std::to_string(result));
    check(reason == c.error, std::string(c.label) + ": errno " + std::to_string(reason));
    check(read(target) == (c.new_bytes ? fresh : old),
          std::string(c.label) + ": the target holds the wrong bytes");
    check(!exists(target + ".yeni"), std::string(c.label) + ": the temporary file stays");
  }

  // A killed writer's temporary file is removed by the next save; a live writer's (open
  // without sharing) stays, and the save goes through a name of its own.
  const HANDLE stale =
      CreateFileW(wide(target + ".yeni").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(stale);
  check(replace(target, old) == REPLACE_OK && read(target) == old,
        "a save beside a killed writer's temporary file");
  check(!exists(target + ".yeni"), "the killed writer's temporary file stays");
  const HANDLE live =
      CreateFileW(wide(target + ".yeni").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  check(replace(target, fresh) == REPLACE_OK && read(target) == fresh,
        "a save beside a live writer's temporary file");
  check(exists(target + ".yeni"), "the live writer's temporary file was removed");
  CloseHandle(live);

  // Removal, and a file opened for reading through the program's own opener.
  FILE* file = open_regular_file(target.c_str(), "rb");
  check(file != nullptr, "open_regular_file on a name with Turkish letters");
  if (file) std::fclose(file);
  check(open_regular_file(folder.c_str(), "rb") == nullptr && errno == EISDIR, "a folder opens as a file");
  check(remove_file(target.c_str()) == 0 && !exists(target), "remove_file");
  check(remove_file(target.c_str()) == -1 && errno == ENOENT, "remove_file of a missing file");

  std::printf("%s\n", g_failures == 0 ? "replace checks: all passed" : "replace checks: FAILED");
  return g_failures == 0 ? 0 : 1;
}
