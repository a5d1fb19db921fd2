/*
 * Keeps the score table in game memory and carries it to and from its file. Placing a score relies
 * on the entries already being in descending order: the defaults and insertions keep that order,
 * while reading takes the file's order as it is. An insertion changes memory only, so
 * write_high_scores() must follow for it to last.
 */
#include "game/assets/high_scores.h"

#include <cstdio>
#include <cstring>

#include "game/assets/picture.h"

namespace {

const char* file_name() { return mem_string(HIGH_SCORE_FILE_NAME_OFFSET); }

// The drawing code measures names up to their NUL; a name field without one would
// run into the score.
void terminate_name(const HighScoreEntry& entry) {
  uint8_t* name = entry.name();
  // A name that fills all 40 bytes loses its last one to the NUL; a terminated name is left alone.
  if (std::memchr(name, 0, HIGH_SCORE_NAME_SIZE) == nullptr) name[HIGH_SCORE_NAME_SIZE - 1] = 0;
}

}  // namespace

int32_t init_high_scores() {
  for (int32_t k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    const HighScoreEntry entry = high_score(k);
    uint8_t* name = entry.name();
    std::memset(name, 0, HIGH_SCORE_NAME_SIZE);
    const char* default_name = mem_string(DEFAULT_HIGH_SCORE_NAMES[k]);
    // At most 39 bytes are copied into the cleared field, so a NUL always remains.
    std::memcpy(name, default_name, strnlen(default_name, HIGH_SCORE_NAME_SIZE - 1));
    entry.score().set(static_cast<uint32_t>(150 - 10 * k));
  }
  // data_file_exists() returns 0 for a readable file, so defaults are written only when there is
  // none to read.
  return data_file_exists(file_name()) != 0 ? write_high_scores() : 0;
}

int32_t read_high_scores() {
  FILE* file = open_data_file(file_name(), read_mode());
  if (file == nullptr) return -1;
  loader_stream.set(file);
  uint8_t raw[HIGH_SCORE_ENTRY_SIZE];
  for (int32_t k = 0; k < HIGH_SCORE_ENTRIES; ++k) {
    // Reading through raw keeps a partial entry out of the table: a 100-byte file replaces entries
    // 0 and 1 and its last 12 bytes are dropped.
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) break;
    const HighScoreEntry entry = high_score(k);
    std::memcpy(mem_bytes_mut(entry.offset, HIGH_SCORE_ENTRY_SIZE), raw, sizeof raw);
    terminate_name(entry);
  }
  std::fclose(file);
  loader_stream.clear();
  return 0;
}

int32_t write_high_scores() {
  // Replaced through a temporary file: a failed save keeps the previous table whole.
  return replace_data_file(file_name(), mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE),
                           HIGH_SCORE_TABLE_SIZE);
}

int32_t high_score_place(uint32_t value) {
  if (value < high_score(HIGH_SCORE_ENTRIES - 1).score().get()) return -1;
  // Climbs past equal and lower scores. Against the default table, 120 equals entry 3 and stops
  // below the 130 of entry 2, so it takes place 3.
  int32_t place = HIGH_SCORE_ENTRIES - 1;
  while (place > 0 && high_score(place - 1).score().get() <= value) --place;
  return place;
}

int32_t insert_high_score(const char* name, uint32_t value) {
  const int32_t place = high_score_place(value);
  if (place < 0) return -1;
  // Working from the bottom up copies each entry before it is overwritten; for the last place
  // nothing moves.
  for (int32_t k = HIGH_SCORE_ENTRIES - 1; k > place; --k)
    std::memcpy(mem_bytes_mut(high_score(k).offset, HIGH_SCORE_ENTRY_SIZE),
                mem_bytes(high_score(k - 1).offset, HIGH_SCORE_ENTRY_SIZE), HIGH_SCORE_ENTRY_SIZE);
  const HighScoreEntry entry = high_score(place);
  // The bytes after the NUL are cleared, so the file holds nothing of older names.
  uint8_t* field = entry.name();
  std::memset(field, 0, HIGH_SCORE_NAME_SIZE);
  std::memcpy(field, name, strnlen(name, HIGH_SCORE_NAME_SIZE - 1));
  entry.score().set(value);
  return place;
}
