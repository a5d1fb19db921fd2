// The high-score screen is not built yet: mode 3 shows nothing until Escape.
#include "game/screens/high_score_screen.h"

void high_scores_enter() {}
void high_scores_frame() {}
void high_scores_draw() {}
void name_entry_key(int32_t) {}
