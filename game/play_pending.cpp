// Play is not built yet: entering mode 1 shows nothing and Escape leads back to the
// title.
#include "game/play.h"

void play_enter() {}
void play_frame() {}
void play_draw() {}
void play_leave(int32_t) {}
void play_key(int32_t) {}
