// Checks of the Turkish text table METINLER.TXT before the build ships it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game addresses whose texts the game screens ask for, and the names the
// program's own screens look up.
inline constexpr uint32_t TEXT_ADDRESSES[] = {
    0x4163E8, 0x416400, 0x41641C, 0x416438, 0x416450, 0x416470, 0x416604, 0x416680,
    0x41668C, 0x4166A0, 0x4166B8, 0x4168B0, 0x417808, 0x417818, 0x417820, 0x417834,
    0x4178F0, 0x417904, 0x41791C, 0x41798C, 0x4179CC, 0x4179E8,
};
inline constexpr const char* TEXT_NAMES[] = {
    "esc_devam",     "esc_kaydet",      "esc_ana_menu", "esc_cik",
    "menu_cevirmen", "cevirmen_etiket", "cevirmen_ad",  "kayit_hatasi",
};

// Every problem found in the text (empty when it is fit to ship): bad UTF-8,
// characters the Turkish fonts cannot draw, keys given twice, unknown or missing keys.
std::vector<std::string> check_text_table(const std::string& text);
