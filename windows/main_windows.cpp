// The Windows entry point. The program is a GUI program, so no console window opens
// when it is started from the desktop; started from a console, it writes its lines
// (--help, --version, the launcher commands) there, because launchers read them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "windows/wide_text.h"

namespace {

std::string utf8(const wchar_t* text) { return utf8_from_wide(text); }

// A handle the parent gave (a file or a pipe) stays; a missing one is the parent's
// console, when it has one.
bool has_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void attach_parent_console() {
  const bool out = has_handle(STD_OUTPUT_HANDLE);
  const bool err = has_handle(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  SetConsoleOutputCP(CP_UTF8);
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  attach_parent_console();
  // The program's paths are UTF-8 throughout (the manifest makes UTF-8 the process's
  // code page); the command line arrives in UTF-16.
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8(argv[i]));
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return run_program(argc, pointers.data());
}
