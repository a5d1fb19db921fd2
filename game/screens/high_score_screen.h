// The high-score screen (mode 3) as the mode machine calls it: name entry when the
// score reaches the table, otherwise the score; then the table; then the title.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

// 1 while a name is being typed into the table.
inline constexpr I32Field name_entry{118672};
// The name being typed: at most NAME_ENTRY_LIMIT bytes and its NUL.
inline constexpr int32_t NAME_ENTRY_LIMIT = 30;
inline constexpr GameArray<uint8_t, NAME_ENTRY_LIMIT + 1> entered_name{118624};
inline constexpr I32Field name_length{118664};
inline constexpr I32Field caret_shown{118668};
// Game clock of the last caret blink or colour step.
inline constexpr U32Field screen_ms{118676};
inline constexpr I32Field table_shown{118680};
// Place 0 ... 14 of the entry just made, or -1.
inline constexpr I32Field new_place{118684};

inline constexpr uint32_t CARET_BLINK_MS = 300;
inline constexpr uint32_t FRAME_CYCLE_MS = 100;
// Colour of the frame around the new entry, cycled through entries 200 ... 207.
inline constexpr int32_t NEW_ENTRY_COLOUR = 200;

void high_scores_enter();
void high_scores_frame();
void high_scores_draw();
// Only while name_entry is 1; only the low byte of `key` (a virtual-key code) counts.
void name_entry_key(int32_t key);
