// The board editor (mode 2) as the mode machine calls it.
#pragma once

#include <cstdint>

void editor_enter();
void editor_frame();
void editor_draw();
void editor_key(int32_t key);
