/*
 * Turns the path the player chose into a filled copy table and a one-line message. identify_copy
 * empties the table, then tries a folder first as a game folder and next as the place of the
 * installer, while a file is sorted by its content and, failing that, its name. These helpers
 * store what they find and return 0 or a negative code. The verdict comes from the table
 * afterwards: slot 0 must hold a recognised executable and every required slot must be filled.
 */
#include "prepare/copy_identify.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/executable.h"
#include "app/folders.h"
#include "app/utf8_path.h"
#include "prepare/archive.h"
#include "prepare/copy_table.h"
#include "prepare/installer_table.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SEARCH_PATH_LIMIT = 1023;
constexpr int SEARCH_DEEPEST_DESCENT = 2;  // folders up to three levels below the chosen one
constexpr int UNREADABLE = -3;             // the chosen file itself could not be read: its own message

const char* const MSG_CHOOSE = "Choose your Korvan folder, its .zip, or korvan19.exe.";
const char* const MSG_UNSUPPORTED = "This KORVAN.EXE is not a supported version (1.07 or 1.09 needed).";
const char* const MSG_NOT_FOUND =
    "No Korvan 1.07 or 1.09 found there. Choose the game folder, its .zip, or korvan19.exe.";

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string child_path(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || !is_separator(path.back())) path += '/';
  path += name;
  if (path.size() > SEARCH_PATH_LIMIT) path.resize(SEARCH_PATH_LIMIT);
  return path;
}

bool is_directory(const std::string& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Size of a regular file, -1 for anything else: a pipe or device with a game file's
// name must not stall the search.
int64_t regular_file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms do not throw on a file system error: a folder that cannot be opened gives
  // an empty list, and an error midway keeps the names read so far.
  fs::directory_iterator it(utf8_path(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(utf8_string(it->path().filename()));
  }
  return names;
}

// The bytes of `path` when it is a supported executable. Size first, so a large
// stray file with the executable's name is never read whole.
std::optional<std::vector<uint8_t>> load_supported_executable(const std::string& path) {
  int64_t size = regular_file_size(path);
  if (size != SUPPORTED_SIZE_109 && size != SUPPORTED_SIZE_107) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = load_whole_file(path.c_str());
  // The size only preselects; the content decides. After a refusal the search goes on to other
  // folders.
  if (!bytes || !identify_executable(bytes->data(), bytes->size())) return std::nullopt;
  return bytes;
}

struct FoundExecutable {
  std::string folder;
  std::vector<uint8_t> bytes;
};

bool find_executable_folder(const std::string& folder, int depth, FoundExecutable& found) {
  // Names come in the order the system lists them, and a subfolder is searched as soon as it is
  // met. The first supported executable ends the whole search.
  for (const std::string& name : list_folder(folder)) {
    std::string path = child_path(folder, name);
    if (ascii_iequal(name.c_str(), "KORVAN.EXE")) {
      if (std::optional<std::vector<uint8_t>> bytes = load_supported_executable(path)) {
        found = {folder, std::move(*bytes)};
        return true;
      }
    }
    // The chosen folder has depth 0 and descent is allowed at depths 0, 1 and 2, so the deepest
    // folder listed has depth 3. The limit also ends a circle of linked folders.
    if (depth <= SEARCH_DEEPEST_DESCENT && is_directory(path) &&
        find_executable_folder(path, depth + 1, found)) {
      return true;
    }
  }
  return false;
}

// 0 when a supported executable was found and its folder gathered, -2 otherwise.
int folder_search(const std::string& chosen) {
  FoundExecutable found;
  if (!find_executable_folder(chosen, 0, found)) return -2;
  // The executable that passed goes in first, so a second one whose name differs
  // only in case cannot take its place.
  store_copy_file("KORVAN.EXE", std::move(found.bytes));
  for (const std::string& name : list_folder(found.folder)) {
    // Skips unknown names (-1) and the executable itself (0), which is already stored.
    if (manifest_index(name) <= 0) continue;
    // An unreadable file is passed over here; identify_copy reports it if it is a required one.
    if (std::optional<std::vector<uint8_t>> bytes = load_whole_file(child_path(found.folder, name).c_str())) {
      store_copy_file(name, std::move(*bytes));
    }
  }
  return 0;
}

int extract_folder_installer(const std::string& folder) {
  std::string path = child_path(folder, "korvan19.exe");
  // Looks only directly in the chosen folder, and compares the size before reading the file.
  if (regular_file_size(path) != INSTALLER_SIZE) return -1;
  std::optional<std::vector<uint8_t>> bytes = load_whole_file(path.c_str());
  if (!bytes || !is_supported_installer(bytes->data(), bytes->size())) return -1;
  return extract_installer(bytes->data(), bytes->size());
}

int identify_file(const std::string& path, char* message, size_t capacity) {
  std::string_view view = path;
  size_t cut = view.find_last_of("/\\");
  std::string last(cut == std::string_view::npos ? view : view.substr(cut + 1));
  std::optional<std::vector<uint8_t>> bytes = load_whole_file(path.c_str());
  if (!bytes) {
    std::snprintf(message, capacity, "Can't read %s.", last.c_str());
    return UNREADABLE;
  }
  const uint8_t* data = bytes->data();
  size_t size = bytes->size();
  if (is_supported_installer(data, size)) return extract_installer(data, size);
  // The signature of a zip's first local header: an archive is known by its content, whatever its
  // name.
  if (size > 4 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04) {
    return extract_zip(data, size);
  }
  if (ascii_iequal(last.c_str(), "KORVAN.EXE")) {
    // Frees the bytes first, since the folder search loads the executable again. `data` points
    // into them and must not be used after this.
    bytes.reset();
    // "games/KORVAN.EXE" searches "games/", and a bare file name searches the current folder.
    return folder_search(cut == std::string_view::npos ? std::string(".") : path.substr(0, cut + 1));
  }
  return -1;
}

}  // namespace

std::optional<std::vector<uint8_t>> load_whole_file(const char* path) {
  // Regular files only, opened without blocking on a FIFO.
  FILE* file = open_regular_file(path, "rb");
  if (!file) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
    try {
      // A file of 0 bytes gives an empty vector, which is not the same as no value.
      bytes.emplace(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      bytes.reset();
    }
    // A file that shrank or grew while being read is not trusted.
    if (bytes &&
        (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size() || std::fgetc(file) != EOF)) {
      // If 100 bytes were measured and the file has since grown to 120, fread still returns 100;
      // only the extra fgetc notices.
      bytes.reset();
    }
  }
  std::fclose(file);
  return bytes;
}

int identify_copy(const char* path, char* message, size_t capacity) {
  // Must come first: store_copy_file keeps what a slot already holds, so files of an earlier
  // choice would mix with this one.
  release_copy_table();
  struct stat info {};
  if (!path || ::stat(path, &info) != 0) {
    std::snprintf(message, capacity, "%s", MSG_CHOOSE);
    return -1;
  }
  int result;
  if (S_ISDIR(info.st_mode)) {
    result = folder_search(path);
    if (result != 0) result = extract_folder_installer(path);
  } else {
    result = identify_file(path, message, capacity);
    // identify_file has already written the message, which the general one below would replace.
    if (result == UNREADABLE) return -1;
  }

  const CopyFile& executable = copy_table()[0];
  // The executable is checked here for every route, because one taken from a zip is stored without
  // a look at its version.
  const char* release =
      executable.present ? identify_executable(executable.data.data(), executable.data.size()) : nullptr;
  if (result == 0 && release) {
    // The required files come first in the manifest. The first one absent is named; files after
    // them may be missing without failing the copy.
    for (int i = 0; i < MANIFEST_REQUIRED; ++i) {
      if (!copy_table()[i].present) {
        std::snprintf(message, capacity, "Your copy is missing %s.", copy_table()[i].name);
        return -1;
      }
    }
    std::snprintf(message, capacity, "Korvan %s", release);
    return 0;
  }
  std::snprintf(message, capacity, "%s", executable.present && !release ? MSG_UNSUPPORTED : MSG_NOT_FOUND);
  return -1;
}
