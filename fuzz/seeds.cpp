// Writes the seed inputs of every harness into OUTPUT/<harness>/: the stand-in
// copy's own files, the built-in tables, and small hand-made texts.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/release_data.h"
#include "app/session_file.h"
#include "frontend/patch_table.h"
#include "fuzz/support.h"

namespace fs = std::filesystem;

namespace {

// Set once by main before the first seed; every seed path is built from it.
fs::path g_output;

// Existing folders are no error, so many seeds can go to one harness and the tool can run again
// over an old output.
void seed(const std::string& harness, const std::string& name, const fuzz::Bytes& bytes) {
  fs::create_directories(g_output / harness);
  fuzz::write_file((g_output / harness / name).string(), bytes.data(), bytes.size());
}

void seed_text(const std::string& harness, const std::string& name, const std::string& text) {
  seed(harness, name, fuzz::Bytes(text.begin(), text.end()));
}

// Every stand-in game file with the extension, under its own name.
void seed_files(const std::string& harness, const std::string& folder, const std::string& extension) {
  // The folder name goes in front of the file name, so a picture present in both "game" and
  // "tr-ready" yields two seeds. The extension is compared with its dot and in exact case.
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz::standin(folder))) {
    if (entry.path().extension() != extension) continue;
    seed(harness, folder + "-" + entry.path().filename().string(), fuzz::read_file(entry.path().string()));
  }
}

// Compresses in a single call and returns raw deflate data: the negative window bits leave out the
// zlib header and trailer. If zlib cannot start, the result is empty.
fuzz::Bytes deflate_raw(const fuzz::Bytes& in, int level) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size for these settings, so one Z_FINISH call has room to
  // complete without a loop.
  fuzz::Bytes out(deflateBound(&stream, in.size()));
  // The cast only satisfies zlib's non-const pointer; deflate does not write to its input.
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Trims the worst-case buffer to what was really produced, and must read total_out while the
  // stream is still set up.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: krv_fuzz_seeds OUTPUT_FOLDER\n");
    return 2;
  }
  g_output = argv[1];

  seed_files("pcx", "game", ".PCX");
  seed_files("pcx", "tr-ready", ".PCX");
  for (const char* harness : {"sprite_bank", "glyph_set"}) {
    seed_files(harness, "game", ".SBK");
    seed_files(harness, "tr-ready", ".SBK");
  }
  seed_files("wav", "game", ".WAV");
  seed_files("mds", "game", ".MDS");
  // The song harness reads a looping flag first.
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzz::standin("game"))) {
    if (entry.path().extension() != ".MDS") continue;
    // Braces make this one byte of value 1; its low bit is what the song harness takes as the
    // looping flag.
    fuzz::Bytes song{1};
    const fuzz::Bytes file = fuzz::read_file(entry.path().string());
    song.insert(song.end(), file.begin(), file.end());
    seed("song_play", "looping-" + entry.path().filename().string(), song);
  }
  seed_files("board_set", "game", ".BDS");
  seed_files("tally", "game", ".DAT");
  seed("executable", "1.09", fuzz::read_file(fuzz::standin("game/KORVAN.EXE")));
  seed("executable", "1.07", fuzz::read_file(fuzz::standin("releases/1.07/KORVAN.EXE")));
  const ReleaseRecipe& recipe = RELEASE_RECIPES[0];
  // The same recipe the harness runs for its reference image, so this seed reaches the successful
  // rebuild.
  seed("release_recipe", "1.07", fuzz::Bytes(recipe.recipe, recipe.recipe + recipe.recipe_size));
  const fuzz::Bytes table(PATCH_TABLE, PATCH_TABLE + PATCH_TABLE_SIZE);
  seed("patch_table", "built-in", table);
  seed("translation_prepare", "built-in", table);
  seed("translation_prepare", "empty", {});
  seed("identify", "korvan.zip", fuzz::read_file(fuzz::standin("korvan.zip")));
  seed("installer", "korvan19.exe", fuzz::read_file(fuzz::standin("korvan19.exe")));
  // The prepare harness: a shape byte (game, staging and side folder: 2 bits each;
  // 0x40 names the copy an installer), then the copy.
  for (const uint8_t shape : {0x00, 0x01, 0x02, 0x2A, 0x19, 0x3F}) {
    // Split into two-bit fields, 0x2A is 2, 2, 2, then 0x19 is 1, 2, 1 and 0x3F is 3, 3, 3.
    fuzz::Bytes zip{shape};
    const fuzz::Bytes file = fuzz::read_file(fuzz::standin("korvan.zip"));
    zip.insert(zip.end(), file.begin(), file.end());
    // to_string prints the shape in decimal, so 0x2A is named "zip-42".
    seed("prepare", "zip-" + std::to_string(shape), zip);
  }
  {
    // 0x42 is the installer flag 0x40 plus 2 in the lowest two-bit field.
    fuzz::Bytes installer{0x42};
    const fuzz::Bytes file = fuzz::read_file(fuzz::standin("korvan19.exe"));
    installer.insert(installer.end(), file.begin(), file.end());
    seed("prepare", "installer-linked-game", installer);
  }
  seed("text_table", "METINLER.TXT", fuzz::read_file(std::string(KRV_BUILD_DIR) + "/tr/METINLER.TXT"));

  for (const char* name : {"STANDARD.BDS", "LOBBY.SBK", "SND01.WAV", "TUNE1.MDS", "NOTES.TXT"}) {
    const fuzz::Bytes plain = fuzz::read_file(fuzz::standin(std::string("game/") + name));
    // Levels 9 and 1 search for matches with different effort, giving two encodings of the same
    // content.
    seed("inflate", std::string(name) + "-9", deflate_raw(plain, 9));
    seed("inflate", std::string(name) + "-1", deflate_raw(plain, 1));
  }
  // Even no input gives a non-empty stream, as deflate still writes a final block.
  seed("inflate", "empty", deflate_raw({}, 6));
  // Level 0 stores without compressing; a length of 300 needs both bytes of the block's length
  // field.
  seed("inflate", "stored", deflate_raw(fuzz::Bytes(300, 'k'), 0));

  seed_text("settings", "defaults",
            "# Korvan recomp ayarlari\ntam_ekran=1\nturkce=1\nyan=1\nesc=1\ncrt=0\nses=10\nmuzik=10\n");
  // Covers a negative zero after a space, CR line ends, an explicit plus sign, a number beyond 32
  // bits, a trailing comment and a missing value.
  seed_text("settings", "odd", "tam_ekran= -0\r\nyan=2\nses=+7\nmuzik=99999999999\ncrt=1 # on\nesc=\n");
  seed_text("continue_save", "saved", "# Korvan recomp devam kaydi\nbolum=12\nskor=45210\ncan=3\n");
  // Repeats a key with a negative value and gives the largest unsigned 32-bit score, with a space
  // and a sign before it.
  seed_text("continue_save", "odd", "bolum=49\r\nskor= +4294967295\ncan=20\nbolum=-1\n");
  seed_text("game_path", "folder", fuzz::standin("game") + "\n");
  seed_text("game_path", "crlf", "/tmp/Korvan Oyun\r\nsecond line\n");
  {
    // Count, arguments, then GAMEDECK_DATA, KRV_PENCERE, XDG_DATA_HOME, HOME,
    // XDG_DATA_DIRS and the base folder, NUL-separated.
    static const char LINE[] =
        "\x04/usr/games/korvan\0--pencere\0/oyunlar/korvan\0--ingilizce\0/home/p/.local/share/gamedeck/\0"
        "800x600\0/home/p/.local/share\0/home/p\0/usr/local/share:/usr/share\0/usr/games/";
    // Built from the array's bounds because a std::string made from the literal would stop at the
    // first NUL. The -1 drops only the terminator the compiler adds.
    seed("command_line", "usual", fuzz::Bytes(LINE, LINE + sizeof LINE - 1));
    // Three arguments, the first one empty, then empty XDG_DATA_HOME and HOME, and nothing for the
    // base folder. The literal must stay split before 20000: joined, the NUL escape would swallow
    // the digits 2 and 0 as octal.
    static const char ODD[] =
        "\x03\0--help\0--game=/x\0///\0"
        "20000x99999999999\0\0\0::/:\0";
    seed("command_line", "odd", fuzz::Bytes(ODD, ODD + sizeof ODD - 1));
  }
  seed_text("input_script", "play", "100:M320,240;150:L;180:l;400:K1B;420:U1B;900:R;950:r;1000:K41");
  // Has a pointer move without a second coordinate, keys missing or not hexadecimal, an empty
  // entry, and a time of 2^64, one more than 64 bits hold.
  seed_text("input_script", "odd", "0:M-5;1:K;2:Uzz;;18446744073709551616:L;5:M9999999999999,1");
  {
    // A short session on a millisecond clock: readings, polls, the pointer, its end.
    session_file::Header header;
    header.set("program", "korvan-re 0.1.0");
    header.set("user:ayarlar.ini", "tam_ekran=0\n");
    session_file::Writer w(header, 1000000);
    InputEvent key{};
    key.kind = EVENT_KEY_DOWN;
    key.key = VK_SPACE;
    // The step matters: 187 and 204 are 11 and 12 times 17, so both tests in the loop come true
    // exactly once. The chunk is sealed a round before the key press, which therefore lands in the
    // second chunk.
    for (uint64_t ms = 0; ms < 400; ms += 17) {
      w.reading(ms * 1000000);
      w.reading(ms * 1000000 + 1000000);
      w.poll(ms == 204, key);
      // The pointer moves 2.125 each round, since the writer skips a position that has not
      // changed.
      w.mouse(320.0f + static_cast<float>(ms) / 8.0f, 240.0f);
      if (ms == 187) w.seal_chunk();
    }
    w.end();
    const std::string bytes = w.take_output();
    seed("session_file", "session", fuzz::Bytes(bytes.begin(), bytes.end()));
    // Keeps the first two thirds, so the recording breaks off before its end.
    seed("session_file", "cut",
         fuzz::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 2 / 3)));
  }
  return 0;
}
