// The first run without a game folder: the box that explains what the program needs,
// the folder chooser, and the free stand-in copy when it is installed.
#pragma once

#include <cstddef>
#include <cstdio>

#include "app/notice_box.h"

// Button numbers of the first-run boxes.
inline constexpr int FIRST_RUN_CANCEL = 0;
inline constexpr int FIRST_RUN_CHOOSE = 1;
inline constexpr int FIRST_RUN_STANDIN = 2;

struct FirstRunSeams {
  // The button pressed, or -1 when no box could be shown.
  int (*show_box)(const char* title, const char* text, const NoticeButton* buttons, int count, int is_error);
  // A FolderDialogStatus (app/folders.h), the chosen path in buffer.
  int (*choose_folder)(char* buffer, size_t capacity);
  bool (*qualifies)(const char* folder);
};
// The program's own box and folder chooser with `qualifies`.
FirstRunSeams default_first_run_seams(bool (*qualifies)(const char* folder));

// The texts the boxes show; `program` is the name the command-line hint uses.
const char* first_run_text(bool standin_installed);
const char* first_run_retry_text(bool standin_installed);
// Filled with `program`; valid until the next call.
const char* no_chooser_text(const char* program);

// Asks for the game folder until one qualifies. `standin` is the installed stand-in
// game folder, or null/"" when none is installed. 0 with the folder in `out`; 1 when
// the run must end (the caller writes the usage text). What the player should read
// when a box cannot be shown goes to `messages`.
int first_run_folder(const FirstRunSeams& seams, const char* standin, const char* program, char* out,
                     size_t capacity, FILE* messages);
