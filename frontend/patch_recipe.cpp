#include "frontend/patch_recipe.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/executable.h"
#include "app/folders.h"

namespace {

constexpr size_t OUTPUT_FOLDER_CAPACITY = 1100;
constexpr const char* TEXT_FILE_NAME = "METINLER.TXT";

char g_output_folder[OUTPUT_FOLDER_CAPACITY];

// Reads the table front to back; every read checks the remaining length first.
struct TableReader {
  const uint8_t* at;
  size_t left;

  bool take(size_t n, const uint8_t*& out) {
    if (n > left) return false;
    out = at;
    at += n;
    left -= n;
    return true;
  }
  bool u8(uint32_t& out) {
    const uint8_t* p = nullptr;
    if (!take(1, p)) return false;
    out = p[0];
    return true;
  }
  bool u32(uint32_t& out) {
    const uint8_t* p = nullptr;
    if (!take(4, p)) return false;
    out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return true;
  }
  bool digest(char (&out)[DIGEST_HEX_CAPACITY]) {
    const uint8_t* p = nullptr;
    if (!take(32, p)) return false;
    static constexpr char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
      out[2 * i] = HEX[p[i] >> 4];
      out[2 * i + 1] = HEX[p[i] & 15];
    }
    out[64] = '\0';
    return true;
  }
};

// The names become file names in the output folder: nothing that could leave it.
bool usable_name(const uint8_t* name, size_t length) {
  if (length == 0 || length >= PATCH_NAME_CAPACITY) return false;
  for (size_t i = 0; i < length; ++i)
    if (name[i] == 0 || name[i] == '/' || name[i] == '\\' || name[i] == ':') return false;
  const bool dots = (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
  return !dots;
}

uint32_t read_u16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
uint32_t read_u32(const uint8_t* p) { return read_u16(p) | read_u16(p + 2) << 16; }

bool digest_is(const std::vector<uint8_t>& bytes, const char* expected) {
  char hex[DIGEST_HEX_CAPACITY];
  sha256_hex(bytes.data(), bytes.size(), hex);
  return std::strcmp(hex, expected) == 0;
}

// The whole of `name` (in any case) in `folder`, when it has 1 ... `limit` bytes and
// reads completely. Larger files are not read at all: no digest of them can match.
bool read_folder_file(const char* folder, const char* name, size_t limit, std::vector<uint8_t>& out) {
  out.clear();
  FILE* file = open_in_folder(folder, name, "rb");
  if (!file) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  bool ok = false;
  if (size > 0 && static_cast<unsigned long>(size) <= limit && std::fseek(file, 0, SEEK_SET) == 0) {
    out.resize(static_cast<size_t>(size));
    ok = std::fread(out.data(), 1, out.size(), file) == out.size();
  }
  std::fclose(file);
  if (!ok) out.clear();
  return ok;
}

bool file_matches(const char* folder, const char* name, uint32_t size, const char* digest) {
  std::vector<uint8_t> bytes;
  return read_folder_file(folder, name, size, bytes) && bytes.size() == size && digest_is(bytes, digest);
}

// folder + "/" + name; false when the path does not fit the program's path buffers.
bool file_path(char (&out)[PATH_CAPACITY], const char* folder, const char* name) {
  const int n = std::snprintf(out, sizeof out, "%s/%s", folder, name);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// True when both streams hold the same bytes to their ends.
bool same_contents(FILE* a, FILE* b) {
  uint8_t chunk_a[16384], chunk_b[16384];
  for (;;) {
    const size_t got_a = std::fread(chunk_a, 1, sizeof chunk_a, a);
    const size_t got_b = std::fread(chunk_b, 1, sizeof chunk_b, b);
    if (got_a != got_b || std::memcmp(chunk_a, chunk_b, got_a) != 0) return false;
    if (got_a < sizeof chunk_a) return !std::ferror(a) && !std::ferror(b);
  }
}

// Copies the text file without holding it whole: it is the one input of unbounded
// size. Through the shared replacing writer, so a failed write never leaves a
// half-written file. 0, or -1 when the source cannot be read, or the errno of the
// failed write.
int copy_text_file(const char* source_folder, const char* output_folder) {
  char target[PATH_CAPACITY];
  if (!file_path(target, output_folder, TEXT_FILE_NAME)) return ENAMETOOLONG;
  FILE* in = open_in_folder(source_folder, TEXT_FILE_NAME, "rb");
  if (!in) return -1;
  // A copy that is already the same is left as it is: rewriting it on every start
  // would wait for the disk twice before the first frame, for nothing.
  if (FILE* existing = std::fopen(target, "rb")) {
    const bool same = same_contents(in, existing);
    std::fclose(existing);
    if (same && std::ftell(in) > 0) {
      std::fclose(in);
      return 0;
    }
    if (std::fseek(in, 0, SEEK_SET) != 0) {
      std::fclose(in);
      return -1;
    }
  }
  ReplacingFile out;
  if (replace_begin(out, target) != REPLACE_OK) {
    std::fclose(in);
    return out.error;
  }
  uint8_t chunk[16384];
  size_t total = 0;
  bool written = true;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (got > 0 && !replace_write(out, chunk, got)) written = false;
    total += got;
    if (got < sizeof chunk || !written) break;
  }
  const bool read = !std::ferror(in) && total > 0;
  std::fclose(in);
  if (!written || !read) {
    replace_abandon(out);
    return written ? -1 : out.error;
  }
  return replace_commit(out) == REPLACE_OK ? 0 : out.error;
}

enum PrepareResult { PREPARED, PENDING, NOT_RECOGNISED, NOT_WRITTEN };

// Builds one entry into the output folder: PREPARED when the folder holds the right
// file; PENDING when the rebuilt file is written to its temporary file in `pending`,
// to be committed with the others; NOT_WRITTEN (errno the cause) when it was rebuilt but
// could not be stored.
PrepareResult prepare_file(const PatchFile& file, const char* output_folder, const char* game_folder,
                           ReplacingFile& pending) {
  if (file_matches(output_folder, file.name, file.output_size, file.output_digest)) return PREPARED;
  size_t largest_input = 0;
  for (const PatchRecipe& recipe : file.recipes)
    largest_input = std::max<size_t>(largest_input, recipe.input_size);
  std::vector<uint8_t> input;
  if (!read_folder_file(game_folder, file.name, largest_input, input)) return NOT_RECOGNISED;
  char target[PATH_CAPACITY];
  if (!file_path(target, output_folder, file.name)) {
    errno = ENAMETOOLONG;
    return NOT_WRITTEN;
  }
  std::vector<uint8_t> output;
  for (const PatchRecipe& recipe : file.recipes) {
    if (rebuild_patched_file(file, recipe, input.data(), input.size(), output) != RECIPE_OK) continue;
    // A wrong-case spelling of the name would shadow the new file in the lookup.
    char existing[PATH_CAPACITY];
    if (find_in_folder(output_folder, file.name, existing, sizeof existing) &&
        std::strcmp(existing, target) != 0)
      std::remove(existing);
    if (replace_begin(pending, target) != REPLACE_OK) {
      errno = pending.error;
      return NOT_WRITTEN;
    }
    if (!replace_write(pending, output.data(), output.size())) {
      const int error = pending.error;
      replace_abandon(pending);
      errno = error;
      return NOT_WRITTEN;
    }
    return PENDING;
  }
  return NOT_RECOGNISED;
}

// A file left from an earlier start that is not the Turkish file this table makes
// would be read instead of the game's own; the game is to use its own version.
void remove_stale_file(const char* output_folder, const char* name) {
  char existing[PATH_CAPACITY];
  if (find_in_folder(output_folder, name, existing, sizeof existing)) std::remove(existing);
}

}  // namespace

int read_patch_table(const uint8_t* table, size_t size, std::vector<PatchFile>& files) {
  files.clear();
  TableReader reader{table, table ? size : 0};
  while (reader.left > 0) {
    PatchFile file;
    uint32_t name_length = 0, recipe_count = 0;
    const uint8_t* name = nullptr;
    if (!reader.u8(name_length) || !reader.take(name_length, name)) return PATCH_TABLE_TRUNCATED;
    if (!usable_name(name, name_length)) return PATCH_TABLE_BAD_NAME;
    std::memcpy(file.name, name, name_length);
    file.name[name_length] = '\0';
    if (!reader.u32(file.output_size) || !reader.digest(file.output_digest) || !reader.u8(recipe_count))
      return PATCH_TABLE_TRUNCATED;
    for (uint32_t r = 0; r < recipe_count; ++r) {
      PatchRecipe recipe;
      if (!reader.u32(recipe.input_size) || !reader.digest(recipe.input_digest) ||
          !reader.u32(recipe.operations_length) || !reader.take(recipe.operations_length, recipe.operations))
        return PATCH_TABLE_TRUNCATED;
      file.recipes.push_back(recipe);
    }
    files.push_back(std::move(file));
  }
  return PATCH_TABLE_OK;
}

int run_patch_operations(const uint8_t* operations, size_t operations_length, const uint8_t* input,
                         size_t input_size, std::vector<uint8_t>& output, uint32_t output_size) {
  output.clear();
  size_t at = 0;
  while (at < operations_length) {
    const uint8_t op = operations[at++];
    if (op == 0) return output.size() == output_size ? RECIPE_OK : RECIPE_SHORT_OUTPUT;
    if (op == 1) {
      if (operations_length - at < 6) return RECIPE_NO_END;
      const size_t from = read_u32(operations + at), length = read_u16(operations + at + 4);
      at += 6;
      if (from > input_size || length > input_size - from) return RECIPE_COPY_OUTSIDE_INPUT;
      if (length > output_size - output.size()) return RECIPE_PAST_OUTPUT;
      output.insert(output.end(), input + from, input + from + length);
    } else if (op == 2) {
      if (operations_length - at < 2) return RECIPE_NO_END;
      const size_t length = read_u16(operations + at);
      at += 2;
      if (length > output_size - output.size()) return RECIPE_PAST_OUTPUT;
      if (length > operations_length - at) return RECIPE_NO_END;
      output.insert(output.end(), operations + at, operations + at + length);
      at += length;
    } else {
      return RECIPE_UNKNOWN_OPCODE;
    }
  }
  return RECIPE_NO_END;
}

int rebuild_patched_file(const PatchFile& file, const PatchRecipe& recipe, const uint8_t* input,
                         size_t input_size, std::vector<uint8_t>& output) {
  output.clear();
  if (input == nullptr || input_size != recipe.input_size) return RECIPE_WRONG_INPUT;
  char hex[DIGEST_HEX_CAPACITY];
  sha256_hex(input, input_size, hex);
  if (std::strcmp(hex, recipe.input_digest) != 0) return RECIPE_WRONG_INPUT;
  const int result = run_patch_operations(recipe.operations, recipe.operations_length, input, input_size,
                                          output, file.output_size);
  if (result != RECIPE_OK) {
    output.clear();
    return result;
  }
  if (!digest_is(output, file.output_digest)) {
    output.clear();
    return RECIPE_WRONG_OUTPUT;
  }
  return RECIPE_OK;
}

const char* prepare_translation_folder(const uint8_t* table, size_t table_size, const char* source_folder,
                                       const char* game_folder) {
  if (source_folder == nullptr || *source_folder == '\0') return nullptr;
  std::vector<PatchFile> files;
  if (read_patch_table(table, table_size, files) != PATCH_TABLE_OK) return nullptr;

  bool ready = true;
  for (const PatchFile& file : files) {
    if (!file_matches(source_folder, file.name, file.output_size, file.output_digest)) {
      ready = false;
      break;
    }
  }
  if (ready) return source_folder;

  const char* user = user_folder();
  if (user == nullptr) return nullptr;
  const int length = std::snprintf(g_output_folder, sizeof g_output_folder, "%str", user);
  // The program keeps the translation folder in a path buffer: a cut path would point elsewhere.
  if (length <= 0 || static_cast<size_t>(length) >= PATH_CAPACITY) return nullptr;
  SDL_CreateDirectory(g_output_folder);

  if (const int copied = copy_text_file(source_folder, g_output_folder); copied != 0) {
    if (copied > 0)
      std::fprintf(stderr, "Korvan: Türkçe katman: %s yazılamadı (%s)\n", TEXT_FILE_NAME,
                   std::strerror(copied));
    return nullptr;
  }

  const char* game = game_folder != nullptr ? game_folder : "";
  const auto not_written = [](const char* name, int error) {
    remove_stale_file(g_output_folder, name);
    std::fprintf(stderr, "Korvan: Türkçe katman: %s yazılamadı (%s)\n", name, std::strerror(error));
  };
  // The rebuilt files are committed as one set: their writing started together and their
  // folder flushed once, and each still whole or not there after a crash.
  std::vector<ReplacingFile> pending;
  std::vector<const char*> pending_names;
  pending.reserve(files.size());
  for (const PatchFile& file : files) {
    ReplacingFile written;
    const PrepareResult result = prepare_file(file, g_output_folder, game, written);
    if (result == PREPARED) continue;
    if (result == PENDING) {
      pending.push_back(written);
      pending_names.push_back(file.name);
      continue;
    }
    if (result == NOT_WRITTEN) {
      not_written(file.name, errno);
    } else {
      remove_stale_file(g_output_folder, file.name);
      std::fprintf(stderr, "Korvan: Türkçe katman: %s kurulamadı (oyun dosyası tanınmadı)\n", file.name);
    }
  }
  std::vector<int> results(pending.size());
  replace_commit_all(pending.data(), pending.size(), results.data());
  for (size_t i = 0; i < pending.size(); ++i)
    if (results[i] != REPLACE_OK) not_written(pending_names[i], pending[i].error);
  return g_output_folder;
}
