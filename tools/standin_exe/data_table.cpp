// The one table of the stand-in's data image: every offset the game logic reads from
// the executable's initialised data, the value the stand-in puts there and the game
// module that reads it. The values are chosen so that the game plays well on the
// stand-in copy; DATA_IMAGE.md beside this file lists the same table for the people
// who make the fonts, pictures, sounds and translation texts.
#include <array>
#include <numbers>

#include "prepare/manifest.h"
#include "standin_image.h"
#include "tools/standin_sound/sound_roles.h"

namespace standin {
namespace {

using namespace std::string_view_literals;

// A name of the game's file list (prepare/manifest.h); fails to compile when the list
// does not hold it.
consteval std::string_view file(std::string_view name) {
  // Linear search over the manifest at compile time. The match is exact, including case, and the
  // view returned is the manifest's own entry rather than the argument, so an entry built from it
  // points at the shared name.
  for (std::string_view m : MANIFEST_NAMES)
    if (m == name) return m;
  // A consteval call must be a constant expression, and evaluating a throw is not allowed in one.
  // Reaching this line is therefore a build error at the call that passed the unknown name;
  // nothing is ever thrown at run time.
  throw "not a manifest name";
}

// The same name in another spelling (the high-score file is named in lower case so that
// the loader routes it to the per-user folder).
consteval std::string_view file_spelled(std::string_view manifest_name, std::string_view spelling) {
  // Going through file() first means that the spelling is only ever compared with a name the
  // manifest really holds.
  std::string_view m = file(manifest_name);
  // The lengths must agree before the loop, because it indexes both strings with one counter
  // bounded by the manifest name alone.
  if (m.size() != spelling.size()) throw "spelling differs";
  // Compares character by character with only the new spelling folded to capitals. For TALLY.DAT
  // against tally.dat, 't' becomes 'T' and matches, the dot is compared as it stands, and so on to
  // the end.
  for (size_t i = 0; i < m.size(); ++i) {
    // Both characters are copies, so folding b leaves the spelling that is returned untouched.
    char a = m[i], b = spelling[i];
    // Folds ASCII letters only. The arithmetic is done in int, hence the cast back to char: 'd' -
    // 'a' + 'A' gives 'D'.
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    // The manifest side is not folded, so a manifest name with a lower-case letter could not be
    // matched by any spelling; this helper suits names listed in capitals.
    if (a != b) throw "spelling differs";
  }
  // Hands back the caller's spelling, not the manifest's, since the different case is what the
  // entry has to carry into the image.
  return spelling;
}

// A string drawn to its NUL; a string read to its NUL but not drawn (file names, modes,
// messages); a string drawn with a fixed length; characters without a NUL.
constexpr DataEntry text(uint32_t offset, std::string_view s, std::string_view reader) {
  // Length -1 marks text that is drawn to its NUL. Being negative it is passed over by the length
  // test of table_sound(), so the wording may change without a count to update, as long as it
  // still fits before the next entry.
  return {offset, ValueKind::Text, s, 0, {}, 0, -1, reader};
}
// For strings the game reads but does not draw. It differs from text() only in the length mark, -2
// instead of -1; the kind is Text in both.
constexpr DataEntry name(uint32_t offset, std::string_view s, std::string_view reader) {
  // The value fields are filled by position: text, number, words, then size. A builder sets the
  // one its kind uses and leaves the others empty or zero, so a new field in DataEntry means going
  // through all these builders.
  return {offset, ValueKind::Text, s, 0, {}, 0, -2, reader};
}
// The length is the number of characters the game draws, and it must equal the size of s, trailing
// blanks included. A string holding a NUL needs the sv suffix, as at 5096: a plain literal would
// be cut at its first NUL, giving size 0 instead of 21.
constexpr DataEntry drawn(uint32_t offset, std::string_view s, int32_t length, std::string_view reader) {
  // Here the length is zero or more, which is what makes table_sound() compare it with the text.
  return {offset, ValueKind::Text, s, 0, {}, 0, length, reader};
}
// For a string whose end is supplied by its neighbour. STANDARD.BDS has 12 characters and starts
// at 5084, so it fills the bytes up to 5095 and a NUL of its own would fall on 5096, inside the
// next entry.
constexpr DataEntry chars(uint32_t offset, std::string_view s, std::string_view reader) {
  // The kind Chars is the only difference from name(); the entry that follows must begin with a
  // zero byte if the game reads this string to its NUL.
  return {offset, ValueKind::Chars, s, 0, {}, 0, -2, reader};
}
constexpr DataEntry f64(uint32_t offset, double v, std::string_view reader) {
  // Length -2 has no meaning for a number; it is there because any value of zero or more would
  // make table_sound() expect text of that length.
  return {offset, ValueKind::F64, {}, v, {}, 0, -2, reader};
}
// Integers share the number field with the doubles, and the kind tells them apart. A double holds
// every 32-bit integer exactly, so nothing is lost on the way.
constexpr DataEntry i32(uint32_t offset, int32_t v, std::string_view reader) {
  // The cast is required: inside braces, turning a non-constant int32_t into a double is a
  // narrowing conversion and would not compile.
  return {offset, ValueKind::I32, {}, static_cast<double>(v), {}, 0, -2, reader};
}
// The entry refers to the caller's array through a span and does not own the numbers, so the array
// must live as long as the table. The namespace-scope arrays above do.
constexpr DataEntry words(uint32_t offset, std::span<const int32_t> w, std::string_view reader) {
  // The span carries its own count, so no size is given: the 66 numbers of CYCLE_COLOURS come from
  // the array type.
  return {offset, ValueKind::Words, {}, 0, w, 0, -2, reader};
}
// Takes offsets into the data image, not finished addresses. Keep them in step with TABLE: when a
// translatable text moves, its number in TEXT_OFFSETS has to move as well.
constexpr DataEntry addresses(uint32_t offset, std::span<const int32_t> w, std::string_view reader) {
  // Same layout as words(); only the kind tells the two apart, so picking the wrong builder would
  // still compile.
  return {offset, ValueKind::Addresses, {}, 0, w, 0, -2, reader};
}
// Claims a stretch of the image that has no value to list. The claim takes part in the overlap
// test, which keeps other entries out of it.
constexpr DataEntry zero(uint32_t offset, uint32_t size, std::string_view reader) {
  // The only builder that fills the size field, since there is neither text nor a span to take a
  // size from. With 22504 and 24 the stretch ends at 22528.
  return {offset, ValueKind::Zero, {}, 0, {}, size, -2, reader};
}

// 22 red-green-blue triples run through by palette entry 189 of the credits screen: a
// warm glow from gold over orange to rose and back.
constexpr std::array<int32_t, 66> CYCLE_COLOURS = {
    255, 156, 23,  253, 181, 14,  246, 201, 6,   236, 214, 2,   223, 220, 0,   208, 217,
    2,   192, 207, 6,   177, 190, 14,  164, 167, 23,  154, 140, 34,  147, 111, 46,  145,
    84,  57,  147, 59,  66,  154, 39,  74,  164, 26,  78,  177, 20,  80,  192, 23,  78,
    208, 33,  74,  223, 50,  66,  236, 73,  57,  246, 100, 46,  253, 129, 34};

// The same colours as release 1.07 kept them: started two colours further on.
constexpr std::array<int32_t, 66> CYCLE_COLOURS_107 = {
    246, 201, 6,   236, 214, 2,   223, 220, 0,   208, 217, 2,   192, 207, 6,   177, 190,
    14,  164, 167, 23,  154, 140, 34,  147, 111, 46,  145, 84,  57,  147, 59,  66,  154,
    39,  74,  164, 26,  78,  177, 20,  80,  192, 23,  78,  208, 33,  74,  223, 50,  66,
    236, 73,  57,  246, 100, 46,  253, 129, 34,  255, 156, 23,  253, 181, 14};

// Offsets of the game texts that the translation addresses (the keys of METINLER.TXT
// are ADDRESS_BASE plus these).
constexpr std::array<int32_t, 22> TEXT_OFFSETS = {5096,  5120,  5148,  5176,  5200,  5232,  5636,  5760,
                                                  5772,  5792,  5816,  6320,  10248, 10264, 10272, 10292,
                                                  10480, 10500, 10524, 10636, 10700, 10728};

// The pieces are joined by the compiler into one string, so each must end with the blank that
// separates it from the next. The entry starts at 6320 and the next one at 9808, which leaves 3488
// bytes for the text and its end. The runs of blanks belong to the text and are scrolled too.
constexpr std::string_view SCROLL_TEXT =
    "WELCOME TO KORVAN RE!     THIS IS THE STAND-IN COPY OF KORVAN 1.09, MADE FROM SCRATCH BY THE "
    "KORVAN RE STAND-IN TEAM SO THAT THE PROGRAM CAN BE BUILT, TESTED AND PLAYED WITHOUT THE "
    "ORIGINAL FILES.     EVERY PICTURE, FONT, SOUND, SONG AND BOARD OF THIS COPY IS ITS OWN.     "
    "GUIDE THE PADDLE WITH THE MOUSE, CLICK TO SERVE THE BALL AND BREAK EVERY BRICK OF THE FIFTY "
    "BOARDS.     CATCH THE FALLING CAPSULES FOR LASERS, GLUE, FIRE BALLS AND MORE, BUT DODGE THE "
    "ONES THAT COST A LIFE.     PRESS P TO PAUSE AND F5 FOR ANOTHER SONG.     THANK YOU FOR "
    "PLAYING!               ";

// Replaces SCROLL_TEXT through the row for 6320 in CHANGES_107. Besides the release number it
// leaves out the list of capsules and the F5 key, so a change to the shared sentences has to be
// made in both. Its room is a little smaller: the moves put it at 6344 and the next entry at 9792,
// which leaves 3448 bytes.
constexpr std::string_view SCROLL_TEXT_107 =
    "WELCOME TO KORVAN RE!     THIS IS THE STAND-IN COPY OF KORVAN 1.07, MADE FROM SCRATCH BY THE "
    "KORVAN RE STAND-IN TEAM SO THAT THE PROGRAM CAN BE BUILT, TESTED AND PLAYED WITHOUT THE "
    "ORIGINAL FILES.     EVERY PICTURE, FONT, SOUND, SONG AND BOARD OF THIS COPY IS ITS OWN.     "
    "GUIDE THE PADDLE WITH THE MOUSE, CLICK TO SERVE THE BALL AND BREAK EVERY BRICK OF THE FIFTY "
    "BOARDS.     CATCH THE FALLING CAPSULES, BUT DODGE THE ONES THAT COST A LIFE.     PRESS P TO "
    "PAUSE.     THANK YOU FOR PLAYING!               ";

// About 0.0174533. As the step of the trigonometric tables it makes one table index equal one
// degree.
constexpr double DEGREE = std::numbers::pi / 180.0;
// The tables hold sines and cosines multiplied by this, and sin_factor and cos_factor undo it: the
// sine of 30 degrees, 0.5, is kept as 512 and 512 / 1024 gives 0.5 again. Being a power of two,
// its reciprocal is exact in a double. The title dots divide by 1024 on their own account, so
// another value here would not reach them.
constexpr double TABLE_SCALE = 1024.0;

// clang-format off
constexpr DataEntry TABLE[] = {
  // Marker of the stand-in (not read by the game logic).
  name(16, "KORVAN RE STAND-IN DATA 1.09", "not read: marks the stand-in's data image and its release"),

  // Doubles of play, the credits screen and the trigonometric tables.
  f64(416, 1.0 / 320.0, "paddle and balls, pan_of: pan_scale, x to -1..+1 (with pan_offset)"),
  f64(424, 1.0, "paddle and balls, pan_of: pan_offset"),
  f64(432, 1.0, "falling items, refreshed ball displacement: speed_dx_factor"),
  f64(440, -1.0, "play keys, F12: pan_flip, multiplies pan_gain (swaps the sides)"),
  f64(448, 0.4, "paddle and balls, catch: catch_limit, farthest held offset as a fraction of the paddle width"),
  f64(456, -0.3, "paddle and balls, side probes: side_probe_a (negative: the probe lies below the ball's top)"),
  f64(464, -0.7, "paddle and balls, side probes: side_probe_b"),
  f64(472, 0.1, "paddle and balls, aim: aim_threshold_1 (150 degrees up to here)"),
  f64(480, 0.22, "paddle and balls, aim: aim_threshold_2 (135)"),
  f64(488, 0.36, "paddle and balls, aim: aim_threshold_3 (120)"),
  f64(496, 0.5, "paddle and balls, aim: aim_threshold_4 (105)"),
  f64(504, 0.64, "paddle and balls, aim: aim_threshold_5 (75)"),
  f64(512, 0.78, "paddle and balls, aim: aim_threshold_6 (60)"),
  f64(520, 0.9, "paddle and balls, aim: aim_threshold_7 (45; 30 beyond)"),
  f64(528, 1.0, "paddle and balls, aim: aim_dx_factor"),
  f64(536, 0.12, "paddle and balls, glue overlay: glue_inset_laser"),
  f64(544, 0.06, "paddle and balls, glue overlay: glue_inset_plain"),
  f64(552, -0.35, "lasers: gun_left, from the paddle centre as a fraction of its width (where PIECES2 draws the barrels)"),
  f64(560, 0.35, "lasers: gun_right"),
  f64(568, 0.5, "not read: a spare half kept with the doubles"),
  f64(576, 24.0, "credits screen: wave amplitude of the scroll text (its ribbon swings over the lower screen)"),
  f64(584, 3.0, "credits screen: banner amplitude (keeps both strips inside the screen)"),
  f64(592, DEGREE, "main loop start, trig tables: trig_step, one degree in radians"),
  f64(600, TABLE_SCALE, "main loop start, trig tables: trig_scale (title dots divide by 1024)"),
  f64(608, 1.0 / TABLE_SCALE, "paddle and balls sin_of, credits sine(): sin_factor"),
  f64(616, 1.0 / TABLE_SCALE, "paddle and balls cos_of: cos_factor"),

  // Stream modes and the stereo gain.
  name(4192, "rb", "picture, sprite-bank, board-set and high-score loaders: the read mode"),
  f64(4200, 2000.0, "paddle and balls, pan_of: pan_gain (+-2000 = 20 dB at the walls); F12 flips it"),

  // Messages and the title.
  name(4816, "The sound device could not be opened.", "sound mixer, sound_open: message after the title when the device fails"),
  name(5020, "Korvan", "main loop start and sound mixer: the game's title text in \"%s: %s\" messages"),

  // File names of the screens.
  name(5028, file("LOBBY.SBK"), "title (bank 0: lit dot), high scores (bank 0), board editor (bank 2: pointer frames 4, 6)"),
  name(5044, file("MINILET.SBK"), "title (bank 2: small font), board editor (bank 1: font)"),
  name(5056, file("PIECES2.SBK"), "play (bank 0: bricks, balls, paddle, items), board editor (bank 0)"),
  name(5068, file("BACKDROP.PCX"), "play and board editor: background picture"),
  chars(5084, file("STANDARD.BDS"), "board sets: board-set file name (no room for its NUL: the first byte of 5096 ends it)"),

  // Board editor help (drawn with the given lengths, at x 360, baselines 380..430 in this order:
  // 5232, 5200, 5176, 5148, 5120, 5096).
  drawn(5096, "\0BACKSPACE: CLEAR ALL"sv, 21, "board editor: help line 6 (its first byte, 0, also ends the board-set name)"),
  drawn(5120, "N/P: NEXT/PREVIOUS BOARD  ", 26, "board editor: help line 5"),
  drawn(5148, "L: LOAD SET    S: SAVE SET", 26, "board editor: help line 4"),
  drawn(5176, "CTRL + BUTTON: PAINT", 20, "board editor: help line 3"),
  drawn(5200, "RIGHT BUTTON: EMPTY A CELL   ", 29, "board editor: help line 2"),
  drawn(5232, "LEFT BUTTON: PUT A BRICK ", 25, "board editor: help line 1"),
  name(5260, "wb", "board-set and high-score writers: the write mode"),

  // Sound effects of play, by sound slot.
  name(5264, file("SND25.WAV"), "play: sound 32, explosion (third of three)"),
  name(5280, file("SND24.WAV"), "play: sound 31, explosion (second of three)"),
  name(5296, file("SND23.WAV"), "play: sound 30, explosion (first of three)"),
  name(5308, file("SND22.WAV"), "play: sound 22, lightning strike on the last brick"),
  name(5324, file("SND21.WAV"), "play: sound 21, last-brick hum (looped, rising)"),
  name(5336, file("SND20.WAV"), "play: sound 20, bricks lowered"),
  name(5352, file("SND19.WAV"), "play: sound 19, glass (invisible) brick hit"),
  name(5364, file("SND18.WAV"), "play: sound 18, ball caught by the glue"),
  name(5376, file("SND17.WAV"), "play: sound 17, lasers fired"),
  name(5388, file("SND16.WAV"), "play: sound 16, ball aimed off a paddle end"),
  name(5404, file("SND15.WAV"), "play: sound 15, fast ball sparks on the paddle"),
  name(5420, file("SND14.WAV"), "play: sound 14, life lost"),
  name(5436, file("SND13.WAV"), "play: sound 13, extra life"),
  name(5448, file("SND12.WAV"), "play: sound 12, balls split"),
  name(5460, file("SND11.WAV"), "play: sound 11, paddle shrinks"),
  name(5476, file("SND10.WAV"), "play: sound 10, paddle grows"),
  name(5488, file("SND09.WAV"), "play: sound 9, capsule caught (fast, lowering, other ball)"),
  name(5504, file("SND08.WAV"), "play: sound 8, capsule caught (most power-ups)"),
  name(5516, file("SND07.WAV"), "play: sound 7, brick destroyed"),
  name(5532, file("SND06.WAV"), "play: sound 5, ball lost"),
  name(5544, file("SND05.WAV"), "play: sound 4, wall and ceiling bounce"),
  name(5560, file("SND04.WAV"), "play: sound 3, indestructible brick hit"),
  name(5576, file("SND03.WAV"), "play: sound 2, capsule released"),
  name(5588, file("SND02.WAV"), "play: sound 1, hard brick hit"),
  name(5600, file("SND01.WAV"), "play: sound 0, ball on the paddle"),

  name(5612, file("THUNDER.PCX"), "play: lightning bolt picture (bank 2 frame 1 is cut from it)"),
  name(5624, file("LETTERS.SBK"), "play (bank 1: score font), title (bank 1: the two centred lines)"),
  drawn(5636, "PAUSED", 6, "play: pause message (also the ESC menu's title, read to its NUL)"),

  // Songs; F5 in play picks one of the six (5716, 5700, 5688, 5672, 5660, 5644).
  name(5644, file("TUNE6.MDS"), "play, F5: song 5"),
  name(5660, file("TUNE5.MDS"), "play, F5: song 4"),
  name(5672, file("TUNE1.MDS"), "title: title song (looped); play, F5: song 3"),
  name(5688, file("TUNE4.MDS"), "play, F5: song 2"),
  name(5700, file("TUNE2.MDS"), "high scores: song (looped); play, F5: song 1"),
  name(5716, file("TUNE3.MDS"), "play, F5: song 0"),

  name(5732, file("GLOSSY.SBK"), "high scores (bank 1: font)"),
  name(5744, file("HALLFAME.PCX"), "high scores: picture"),
  drawn(5760, "YOUR SCORE:", 11, "high scores: caption above a score that missed the table"),
  drawn(5772, "ENTER YOUR NAME:", 16, "high scores: name-entry prompt, second line"),
  drawn(5792, "A SCORE FOR THE TABLE!", 22, "high scores: name-entry prompt, first line"),
  drawn(5816, "_", 1, "high scores: caret"),
  name(5820, file_spelled("TALLY.DAT", "tally.dat"), "high scores: high-score file (lower case: kept in the per-user folder)"),

  // Default high-score names, shared with TALLY.DAT (5908 also serves entries 13
  // and 14).
  text(5832, DEFAULT_TALLY_NAMES[12], "high scores: default name of entry 12"),
  text(5868, DEFAULT_TALLY_NAMES[11], "high scores: default name of entry 11"),
  text(5908, DEFAULT_TALLY_NAMES[10], "high scores: default name of entry 10 (also entries 13 and 14)"),
  text(5948, DEFAULT_TALLY_NAMES[9], "high scores: default name of entry 9"),
  text(5976, DEFAULT_TALLY_NAMES[8], "high scores: default name of entry 8"),
  text(6012, DEFAULT_TALLY_NAMES[7], "high scores: default name of entry 7"),
  text(6044, DEFAULT_TALLY_NAMES[6], "high scores: default name of entry 6"),
  text(6084, DEFAULT_TALLY_NAMES[5], "high scores: default name of entry 5"),
  text(6124, DEFAULT_TALLY_NAMES[4], "high scores: default name of entry 4"),
  text(6164, DEFAULT_TALLY_NAMES[3], "high scores: default name of entry 3"),
  text(6204, DEFAULT_TALLY_NAMES[2], "high scores: default name of entry 2"),
  text(6236, DEFAULT_TALLY_NAMES[1], "high scores: default name of entry 1"),
  text(6276, DEFAULT_TALLY_NAMES[0], "high scores: default name of entry 0"),

  text(6320, SCROLL_TEXT, "credits: scroll text, read to its end (font CARVED2)"),

  // Credits screen.
  words(9808, CYCLE_COLOURS, "credits: cycle_colours, 22 RGB triples for palette entry 189"),
  i32(10072, 15, "credits: bar_count, 16 bars on palette entries 48..63"),
  i32(10076, 0, "credits: bar_angle, starting angle of the light bars"),
  name(10080, file("SND26.WAV"), "credits: looped sound 0"),
  name(10092, file("CARVED2.SBK"), "credits (bank 1: scroll-text font)"),
  name(10104, file("GLOSSY.SBK"), "credits (bank 0: font of the credit lines)"),
  name(10116, file("LOBBY.PCX"), "credits: picture"),
  drawn(10248, "KORVAN RE TEAM", 14, "credits: name of line 2"),
  drawn(10264, "CODING:", 7, "credits: label of line 2"),
  drawn(10272, "STAND-IN ARTISTS", 16, "credits: name of line 1"),
  drawn(10292, "PIXELS:", 7, "credits: label of line 1"),

  // Title screen.
  name(10464, file("OPENING.PCX"), "title: picture"),
  drawn(10480, "PRESS ESCAPE TO END", 19, "title: centred line at (317, 250), font LETTERS"),
  drawn(10500, "LEFT CLICK STARTS PLAY", 22, "title: centred line at (317, 210), font LETTERS"),
  drawn(10524, "KORVAN 1.09 - STAND-IN DATA MADE FOR KORVAN RE BY THE KORVAN RE STAND-IN TEAM. NO ORIGINAL GAME FILES INSIDE.",
        109, "title: bottom line at (3, 475), font MINILET"),
  drawn(10636, "BREAK EVERY BRICK ON ALL FIFTY BOARDS. CATCH THE GOOD CAPSULES", 62,
        "title: line at (3, 465), font MINILET"),
  drawn(10700, "CTRL+F1: BOARD EDIT", 19, "title: line at (485, 130), font MINILET"),
  text(10728, "LAST SCORE: ", "title: score label at (3, 10), drawn to its end, the score follows"),

  // Words of the text renderer, the display start-up and the game frame.
  i32(10744, 1, "text drawing: letter_spacing, pixels between glyphs"),
  i32(10748, 1, "main loop start and screen refresh: wants_back_buffer"),
  i32(10752, 1, "game frame: first_frame_pending (the one-time set-up runs)"),
  i32(10756, 0, "game frame: single_buffer (set to 0 by the main loop)"),
  i32(10760, 0, "game frame: no_reduced_fallback (set to 0 by the main loop)"),
  name(10764, "The display could not be set up.", "main loop start: message after the title when there is no primary surface"),
  name(11148, "The back buffer could not be created.", "not read by the game logic: display start-up message"),
  name(11200, "The work surface could not be created.", "not read by the game logic: display start-up message"),
  name(11312, "There is not enough memory for the game.", "not read by the game logic: start-up message"),

  addresses(12288, TEXT_OFFSETS, "not read by the game logic: addresses of the translatable texts"),

  zero(22504, 24, "screen refresh: first bytes of update_sort_keys, scratch written before it is read"),
};
// clang-format on

consteval bool table_sound() {
  // First byte after the entry last visited; zero lets the first entry start anywhere in the
  // image.
  uint32_t end = 0;
  for (const DataEntry& e : TABLE) {
    // One test covers both order and overlap, so TABLE must stay sorted by offset. Touching is
    // allowed, and needed: the board-set name ends at 5096, exactly where the next entry starts. A
    // gap between entries passes as well.
    if (e.offset < end) return false;
    // The sign is tested first, because a cast of -1 or -2 to size_t would give a huge number that
    // no text could match. For PAUSED, 6 characters meet length 6; a reworded text with an old
    // count stops the build.
    if (e.length >= 0 && e.text.size() != static_cast<size_t>(e.length)) return false;
    // Uses entry_size() so that the space claimed follows the kind of the entry, not just the
    // length of its text.
    end = e.offset + entry_size(e);
  }
  // Checking the last end is enough: each entry starts at or after the end of the one before, so
  // no earlier entry can reach further.
  return end <= DATA_SIZE;
}
// Runs the check in every build, so a misplaced entry cannot get into an image. It looks at TABLE
// with its 1.09 offsets; the 1.07 lists below are not part of it.
static_assert(table_sound(), "data table entries overlap, leave the image or miss their drawn length");

// Each row is a range of 1.09 offsets, start included and end excluded, with the distance its
// entries shift for 1.07. The ranges join up from 0 to DATA_SIZE, and each inner border is the
// start of an entry, so none is split. For example 448 lies in 416..4816 and becomes 456. The
// board-set name and the help line that ends it, 5084 and 5096, must stay in one range, or the
// name would lose its end.
constexpr BlockMove MOVES_107[] = {
    {0, 416, 0},      {416, 4816, 8},     {4816, 5020, -48}, {5020, 5264, 12},   {5264, 5612, 20},
    {5612, 9808, 24}, {9808, 10072, -16}, {10072, 10764, 0}, {10764, 12288, 32}, {12288, DATA_SIZE, -512},
};

constexpr Change107 CHANGES_107[] = {
    {16, false, "KORVAN RE STAND-IN DATA 1.07", 0, {}},
    {448, false, {}, 0.45, {}},
    {528, false, {}, 1.2, {}},
    {5200, false, "RIGHT BUTTON: CLEAR A CELL   ", 0, {}},
    {6236, false, "PADDLE PRO", 0, {}},
    {6320, false, SCROLL_TEXT_107, 0, {}},
    {9808, false, {}, 0, CYCLE_COLOURS_107},
    {10524,
     false,
     "KORVAN 1.07 - STAND-IN DATA MADE FOR KORVAN RE BY THE KORVAN RE STAND-IN TEAM. NO ORIGINAL GAME FILES "
     "INSIDE.",
     0,
     {}},
    {10636, false, "FIFTY BOARDS, ONE PADDLE AND A BALL. CLEAR THEM ALL IF YOU CAN", 0, {}},
    {10744, false, {}, 2, {}},
    {11312, true, {}, 0, {}},
};

// clang-format off
constexpr DataEntry EXTRAS_107[] = {
  f64(416, 0.25, "not read: a 1.07 constant that 1.09 dropped"),
  name(11500, "This release of the game is out of date.", "not read: a 1.07 message that 1.09 dropped"),
};
// clang-format on

}  // namespace

// The arrays are private to this source, and these four functions hand out read-only views of
// them. The arrays last for the whole program, so a caller may keep a span, and its count follows
// the array when rows are added.
std::span<const DataEntry> data_table() { return TABLE; }
// Meant to be read together with changes_107(): both speak in 1.09 offsets, so a row of either can
// be looked up directly in data_table().
std::span<const BlockMove> block_moves_107() { return MOVES_107; }
std::span<const Change107> changes_107() { return CHANGES_107; }
// Unlike the changes, these entries carry offsets of the 1.07 layout. Moving the block at 416 up
// by 8 frees the bytes 416 to 423, which is just the room the extra double takes; applying the
// moves to it would put it on top of pan_scale at 424.
std::span<const DataEntry> extras_107() { return EXTRAS_107; }

}  // namespace standin
