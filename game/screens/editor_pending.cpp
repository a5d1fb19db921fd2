// The board editor is not built yet: mode 2 shows nothing until Escape.
#include "game/screens/editor.h"

void editor_enter() {}
void editor_frame() {}
void editor_draw() {}
void editor_key(int32_t) {}
