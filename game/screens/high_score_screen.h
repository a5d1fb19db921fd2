// The high-score screen (mode 3) as the mode machine calls it.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

// 1 while a name is being typed into the table.
inline constexpr I32Field name_entry{118672};

void high_scores_enter();
void high_scores_frame();
void high_scores_draw();
void name_entry_key(int32_t key);
