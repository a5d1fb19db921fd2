// Turkish translation: preparing the translation folder and loading its texts.
#pragma once

// The translation folder to use, or nullptr when the preparation refuses.
const char* translation_prepare(const char* source_folder, const char* game_folder);
// 1 when texts were loaded, else 0.
int translation_load();
