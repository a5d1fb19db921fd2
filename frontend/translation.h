// Turkish translation: preparing the translation folder and loading its texts.
#pragma once

#include <string>

// The translation folder to use, or nullptr when the preparation refuses.
const char* translation_prepare(const char* source_folder, const char* game_folder);
// 1 when texts were loaded, else 0. A second call replaces the table.
int translation_load();

// Longest line of the text file; the rest of a longer line is dropped.
inline constexpr size_t TRANSLATION_LINE_CAPACITY = 8192;  // 8,191 bytes and the NUL
inline constexpr size_t TRANSLATION_NAME_CAPACITY = 24;    // 23 characters and the NUL

// UTF-8 to the fonts' Windows-1254 bytes, as to_font_text converts but without its
// length limit.
std::string font_text_from_utf8(const char* utf8);
