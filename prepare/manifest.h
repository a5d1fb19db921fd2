// The fixed, ordered list of the game's file names. Indices 0-45 are required,
// 46-47 optional; names compare without regard to case.
#pragma once

#include <array>
#include <string_view>

// The size of both the name list and the copy table, so an index found here can be used directly
// in copy_table().
inline constexpr int MANIFEST_COUNT = 48;
inline constexpr int MANIFEST_REQUIRED = 46;

// Position carries meaning. KORVAN.EXE must stay at index 0: the launcher deletes in this order so
// the executable goes first, stages entry 0 under a temporary name, and starts its fallback copy
// at index 1 so the executable comes last.
inline constexpr std::array<std::string_view, MANIFEST_COUNT> MANIFEST_NAMES = {
    "KORVAN.EXE",  "TUNE1.MDS",    "TUNE2.MDS",    "TUNE3.MDS",   "TUNE4.MDS",   "TUNE5.MDS",
    "TUNE6.MDS",   "THUNDER.PCX",  "HALLFAME.PCX", "OPENING.PCX", "LOBBY.PCX",   "BACKDROP.PCX",
    "GLOSSY.SBK",  "CARVED2.SBK",  "LOBBY.SBK",    "PIECES2.SBK", "MINILET.SBK", "PLAINLET.SBK",
    "LETTERS.SBK", "STANDARD.BDS", "SND01.WAV",    "SND02.WAV",   "SND03.WAV",   "SND04.WAV",
    "SND05.WAV",   "SND06.WAV",    "SND07.WAV",    "SND08.WAV",   "SND09.WAV",   "SND10.WAV",
    "SND11.WAV",   "SND12.WAV",    "SND13.WAV",    "SND14.WAV",   "SND15.WAV",   "SND16.WAV",
    "SND17.WAV",   "SND18.WAV",    "SND19.WAV",    "SND20.WAV",   "SND21.WAV",   "SND22.WAV",
    "SND23.WAV",   "SND24.WAV",    "SND25.WAV",    "SND26.WAV",   "TALLY.DAT",   "NOTES.TXT",
};
