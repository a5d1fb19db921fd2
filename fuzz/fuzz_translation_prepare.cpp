// The translation preparation over a patch table: whatever the table says, the
// output folder only ever holds the text file and files that carry their entry's
// digest, nothing is left half-written, and nothing lands outside the folder.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "frontend/patch_recipe.h"
#include "fuzz/support.h"

namespace fs = std::filesystem;

namespace {

bool has_digest(const fuzz::Bytes& bytes, const char* digest) {
  char hex[DIGEST_HEX_CAPACITY];
  sha256_hex(bytes.data(), bytes.size(), hex);
  return std::strcmp(hex, digest) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = [] {
    const std::string folder = fuzz::scratch_path("source", true);
    const fuzz::Bytes text = fuzz::read_file(std::string(KRV_BUILD_DIR) + "/tr/METINLER.TXT");
    FUZZ_CHECK(!text.empty());
    fuzz::write_file(folder + "/METINLER.TXT", text.data(), text.size());
    return folder;
  }();
  static const fuzz::Bytes source_text = fuzz::read_file(source + "/METINLER.TXT");
  static const std::string game = fuzz::standin("game");
  const std::string user = fuzz::scratch_path("user");
  std::error_code ignored;
  fs::remove_all(user, ignored);
  fs::create_directories(user);
  set_user_folder(user.c_str());

  const char* folder = prepare_translation_folder(data, size, source.c_str(), game.c_str());
  std::vector<PatchFile> files;
  const bool table_ok = read_patch_table(data, size, files) == PATCH_TABLE_OK;
  const std::string output = user + "/tr";
  if (folder == nullptr) {
    FUZZ_CHECK(!table_ok);
  } else {
    FUZZ_CHECK(table_ok);
    // Only an empty table finds the source folder ready (the source holds no Turkish files).
    FUZZ_CHECK(folder == source ? files.empty() : output == folder);
  }

  // Nothing but the output folder in the per-user folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(user)) FUZZ_CHECK(entry.path() == output);
  if (!fs::exists(output)) return 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
    const std::string name = entry.path().filename().string();
    const fuzz::Bytes bytes = fuzz::read_file(entry.path().string());
    if (name == "METINLER.TXT") {
      FUZZ_CHECK(bytes == source_text);
      continue;
    }
    // The table's later entry of a name decides, as the last one written wins.
    bool matches = false;
    for (const PatchFile& file : files)
      if (name == file.name && bytes.size() == file.output_size && has_digest(bytes, file.output_digest))
        matches = true;
    FUZZ_CHECK(matches);
  }
  return 0;
}
