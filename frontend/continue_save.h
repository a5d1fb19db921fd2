// The continue save "devam.ini": level, score and lives of a game left with the ESC
// menu's save-and-quit button, offered by the start menu and taken by the next game.
#pragma once

#include <cstdint>

struct ContinueData {
  int32_t level = 0;  // 0..49
  uint32_t score = 0;
  int32_t lives = 0;  // 1..20
};

inline constexpr int32_t CONTINUE_LEVEL_LIMIT = 50;
inline constexpr int32_t CONTINUE_LIVES_MAX = 20;

// 1 when the save was written (only during play).
int continue_write();
// 1 and the values when "devam.ini" holds a valid save, else 0. The save is read only
// where continue_write puts it (the per-user folder when there is one).
int continue_read(ContinueData* out);
// Play's start-of-game hook: with a pending continue request, takes level, score and
// lives from a valid save and deletes it. Clears the request either way.
void continue_apply();
// 1 while the next game is to start from the save (set by continue_request()).
int continue_is_requested();
