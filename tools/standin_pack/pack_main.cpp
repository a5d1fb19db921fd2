// krv_pack: the packed forms of the stand-in game (installer, zip), its Turkish
// text table, and the built-in tables derived from them.
//
//   krv_pack texts <METINLER.TXT source> <output>
//   krv_pack uninstaller <output>
//   krv_pack installer <game folder> <UNINST.EXE> <output>
//   krv_pack zip <game folder> <folder name inside the zip> <output>
//   krv_pack installer-table <installer> <game folder> <UNINST.EXE> <output .cpp>
//   krv_pack patch-table <Turkish folder> <output .cpp> <plain folder>...
//
// The table commands work on any copy: given the genuine installer or files they
// derive the genuine tables.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "prepare/manifest.h"
#include "tools/standin_pack/installer.h"
#include "tools/standin_pack/pack_io.h"
#include "tools/standin_pack/patch_recipe.h"
#include "tools/standin_pack/stub_exe.h"
#include "tools/standin_pack/text_table.h"
#include "tools/standin_pack/zip_writer.h"

namespace {

// Stored as the last entry's name whatever the uninstaller is called on disk, and compared again
// when the installer table is checked.
constexpr std::string_view UNINSTALLER_NAME = "UNINST.EXE";

// A missing file and an unreadable one both come back as nothing, without a message, because
// callers differ: a plain folder may lack a file, a game folder may not.
std::optional<PackFile> load_named(const std::string& folder, std::string_view name) {
  std::optional<std::string> path = find_file_nocase(folder, std::string(name));
  std::optional<Bytes> data = path ? read_whole_file(*path) : std::nullopt;
  if (!data) return std::nullopt;
  // The requested spelling is kept, not the one on disk, so later comparisons by name can be
  // exact.
  return PackFile{std::string(name), std::move(*data)};
}

// The 48 game files: in manifest order, or in installer order (the high-score
// file first) when `installer_order` is set.
std::optional<std::vector<PackFile>> load_game_files(const std::string& folder, bool installer_order) {
  std::vector<std::string_view> names;
  if (installer_order) names.push_back("TALLY.DAT");
  for (std::string_view name : MANIFEST_NAMES) {
    // The high-score file is already at the front in installer order; skipping it here keeps it
    // from being packed twice.
    if (!installer_order || name != "TALLY.DAT") names.push_back(name);
  }
  std::vector<PackFile> files;
  for (std::string_view name : names) {
    std::optional<PackFile> file = load_named(folder, name);
    // An empty file counts as unreadable, and one bad file rejects the whole set, so no command
    // packs a partial game.
    if (!file || file->data.empty()) {
      tool_error("cannot read " + std::string(name) + " in " + folder);
      return std::nullopt;
    }
    files.push_back(std::move(*file));
  }
  return files;
}

std::optional<std::vector<PackFile>> load_installer_files(const std::string& folder,
                                                          const std::string& uninstaller) {
  std::optional<std::vector<PackFile>> files = load_game_files(folder, true);
  std::optional<Bytes> uninst = read_whole_file(uninstaller);
  if (!files || !uninst) {
    // Only the uninstaller needs a message here, since load_game_files has already named the file
    // it could not read.
    if (!uninst) tool_error("cannot read " + uninstaller);
    return std::nullopt;
  }
  // Appended after the game files because the installer order ends with the uninstaller.
  files->push_back({std::string(UNINSTALLER_NAME), std::move(*uninst)});
  return files;
}

int command_texts(const std::string& source, const std::string& output) {
  std::optional<Bytes> text = read_whole_file(source);
  if (!text || text->empty()) {
    tool_error("cannot read " + source);
    return 1;
  }
  std::vector<std::string> problems = check_text_table(std::string(text->begin(), text->end()));
  // All problems are printed before giving up, so one run shows everything there is to correct in
  // the source.
  for (const std::string& problem : problems) tool_error(source + ": " + problem);
  if (!problems.empty()) return 1;
  // The checked bytes are written out unchanged; the step validates and copies but converts
  // nothing.
  return write_file_atomic(output, text->data(), text->size()) ? 0 : 1;
}

int command_uninstaller(const std::string& output) {
  Bytes image = make_uninstaller();
  return write_file_atomic(output, image.data(), image.size()) ? 0 : 1;
}

int command_installer(const std::string& folder, const std::string& uninstaller, const std::string& output) {
  std::optional<std::vector<PackFile>> files = load_installer_files(folder, uninstaller);
  if (!files) return 1;
  std::optional<Bytes> installer = build_installer(*files);
  // build_installer prints the figures itself when the streams do not fit, so only the exit status
  // is left to set.
  if (!installer) return 1;
  return write_file_atomic(output, installer->data(), installer->size()) ? 0 : 1;
}

int command_zip(const std::string& folder, const std::string& inner, const std::string& output) {
  // The zip takes manifest order and leaves out the uninstaller, unlike the installer.
  std::optional<std::vector<PackFile>> files = load_game_files(folder, false);
  if (!files) return 1;
  Bytes zip = build_zip(inner, *files);
  return write_file_atomic(output, zip.data(), zip.size()) ? 0 : 1;
}

// Works from a finished installer rather than from build_installer's own bookkeeping: the offsets
// are found by decoding its streams against the given files, so those files must match what was
// packed.
int command_installer_table(const std::string& installer_path, const std::string& folder,
                            const std::string& uninstaller, const std::string& output) {
  std::optional<Bytes> installer = read_whole_file(installer_path);
  if (!installer) {
    tool_error("cannot read " + installer_path);
    return 1;
  }
  std::optional<std::vector<PackFile>> files = load_installer_files(folder, uninstaller);
  if (!files) return 1;
  std::optional<std::vector<StreamRow>> rows = find_installer_streams(*installer, *files);
  if (!rows) return 1;
  // The count is tested first, so front() and back() are never called on an empty list. Only the
  // two ends are compared by name; the rows between them are taken in the order found.
  if (rows->size() != INSTALLER_FILE_COUNT || rows->front().name != "TALLY.DAT" ||
      rows->back().name != UNINSTALLER_NAME) {
    tool_error("the installer's streams are not in the expected order");
    return 1;
  }
  // Taken over the whole installer, not over the streams, so the digest identifies the exact copy
  // that the offsets belong to.
  std::string digest = sha256_hex_of(installer->data(), installer->size());
  return write_file_atomic(output, installer_table_cpp(*rows, digest)) ? 0 : 1;
}

// Makes one entry per patched file: the Turkish version is the output, and each distinct plain
// version found in the folders is an input with a recipe of its own.
int command_patch_table(const std::string& turkish, const std::string& output,
                        const std::vector<std::string>& plain_folders) {
  std::vector<PatchEntry> entries;
  for (std::string_view name : PATCHED_FILES) {
    std::optional<PackFile> patched = load_named(turkish, name);
    if (!patched || patched->data.empty()) {
      tool_error("cannot read the Turkish " + std::string(name) + " in " + turkish);
      return 1;
    }
    PatchEntry entry{std::string(name), std::move(patched->data), {}};
    for (const std::string& folder : plain_folders) {
      std::optional<PackFile> plain = load_named(folder, name);
      // A plain folder need not hold every patched file; it simply adds no input for this one.
      if (!plain || plain->data.empty()) continue;
      bool known = false;
      // Identical copies would only repeat a recipe: with three folders of which two hold the same
      // bytes, the entry gets two inputs, in the order the folders were given.
      for (const Bytes& input : entry.inputs) known = known || input == plain->data;
      if (!known) entry.inputs.push_back(std::move(plain->data));
    }
    // A recipe copies from a plain file, so an entry without one could never be applied and the
    // whole table is refused.
    if (entry.inputs.empty()) {
      tool_error("no plain " + std::string(name) + " to start a recipe from");
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  // Each recipe is replayed and compared with its Turkish file in here, so a table that fails to
  // rebuild one is never written.
  std::optional<Bytes> table = build_patch_table(entries);
  if (!table) return 1;
  return write_file_atomic(output, patch_table_cpp(*table)) ? 0 : 1;
}

int usage() {
  std::fputs(
      "usage: krv_pack texts SOURCE OUTPUT\n"
      "       krv_pack uninstaller OUTPUT\n"
      "       krv_pack installer GAME_FOLDER UNINST.EXE OUTPUT\n"
      "       krv_pack zip GAME_FOLDER INNER_FOLDER OUTPUT\n"
      "       krv_pack installer-table INSTALLER GAME_FOLDER UNINST.EXE OUTPUT.cpp\n"
      "       krv_pack patch-table TURKISH_FOLDER OUTPUT.cpp PLAIN_FOLDER...\n",
      stderr);
  // Status 2 marks a wrong command line, apart from the 1 that commands return for failed work.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so the sizes tested below count the command word plus its
  // operands: "zip" with three operands is 4.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& command = args[0];
  if (command == "texts" && args.size() == 3) return command_texts(args[1], args[2]);
  if (command == "uninstaller" && args.size() == 2) return command_uninstaller(args[1]);
  if (command == "installer" && args.size() == 4) return command_installer(args[1], args[2], args[3]);
  if (command == "zip" && args.size() == 4) return command_zip(args[1], args[2], args[3]);
  if (command == "installer-table" && args.size() == 5) {
    return command_installer_table(args[1], args[2], args[3], args[4]);
  }
  // At least 4 means the Turkish folder, the output and one or more plain folders; everything from
  // the fourth argument on is a plain folder.
  if (command == "patch-table" && args.size() >= 4) {
    return command_patch_table(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  // Reached for an unknown command and also for a known one with the wrong number of operands.
  return usage();
}
