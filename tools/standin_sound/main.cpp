// Writes the stand-in copy's sounds, songs, board set, high-score file and notes
// into the folder given on the command line.
#include <cstdio>
#include <string>

#include "tools/standin_sound/boards.h"
#include "tools/standin_sound/songs.h"
#include "tools/standin_sound/sounds.h"
#include "tools/standin_sound/texts.h"

namespace {

// The folder must already exist, since only the file itself is created.
bool write_one(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  if (write_file_atomic(path, bytes)) return true;
  std::fprintf(stderr, "standin_sound: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

// Exits with 2 on wrong arguments, 1 when at least one file could not be written and 0 when all
// were.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  // write_one stands before ok in each of these lines, so that an earlier failure does not
  // short-circuit the call and the remaining files are still written.
  for (const SoundFile& f : make_sounds()) ok = write_one(folder, f.name, f.bytes) && ok;
  for (const SongFile& f : make_songs()) ok = write_one(folder, f.name, f.bytes) && ok;
  ok = write_one(folder, "STANDARD.BDS", make_board_set()) && ok;
  ok = write_one(folder, "TALLY.DAT", make_tally()) && ok;
  ok = write_one(folder, "NOTES.TXT", make_notes()) && ok;
  return ok ? 0 : 1;
}
