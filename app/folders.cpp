#include "app/folders.h"

#include <SDL3/SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

char g_game_folder[PATH_CAPACITY];
char g_translation_folder[PATH_CAPACITY];
char* g_user_folder = nullptr;  // owned, ends in "/"

void copy_path(char* out, const char* in) { std::snprintf(out, PATH_CAPACITY, "%s", in ? in : ""); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void join_path(char* out, size_t capacity, const char* folder, const char* separator, const char* name) {
  if (capacity == 0) return;
  size_t used = 0;
  for (const char* part : {folder, separator, name}) {
    for (; *part && used + 1 < capacity; ++part) out[used++] = *part;
  }
  out[used] = '\0';
}

namespace {

bool is_reading_mode(const char* mode) { return mode && mode[0] == 'r'; }

bool path_exists(const char* path) { return SDL_GetPathInfo(path, nullptr); }

struct LookupState {
  const char* wanted;
  char match[512];
  bool found;
};

SDL_EnumerationResult SDLCALL match_entry(void* userdata, const char*, const char* entry) {
  auto* state = static_cast<LookupState*>(userdata);
  if (!ascii_iequal(entry, state->wanted)) return SDL_ENUM_CONTINUE;
  std::snprintf(state->match, sizeof state->match, "%s", entry);
  state->found = true;
  return SDL_ENUM_SUCCESS;
}

FILE* open_found(const char* folder, const char* name, const char* mode) {
  char path[PATH_CAPACITY];
  if (!find_in_folder(folder, name, path, sizeof path)) return nullptr;
  return std::fopen(path, mode);
}

}  // namespace

bool ascii_iequal(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  }
  return *a == *b;
}

int32_t file_size(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  if (size < 0) return -1;
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void set_game_folder(const char* path) { copy_path(g_game_folder, path); }
const char* game_folder() { return g_game_folder; }
void set_translation_folder(const char* path) { copy_path(g_translation_folder, path); }
const char* translation_folder() { return g_translation_folder; }

const char* user_folder() {
  if (g_user_folder) return g_user_folder;
  if (const char* forced = std::getenv("KRV_KAYIT_DIZIN")) {
    size_t length = std::strlen(forced);
    g_user_folder = static_cast<char*>(std::malloc(length + 2));
    if (!g_user_folder) std::exit(1);
    std::memcpy(g_user_folder, forced, length);
    std::memcpy(g_user_folder + length, "/", 2);
    return g_user_folder;
  }
  if (char* pref = SDL_GetPrefPath("Korvan-Recomp", "Korvan")) {
    g_user_folder = strdup(pref);
    SDL_free(pref);
    if (!g_user_folder) std::exit(1);
  }
  return g_user_folder;
}

void set_user_folder(const char* path) {
  if (!path || !*path) return;
  SDL_CreateDirectory(path);
  size_t length = std::strlen(path);
  char* folder = static_cast<char*>(std::malloc(length + 2));
  if (!folder) std::exit(1);
  std::memcpy(folder, path, length);
  std::memcpy(folder + length, "/", 2);
  release_user_folder();
  g_user_folder = folder;
}

void release_user_folder() {
  std::free(g_user_folder);
  g_user_folder = nullptr;
}

int find_in_folder(const char* folder, const char* name, char* out_path, size_t capacity) {
  // An empty name would find the folder itself.
  if (!folder || !name || !*name || !out_path || capacity == 0) return 0;
  join_path(out_path, capacity, folder, "/", name);
  if (path_exists(out_path)) return 1;
  LookupState state{name, {}, false};
  SDL_EnumerateDirectory(folder, match_entry, &state);
  if (!state.found) return 0;
  join_path(out_path, capacity, folder, "/", state.match);
  return 1;
}

FILE* open_in_folder(const char* folder, const char* name, const char* mode) {
  if (!folder || !*folder) return nullptr;
  return open_found(folder, name, mode);
}

FILE* open_translation_file(const char* name, const char* mode) {
  return open_in_folder(g_translation_folder, name, mode);
}

namespace {

// Where writing `name` goes in the game folder: the file in any case, else the name as given.
void game_write_path(const char* name, char* path) {
  if (!find_in_folder(g_game_folder, name, path, PATH_CAPACITY))
    join_path(path, PATH_CAPACITY, g_game_folder, "/", name);
}

// Where writing `name` goes for the per-user files; false when there is no per-user folder.
bool user_write_path(const char* name, char* path) {
  const char* folder = user_folder();
  if (!folder) return false;
  if (!find_in_folder(folder, name, path, PATH_CAPACITY)) join_path(path, PATH_CAPACITY, folder, "", name);
  return true;
}

int replace_file_at(const char* path, const uint8_t* data, size_t size) {
  char temp[PATH_CAPACITY + 8];
  std::snprintf(temp, sizeof temp, "%s.yeni", path);
  FILE* file = std::fopen(temp, "wb");
  if (!file) return -1;
  bool ok = std::fwrite(data, 1, size, file) == size;
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || std::rename(temp, path) != 0) {
    std::remove(temp);
    return -2;
  }
  return 0;
}

}  // namespace

FILE* open_game_file(const char* name, const char* mode) {
  if (is_reading_mode(mode) && g_translation_folder[0]) {
    if (FILE* file = open_found(g_translation_folder, name, mode)) return file;
  }
  char path[PATH_CAPACITY];
  if (is_reading_mode(mode)) {
    return find_in_folder(g_game_folder, name, path, sizeof path) ? std::fopen(path, mode) : nullptr;
  }
  game_write_path(name, path);
  return std::fopen(path, mode);
}

FILE* open_user_file(const char* name, const char* mode) {
  const char* folder = user_folder();
  if (!folder) return open_game_file(name, mode);
  char path[PATH_CAPACITY];
  if (is_reading_mode(mode)) {
    return find_in_folder(folder, name, path, sizeof path) ? std::fopen(path, mode)
                                                           : open_game_file(name, mode);
  }
  user_write_path(name, path);
  return std::fopen(path, mode);
}

int replace_game_file(const char* name, const uint8_t* data, size_t size) {
  char path[PATH_CAPACITY];
  game_write_path(name, path);
  return replace_file_at(path, data, size);
}

int replace_user_file(const char* name, const uint8_t* data, size_t size) {
  char path[PATH_CAPACITY];
  if (!user_write_path(name, path)) return replace_game_file(name, data, size);
  return replace_file_at(path, data, size);
}

uint8_t* load_game_file(const char* name, size_t* out_size) {
  FILE* file = open_game_file(name, "rb");
  if (!file) return nullptr;
  // A directory opens for reading too; its "size" is no byte count.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  auto* buffer = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (!buffer) {
    std::fclose(file);
    return nullptr;
  }
  size_t read = std::fread(buffer, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  if (read != static_cast<size_t>(size)) {
    std::free(buffer);
    return nullptr;
  }
  if (out_size) *out_size = static_cast<size_t>(size);
  return buffer;
}

void remove_user_file(const char* name) {
  const char* folder = user_folder();
  if (!folder) return;
  char path[PATH_CAPACITY];
  if (find_in_folder(folder, name, path, sizeof path)) SDL_RemovePath(path);
}

namespace {

struct DialogState {
  char* buffer;
  size_t capacity;
  SDL_AtomicInt done;
  SDL_AtomicInt failed;  // no list at all: the chooser could not be shown
};

void SDLCALL folder_chosen(void* userdata, const char* const* files, int) {
  auto* state = static_cast<DialogState*>(userdata);
  if (files && files[0]) std::snprintf(state->buffer, state->capacity, "%s", files[0]);
  SDL_SetAtomicInt(&state->failed, files ? 0 : 1);
  SDL_SetAtomicInt(&state->done, 1);
}

}  // namespace

int choose_folder_dialog(char* buffer, size_t capacity) {
  return choose_folder_dialog_status(buffer, capacity) == FOLDER_CHOSEN && buffer[0] != '\0';
}

int choose_folder_dialog_status(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return FOLDER_UNAVAILABLE;
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return FOLDER_UNAVAILABLE;
  buffer[0] = '\0';
  DialogState state{buffer, capacity, {}, {}};
  SDL_SetAtomicInt(&state.done, 0);
  SDL_SetAtomicInt(&state.failed, 0);
  SDL_ShowOpenFolderDialog(folder_chosen, &state, nullptr, nullptr, false);
  while (!SDL_GetAtomicInt(&state.done)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Delay(15);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_GetAtomicInt(&state.failed)) return FOLDER_UNAVAILABLE;
  return buffer[0] != '\0' ? FOLDER_CHOSEN : FOLDER_CANCELLED;
}

int show_message_box(const char* title, const char* text, int is_error) {
  if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return 0;
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Tamam / OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Vazgeç / Cancel"},
  };
  SDL_MessageBoxData data{};
  data.flags = is_error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  data.title = title;
  data.message = text;
  data.numbuttons = 2;
  data.buttons = buttons;
  int pressed = 0;
  if (!SDL_ShowMessageBox(&data, &pressed) || pressed != 1) pressed = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return pressed;
}
