// Folders of the run and the file lookup every part of the program opens files with.
// Names of the game's files are looked up without regard to (ASCII) case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr size_t PATH_CAPACITY = 1024;

// Size of the file opened for binary reading, or -1 when it cannot be opened.
int32_t file_size(const char* path);

void set_game_folder(const char* path);
const char* game_folder();
// nullptr or "" stores the empty string (no translation folder).
void set_translation_folder(const char* path);
const char* translation_folder();

// The per-user folder, ending in "/", or nullptr when the platform gives none.
const char* user_folder();
// Makes `path` + "/" the per-user folder (creating the directory); ignores null/empty.
void set_user_folder(const char* path);
// Forgets the per-user folder, so the next user_folder() computes it again.
void release_user_folder();

// 1 and the full path in out_path when `name` exists in `folder` in any ASCII case.
int find_in_folder(const char* folder, const char* name, char* out_path, size_t capacity);
FILE* open_in_folder(const char* folder, const char* name, const char* mode);
FILE* open_translation_file(const char* name, const char* mode);
FILE* open_game_file(const char* name, const char* mode);
FILE* open_user_file(const char* name, const char* mode);
// The whole file (via open_game_file) in a buffer the caller releases with std::free.
uint8_t* load_game_file(const char* name, size_t* out_size);
void remove_user_file(const char* name);

// Whole-file replacement: the bytes go to a temporary file beside the target, which
// then takes the target's place, so a failed write never leaves a half-written file.
// The target is the file open_game_file / open_user_file would open for writing.
// 0 on success, -1 when the file cannot be created, -2 when writing it failed.
int replace_game_file(const char* name, const uint8_t* data, size_t size);
int replace_user_file(const char* name, const uint8_t* data, size_t size);

// 1 when a folder was chosen (its path in buffer), 0 otherwise.
int choose_folder_dialog(char* buffer, size_t capacity);
// The same, telling a cancelled chooser from one the desktop cannot show at all.
enum FolderDialogStatus { FOLDER_CHOSEN = 0, FOLDER_CANCELLED = 1, FOLDER_UNAVAILABLE = 2 };
int choose_folder_dialog_status(char* buffer, size_t capacity);
// 1 for "Tamam / OK", 0 for "Vazgeç / Cancel" or when no box could be shown.
int show_message_box(const char* title, const char* text, int is_error);

// folder + separator + name into out; like every path of the program it is cut
// silently at the buffer's end.
void join_path(char* out, size_t capacity, const char* folder, const char* separator, const char* name);

// ASCII-only case-insensitive comparison, the same under every locale.
bool ascii_iequal(const char* a, const char* b);
