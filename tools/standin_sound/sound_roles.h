// Which game sound number each stand-in sound file serves, and the default
// high-score names. The data-image generator names the same files, so both
// sides read them from here.
#pragma once

#include <array>
#include <string_view>

struct SoundRole {
  std::string_view file;  // file name in the game folder
  int slot;               // sound number the game loads it into (0..49)
  std::string_view role;  // what the game plays it for
};

// Play loads slots 0-5, 7-22 and 30-32; the credits screen loads its loop into
// slot 0 of its own set. Files follow that order.
inline constexpr std::array<SoundRole, 26> SOUND_ROLES = {{
    {"SND01.WAV", 0, "ball hits the paddle"},
    {"SND02.WAV", 1, "multi-hit brick loses a layer"},
    {"SND03.WAV", 2, "an item drops out of a brick"},
    {"SND04.WAV", 3, "ball hits an indestructible brick"},
    {"SND05.WAV", 4, "ball hits a wall or the ceiling"},
    {"SND06.WAV", 5, "a ball falls out"},
    {"SND07.WAV", 7, "brick destroyed"},
    {"SND08.WAV", 8, "item caught"},
    {"SND09.WAV", 9, "penalty item caught"},
    {"SND10.WAV", 10, "paddle grows"},
    {"SND11.WAV", 11, "paddle shrinks"},
    {"SND12.WAV", 12, "balls split"},
    {"SND13.WAV", 13, "extra life"},
    {"SND14.WAV", 14, "life lost"},
    {"SND15.WAV", 15, "fast ball leaves the paddle with sparks"},
    {"SND16.WAV", 16, "ball hits the paddle's outer edge"},
    {"SND17.WAV", 17, "laser shots"},
    {"SND18.WAV", 18, "ball sticks to the glue paddle"},
    {"SND19.WAV", 19, "glass brick cracks"},
    {"SND20.WAV", 20, "bricks move down"},
    {"SND21.WAV", 21, "rising hum while one brick is left (loop)"},
    {"SND22.WAV", 22, "lightning strike"},
    {"SND23.WAV", 30, "explosion, first variant"},
    {"SND24.WAV", 31, "explosion, second variant"},
    {"SND25.WAV", 32, "explosion, third variant"},
    {"SND26.WAV", 0, "credits screen background (loop)"},
}};

inline constexpr int TALLY_ENTRIES = 15;

// Default names of the high-score table, best first. Entries 10, 13 and 14
// share one name, as the game's table does.
inline constexpr std::array<std::string_view, TALLY_ENTRIES> DEFAULT_TALLY_NAMES = {
    "Zeynep", "Mert", "Elif", "Kerem", "Defne", "Emre", "Selin", "Baris",
    "Nehir",  "Cem",  "Ada",  "Tolga", "Irmak", "Ada",  "Ada",
};

inline constexpr unsigned default_tally_score(int entry) { return 150u - 10u * static_cast<unsigned>(entry); }
