// The program's word to the player that a save failed, where the game itself has
// none: the ESC menu shows it under its buttons, the other screens as a band laid
// over the picture for a few seconds.
#pragma once

#include <cstdint>

#include "game/assets/sprite_bank.h"

inline constexpr uint32_t SAVE_NOTICE_MS = 3000;
// Translation key and the text without a translation.
inline constexpr const char* SAVE_FAILED_KEY = "kayit_hatasi";
inline constexpr const char* SAVE_FAILED_TEXT = "SAVE FAILED";

// The notice's text in the active language.
const char* save_failed_text();
// The menus' letters (LETTERS.SBK in LOBBY.PCX's colours), the translated ones first
// while a translation is active; 1 when loaded.
int load_menu_letters(GlyphSet* set);

// Shows the band over the current screen; it goes after SAVE_NOTICE_MS or when the
// game changes screens. Without the letters nothing shows; the failure stays on
// standard error.
void show_save_failed_notice();
// One step after every game frame.
void save_notice_frame();
// State for automated checks and the tests' reset.
int save_notice_showing();
const uint32_t* save_notice_overlay();
void save_notice_reset();
