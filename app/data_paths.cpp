/*
 * Builds ordered lists of folders and SoundFont paths, then probes them by opening files.
 * program_data_folders reads the environment and passes it to program_data_folders_from; the
 * installed_* searches walk the resulting list and stop at the first hit, so list order is
 * priority. Nothing is remembered between calls, and an empty string is the answer when no place
 * fits.
 */
#include "app/data_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/executable.h"
#include "app/folders.h"
#include "app/utf8_path.h"

#ifndef KRV_DATA_FROM_BIN
#error "KRV_DATA_FROM_BIN: the data folder relative to the installed program's folder"
#endif
#ifndef KRV_DATA_NAME
#error "KRV_DATA_NAME: the name of the program's data folder"
#endif

namespace {

bool opens_for_reading(const std::string& path) {
  // Opening is the test, so a file that exists but may not be read is passed over.
  FILE* file = open_regular_file(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool is_set(const char* value) { return value && *value; }

// Entries of a colon-separated list; empty entries are skipped.
std::vector<std::string> split_list(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text;; ++p) {
    // The terminator counts as a separator too, which stores the last entry: "/a::/b" gives "/a"
    // and "/b".
    if (*p == ':' || *p == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return items;
}

// "/usr/share//" becomes "/usr/share", while "/" stays as it is because one character is always
// kept.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::vector<std::string> xdg_data_roots(const char* data_home, const char* home, const char* data_dirs) {
  std::vector<std::string> roots;
  // With neither variable set there is no per-user root, and the list starts with the system ones.
  if (is_set(data_home))
    roots.push_back(without_trailing_slash(data_home));
  else if (is_set(home))
    roots.push_back(without_trailing_slash(home) + "/.local/share");
  for (const std::string& dir : split_list(is_set(data_dirs) ? data_dirs : "/usr/local/share:/usr/share"))
    roots.push_back(without_trailing_slash(dir));
  return roots;
}

std::vector<std::string> program_data_folders_from(const char* base_folder, const char* data_home,
                                                   const char* home, const char* data_dirs) {
  std::vector<std::string> folders;
  // The relative path is appended without a separator, so one of the two must supply the slash.
  // Normalising folds ".." by text alone: "/opt/bin/../share" becomes "/opt/share".
  if (is_set(base_folder))
    folders.push_back(
        utf8_string(utf8_path(std::string(base_folder) + KRV_DATA_FROM_BIN).lexically_normal()));
  for (const std::string& root : xdg_data_roots(data_home, home, data_dirs))
    folders.push_back(root + "/" KRV_DATA_NAME);
  return folders;
}

std::vector<std::string> program_data_folders(const char* base_folder) {
  return program_data_folders_from(base_folder, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                   std::getenv("XDG_DATA_DIRS"));
}

std::string installed_standin_folder(const std::vector<std::string>& data_folders) {
  for (const std::string& folder : data_folders) {
    const std::string game = folder + "/game";
    const std::string exe = game + "/KORVAN.EXE";
    // file_size gives -1 on failure, which is no supported size. The content is not hashed here;
    // load_game_executable does that later.
    if (opens_for_reading(exe) && is_supported_size(file_size(exe.c_str()))) return game;
  }
  return {};
}

std::string installed_translation_folder(const std::vector<std::string>& data_folders) {
  for (const std::string& folder : data_folders) {
    if (opens_for_reading(folder + "/tr/METINLER.TXT")) return folder + "/tr";
  }
  return {};
}

std::string installed_soundfont(const std::vector<std::string>& data_folders) {
  for (const std::string& folder : data_folders) {
    const std::string path = folder + "/GeneralUser-GS.sf2";
    if (opens_for_reading(path)) return path;
  }
  return {};
}

std::vector<std::string> system_soundfont_places(const std::vector<std::string>& xdg_roots) {
  // Fixed paths go first. A root of "/usr/share" adds some of them again, which changes nothing
  // for a search that stops at the first hit.
  std::vector<std::string> places = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/soundfonts/default.sf2",    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",
  };
  for (const std::string& root : xdg_roots) {
    for (const char* sub : {"/sounds/sf2", "/sounds/sf3", "/soundfonts"}) {
      const std::string folder = root + sub;
      for (const char* name : {"default-GM.sf2", "default-GM.sf3", "default.sf2", "FluidR3_GM.sf2"})
        places.push_back(folder + "/" + name);
      std::vector<std::string> found;
      std::error_code error;
      // With the error_code argument a folder that does not exist gives an empty range instead of
      // an exception.
      for (const auto& entry : std::filesystem::directory_iterator(utf8_path(folder), error)) {
        // The comparison is case-sensitive: "x.SF2" is not listed.
        const std::string extension = utf8_string(entry.path().extension());
        if (extension == ".sf2" || extension == ".sf3") found.push_back(utf8_string(entry.path()));
      }
      // Directory order is unspecified; sorting makes the choice repeatable.
      std::sort(found.begin(), found.end());
      places.insert(places.end(), found.begin(), found.end());
    }
  }
  return places;
}

std::string first_readable(const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    if (opens_for_reading(place)) return place;
  }
  return {};
}
