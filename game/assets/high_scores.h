// The high-score table: fifteen names with scores, best first, kept in game memory in
// the layout of the high-score file.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr int32_t HIGH_SCORE_ENTRIES = 15;
inline constexpr uint32_t HIGH_SCORE_ENTRY_SIZE = 44;
inline constexpr uint32_t HIGH_SCORE_NAME_SIZE = 40;  // NUL-terminated, Windows-1254
inline constexpr uint32_t HIGH_SCORE_TABLE_SIZE = HIGH_SCORE_ENTRIES * HIGH_SCORE_ENTRY_SIZE;

// Name of the high-score file (a game-memory string).
inline constexpr uint32_t HIGH_SCORE_FILE_NAME_OFFSET = 5820;

// One entry of the table: `name` (40 bytes) then `score` (32-bit unsigned).
struct HighScoreEntry {
  uint32_t offset;
  uint8_t* name() const { return mem_bytes_mut(offset, HIGH_SCORE_NAME_SIZE); }
  U32Field score() const { return U32Field{offset + HIGH_SCORE_NAME_SIZE}; }
};

inline constexpr uint32_t HIGH_SCORES_OFFSET = 117960;
inline HighScoreEntry high_score(int32_t index) {
  if (index < 0 || index >= HIGH_SCORE_ENTRIES)
    game_memory_fault(HIGH_SCORES_OFFSET + static_cast<uint32_t>(index) * HIGH_SCORE_ENTRY_SIZE,
                      HIGH_SCORE_ENTRY_SIZE);
  return HighScoreEntry{HIGH_SCORES_OFFSET + static_cast<uint32_t>(index) * HIGH_SCORE_ENTRY_SIZE};
}

// Game-memory strings of the default names, entry 0 to 14.
inline constexpr uint32_t DEFAULT_HIGH_SCORE_NAMES[HIGH_SCORE_ENTRIES] = {
    6276, 6236, 6204, 6164, 6124, 6084, 6044, 6012, 5976, 5948, 5908, 5868, 5832, 5908, 5908};

// Fills the table with the default names and scores 150, 140, ... 10, and creates the
// file with it when the file cannot be read: 0, or write_high_scores()'s failure.
int32_t init_high_scores();
// Reads the file into the table: only whole entries, so a short file fills the first
// entries and leaves the rest. 0, or -1 when the file cannot be opened.
int32_t read_high_scores();
// Writes the whole table. 0, -1 when the file cannot be opened, -2 on a short write.
int32_t write_high_scores();

// The place `value` would take in the table: one below the lowest entry with a
// greater score (so above every equal one), or -1 when it is below the last entry.
// Scores compare unsigned.
int32_t high_score_place(uint32_t value);
// Puts `name` (up to its NUL, at most HIGH_SCORE_NAME_SIZE - 1 bytes) and `value`
// into the table at its place; the entries below move down one and the last drops
// out. The place, or -1 when the score does not reach the table (nothing changes).
int32_t insert_high_score(const char* name, uint32_t value);
