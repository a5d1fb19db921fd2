// Writes the stand-in game copy's pictures and banks into <standin>/game and the
// Turkish versions of the seven translated files into <standin>/tr-ready.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/standin_art/art.h"

// Generates the pictures, fonts and banks in memory and writes them under the folder given as the
// single argument, the plain set to game and the Turkish set to tr-ready. A wrong argument count
// returns 2. An exception prints its message and returns 1, and files written before it stay in
// place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: krv_standin_art <standin folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    const std::filesystem::path game = root / "game", tr = root / "tr-ready";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(tr);
    for (const art::NamedFile& f : art::make_pictures(false)) art::write_file_atomic(game / f.name, f.bytes);
    for (const art::NamedFile& f : art::make_fonts(false)) art::write_file_atomic(game / f.name, f.bytes);
    const art::NamedFile pieces = art::make_pieces();
    art::write_file_atomic(game / pieces.name, pieces.bytes);
    const art::NamedFile lobby = art::make_lobby_bank();
    art::write_file_atomic(game / lobby.name, lobby.bytes);
    // With true, make_pictures returns just HALLFAME.PCX and LOBBY.PCX, the two pictures that
    // carry words.
    for (const art::NamedFile& f : art::make_pictures(true)) art::write_file_atomic(tr / f.name, f.bytes);
    for (const art::NamedFile& f : art::make_fonts(true)) art::write_file_atomic(tr / f.name, f.bytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krv_standin_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
