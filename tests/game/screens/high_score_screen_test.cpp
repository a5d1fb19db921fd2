// The high-score screen: who reaches the table and where, name entry, the table file,
// what each state shows and how clicks move between the states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/save_notice.h"
#include "game/assets/high_scores.h"
#include "game/play.h"
#include "game/screens/high_score_screen.h"
#include "game/screens/refresh.h"
#include "platform/input.h"
#include "tests/game/screens/screens2_fixture.h"

namespace {

using screens2_test::Bytes;
using screens2_test::HALL_COLOUR;
using screens2_test::Screens2Test;

// Drives the screen through its entry, key and frame functions and reads the outcome from the
// game's memory, the table file and the pixels. Tests run several cases in a loop, so enter_with
// puts the table back to its defaults before the next one. Default entry i holds 150 - 10 * i,
// with 10 in the last of the 15; the expected places follow from that.
class HighScoreScreenTest : public Screens2Test {
 protected:
  // A fresh default table on disk and in memory, then the screen for `final_score`.
  void enter_with(int32_t final_score) {
    std::error_code ignored;
    std::filesystem::remove(tally(), ignored);
    init_high_scores();  // default table 150, 140, ... 10, written to the per-user folder
    // The score must be in place before high_scores_enter, which chooses between name entry and
    // the plain score from it.
    score.set(final_score);
    game_mode.set(MODE_HIGH_SCORES);
    high_scores_enter();
  }
  // The characters are key codes, so letters are given as capitals: 'A' types "a" without Shift,
  // while a small 'p' is 112, the code of F1, and would be ignored.
  void type(const std::string& keys) {
    for (char c : keys) name_entry_key(static_cast<unsigned char>(c));
  }
  std::string typed() const { return std::string(mem_string(entered_name.offset)); }
  std::string entry_name(int32_t i) const { return std::string(mem_string(high_score(i).offset)); }
  std::filesystem::path tally() const { return user_dir / "tally.dat"; }
};

TEST_F(HighScoreScreenTest, QualifyingIsUnsignedAndIncludesTheLowestScore) {
  struct Case {
    int32_t score;
    int32_t name_entry;
  };
  // 10 equals the last entry and still qualifies, 9 does not; -1 is read as 4294967295 and beats
  // the whole table.
  for (const Case c : {Case{10, 1}, Case{9, 0}, Case{0, 0}, Case{151, 1}, Case{-1, 1}}) {
    enter_with(c.score);
    EXPECT_EQ(name_entry.get(), c.name_entry) << c.score;
    EXPECT_EQ(table_shown.get(), 0);
    EXPECT_EQ(new_place.get(), -1);
    EXPECT_EQ(name_length.get(), 0);
  }
}

TEST_F(HighScoreScreenTest, PlaceIsAboveEveryEqualScore) {
  init_high_scores();
  high_score(3).score().set(120);  // entries 3 and 4 (the default 120) now equal
  high_score(4).score().set(120);
  struct Case {
    uint32_t value;
    int32_t place;
  };
  // 120 goes to 3, above both equal entries; 119 is under both and over the 100 at entry 5; 9 is
  // under the last entry, so -1.
  for (const Case c : {Case{10, 14}, Case{9, -1}, Case{11, 14}, Case{150, 0}, Case{151, 0}, Case{149, 1},
                       Case{120, 3}, Case{121, 3}, Case{119, 5}, Case{0xFFFFFFFFu, 0}, Case{0, -1}})
    EXPECT_EQ(high_score_place(c.value), c.place) << c.value;
}

TEST_F(HighScoreScreenTest, EnterInsertsTheNameAndWritesTheTable) {
  struct Case {
    int32_t score;
    int32_t place;
  };
  // 95 falls between 100 at entry 5 and 90 at entry 6, so it takes 6, while 100 goes above its
  // equal at 5.
  for (const Case c : {Case{150, 0}, Case{95, 6}, Case{100, 5}, Case{10, 14}, Case{-1, 0}}) {
    enter_with(c.score);
    ASSERT_EQ(name_entry.get(), 1);
    std::vector<std::string> before;
    std::vector<uint32_t> before_scores;
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
      before.push_back(entry_name(i));
      before_scores.push_back(high_score(i).score().get());
    }
    name_entry_key('Z');
    name_entry_key('9');
    name_entry_key(VK_RETURN);
    EXPECT_EQ(new_place.get(), c.place) << c.score;
    EXPECT_EQ(name_entry.get(), 0);
    EXPECT_EQ(table_shown.get(), 1);
    for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
      if (i < c.place) {
        EXPECT_EQ(entry_name(i), before[static_cast<size_t>(i)]);
        EXPECT_EQ(high_score(i).score().get(), before_scores[static_cast<size_t>(i)]);
      } else if (i == c.place) {
        EXPECT_EQ(entry_name(i), "z9");
        EXPECT_EQ(high_score(i).score().get(), static_cast<uint32_t>(c.score));
      } else {
        EXPECT_EQ(entry_name(i), before[static_cast<size_t>(i - 1)]);
        EXPECT_EQ(high_score(i).score().get(), before_scores[static_cast<size_t>(i - 1)]);
      }
    }
    const Bytes file = screens2_test::read_bytes(tally());
    ASSERT_EQ(file.size(), HIGH_SCORE_TABLE_SIZE);
    EXPECT_EQ(std::memcmp(file.data(), mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE), file.size()), 0);
  }
}

TEST_F(HighScoreScreenTest, EnterRereadsTheFileAndDoesNotRecreateAMissingOne) {
  enter_with(500);
  type("AB");
  // The file changed on disk meanwhile: Enter places the score into the file's table.
  high_score(0).score().set(1000);
  write_high_scores();
  // Memory now differs from the file. Placing against memory would put 500 first; place 1, below
  // the file's 1000, proves the file was read again.
  high_score(0).score().set(1);
  name_entry_key(VK_RETURN);
  EXPECT_EQ(new_place.get(), 1);
  EXPECT_EQ(high_score(0).score().get(), 1000u);

  // A file gone since the start is not written again; the entry lives in memory only.
  enter_with(500);
  std::filesystem::remove(tally());
  name_entry_key(VK_RETURN);
  EXPECT_EQ(new_place.get(), 0);
  EXPECT_EQ(high_score(0).score().get(), 500u);
  EXPECT_FALSE(std::filesystem::exists(tally()));
}

TEST_F(HighScoreScreenTest, ATableThatCannotBeWrittenIsShownAndKeepsTheFile) {
  const std::filesystem::path standin = std::filesystem::path(KRV_STANDIN_DIR) / "game";
  for (const char* name : {"LOBBY.PCX", "LETTERS.SBK"})
    std::filesystem::copy_file(standin / name, game_dir / name);
  enter_with(500);
  const Bytes before = screens2_test::read_bytes(tally());
  // A directory under this name makes the save fail while tally.dat keeps its bytes; once it is
  // removed below, the same steps save again.
  std::filesystem::create_directories(user_dir / "tally.dat.yeni");
  type("AB");
  name_entry_key(VK_RETURN);
  EXPECT_EQ(table_shown.get(), 1) << "the table still shows the new entry";
  EXPECT_EQ(new_place.get(), 0);
  EXPECT_EQ(save_notice_showing(), 1);
  EXPECT_EQ(screens2_test::read_bytes(tally()), before);
  // Clears the notice, so that the final check can only see one raised by the second Enter.
  save_notice_reset();

  std::filesystem::remove(user_dir / "tally.dat.yeni");
  enter_with(500);
  name_entry_key(VK_RETURN);
  EXPECT_EQ(save_notice_showing(), 0);
}

TEST_F(HighScoreScreenTest, NameKeys) {
  struct Case {
    std::vector<int32_t> keys;
    int32_t shift;
    std::string name;
  };
  // Shift changes letters but not digits or the space; 0x141 has the low byte 0x41, 'A'; Backspace
  // on an empty name does nothing.
  const std::vector<Case> cases = {
      {{'A', 'Z'}, 0, "az"},
      {{'A', 'Z'}, 1, "AZ"},
      {{'0', '9', ' ', '5'}, 1, "09 5"},
      {{0x141, 0x742}, 0, "ab"},  // only the low byte counts
      {{'A', 'B', VK_BACK, 'C'}, 0, "ac"},
      {{VK_BACK, VK_BACK, 'Q'}, 0, "q"},
      {{188, 190, 46, 112, 96, 186, 9, 27, 'K'}, 0, "k"},  // punctuation, F1, keypad... ignored
      {{225, 226, 227, 228, 229, 230}, 0, ""},             // no translation: nothing
  };
  for (const Case& c : cases) {
    enter_with(500);
    shift_down.set(c.shift);
    for (int32_t key : c.keys) name_entry_key(key);
    EXPECT_EQ(typed(), c.name);
    EXPECT_EQ(name_length.get(), static_cast<int32_t>(c.name.size()));
    EXPECT_EQ(name_entry.get(), 1);
  }
}

TEST_F(HighScoreScreenTest, TurkishLettersOnlyWithTheTranslation) {
  activate_translation();
  struct Case {
    int32_t key;
    int32_t shift;
    uint8_t byte;
  };
  const uint8_t dotted_capital = has_turkish_keyboard() != 0 ? 221 : 'I';
  // Shift lowers the byte by 32, as 231 to 199, for the keys 225 to 230 except 227: its 253
  // becomes the plain 'I'.
  for (const Case c :
       {Case{225, 0, 231}, Case{226, 0, 240}, Case{227, 0, 253}, Case{228, 0, 246}, Case{229, 0, 254},
        Case{230, 0, 252}, Case{225, 1, 199}, Case{226, 1, 208}, Case{227, 1, 'I'}, Case{228, 1, 214},
        Case{229, 1, 222}, Case{230, 1, 220}, Case{'I', 0, 'i'}, Case{'I', 1, dotted_capital}}) {
    enter_with(500);
    shift_down.set(c.shift);
    name_entry_key(c.key);
    ASSERT_EQ(name_length.get(), 1) << c.key;
    EXPECT_EQ(entered_name.get(0), c.byte) << c.key << " shift " << c.shift;
    EXPECT_EQ(entered_name.get(1), 0);
  }
}

// A gamepad's letter picker: the letter at the caret steps on or back in place until it
// is taken, and the next starts from it; other keys keep it as typed.
TEST_F(HighScoreScreenTest, AGamepadPicksLettersInPlace) {
  constexpr int32_t N = VK_PAD_LETTER_NEXT, B = VK_PAD_LETTER_BACK, T = VK_PAD_LETTER_TAKE;
  struct Case {
    std::vector<int32_t> keys;
    bool turkish;
    std::string name;
  };
  // The order picked through is the letters, the digits, then the space, and round to A again. In
  // {N, N, T, N} the second press shows B, T takes it, and the next N starts a new letter at B:
  // "BB". The starting letter outlives Backspace, as {N, N, N, T, VK_BACK, VK_BACK, N} gives "C".
  // A typed letter does not move it: after X the picker shows A.
  const std::vector<Case> cases = {
      {{N}, false, "A"},
      {{B}, false, "A"},  // the first press shows the letter it starts from
      {{N, N, N}, false, "C"},
      {{N, B}, false, " "},  // back from A wraps round to the space
      {{N, N, T, N}, false, "BB"},
      {{N, N, T, N, N, T}, false, "BC"},
      {{N, N, VK_BACK, N}, false, "B"},
      {{N, N, N, T, VK_BACK, VK_BACK, N}, false, "C"},
      {{N, 'X'}, false, "Ax"},
      {{N, 'X', N}, false, "AxA"},
      {{'X', N, N}, false, "xB"},  // a typed letter is never picked over
      {std::vector<int32_t>(27, N), false, "0"},
      {{N, N, N, N}, true, "\xC7"},                 // C cedilla after C
      {std::vector<int32_t>(12, N), true, "\xDD"},  // the dotted capital I
      {{N, B, B}, true, "9"},                       // from A back past the space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, turkish " << c.turkish);
    // Nothing in the loop turns the translation off again, so the Turkish cases stay at the end,
    // after those that expect the plain alphabet.
    if (c.turkish) activate_translation();
    enter_with(500);
    for (int32_t key : c.keys) name_entry_key(key);
    EXPECT_EQ(typed(), c.name);
    EXPECT_EQ(name_entry.get(), 1);
  }
}

TEST_F(HighScoreScreenTest, APickedNameIsEnteredAndAFullOneKeepsItsLetters) {
  enter_with(500);
  for (int32_t key : {VK_PAD_LETTER_NEXT, VK_PAD_LETTER_TAKE}) name_entry_key(key);
  EXPECT_EQ(name_entry.get(), 1);
  name_entry_key(VK_PAD_LETTER_TAKE);  // nothing being picked: the name is entered
  EXPECT_EQ(name_entry.get(), 0);
  EXPECT_EQ(entry_name(new_place.get()), "A");

  enter_with(500);
  type(std::string(NAME_ENTRY_LIMIT, 'Q'));
  name_entry_key(VK_PAD_LETTER_NEXT);  // no room: nothing to pick, the last letter stays
  name_entry_key(VK_PAD_LETTER_NEXT);
  EXPECT_EQ(typed(), std::string(NAME_ENTRY_LIMIT, 'q'));
}

TEST_F(HighScoreScreenTest, TheThirtyFirstCharacterIsRefusedAndCostsAFrame) {
  enter_with(500);
  for (int i = 0; i < NAME_ENTRY_LIMIT; ++i) {
    last_frame_ms.set(game_clock_ms());
    const uint32_t start = game_clock_ms();
    name_entry_key('A' + i % 26);
    EXPECT_EQ(game_clock_ms(), start) << i;  // an accepted key costs no frame
  }
  ASSERT_EQ(name_length.get(), NAME_ENTRY_LIMIT);
  const std::string full = typed();
  last_frame_ms.set(game_clock_ms());
  const uint32_t start = game_clock_ms();
  // The refused key waits out one frame, 17 ms on the game clock, and leaves the name, its length
  // and the NUL at index NAME_ENTRY_LIMIT as they were.
  name_entry_key('X');
  EXPECT_EQ(game_clock_ms() - start, 17u);
  EXPECT_EQ(typed(), full);
  EXPECT_EQ(name_length.get(), NAME_ENTRY_LIMIT);
  EXPECT_EQ(entered_name.get(NAME_ENTRY_LIMIT), 0);
  // Placed, the name fits the table's field with its NUL.
  name_entry_key(VK_RETURN);
  EXPECT_EQ(entry_name(new_place.get()), full);
}

TEST_F(HighScoreScreenTest, ADamagedLengthNeverWritesOutsideTheName) {
  enter_with(500);
  // Used as an index, 5000 would lie far outside the name. As a full name it refuses the key and
  // keeps its value; -3 below counts as 0, so the letter goes to index 0 and the length becomes 1.
  name_length.set(5000);
  name_entry_key('A');  // treated as full
  EXPECT_EQ(name_length.get(), 5000);
  name_length.set(-3);
  name_entry_key('B');  // treated as empty
  EXPECT_EQ(name_length.get(), 1);
  EXPECT_EQ(typed(), "b");
}

TEST_F(HighScoreScreenTest, ScoreBelowTheTableShowsTheCaptionAndTheScore) {
  struct Case {
    int32_t score;
    bool caption;
  };
  for (const Case c : {Case{0, true}, Case{9, true}, Case{10, false}}) {
    enter_with(c.score);
    // In the fixture's font a glyph's pixels carry its character code as colour, so one pixel
    // tells which letter stands there.
    const Surface* primary = primary_surface_slot.get();
    // "YOUR SCORE:" centred at (320, 170): ten glyphs of 6 and a space of 3 -> x 289.
    EXPECT_EQ(pixel(primary, 289, 166) == 'Y', c.caption) << c.score;
    // The score centred at (320, 200): "0" at 317, "9" at 317.
    EXPECT_EQ(pixel(primary, 317, 196) == '0' + c.score, c.caption);
    // The prompt instead: "A SCORE FOR THE TABLE!" is 120 wide -> x 260; "ENTER..." at 70.
    EXPECT_EQ(pixel(primary, 260, 166) == 'A', !c.caption);
    EXPECT_EQ(pixel(primary, 70, 196) == 'E', !c.caption);
    EXPECT_EQ(pixel(primary, 300, 300), HALL_COLOUR);
    // Both surfaces must hold the same picture, since a flip brings the back buffer to the screen.
    EXPECT_EQ(std::memcmp(primary->pixels, back_buffer_slot.get()->pixels, 640 * 480), 0);
  }
}

TEST_F(HighScoreScreenTest, TableShowsNamesScoresAndFramesTheNewEntry) {
  enter_with(95);
  type("Q");
  name_entry_key(VK_RETURN);
  ASSERT_EQ(new_place.get(), 6);
  const Surface* primary = primary_surface_slot.get();
  for (int i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
    const int y = 156 + 20 * i;
    EXPECT_EQ(pixel(primary, 10, y + 10), static_cast<uint8_t>(entry_name(i)[0])) << i;
    // Right-aligned scores end at x 629.
    const std::string digits = std::to_string(high_score(i).score().get());
    EXPECT_EQ(pixel(primary, 629, y + 10), static_cast<uint8_t>(digits.back())) << i;
    EXPECT_EQ(pixel(primary, 630 - 6 * static_cast<int>(digits.size()), y + 10), digits[0]) << i;
    const bool framed = i == 6;
    // These three points lie on the top left corner, the right edge and the bottom edge of the
    // frame.
    EXPECT_EQ(pixel(primary, 5, y) == NEW_ENTRY_COLOUR, framed) << i;
    EXPECT_EQ(pixel(primary, 635, y + 18) == NEW_ENTRY_COLOUR, framed);
    EXPECT_EQ(pixel(primary, 320, y + 19) == NEW_ENTRY_COLOUR, framed);
  }
  // One pixel below the top edge the background shows, so the entry gets an outline and not a
  // filled bar.
  EXPECT_EQ(pixel(primary, 320, 156 + 20 * 6 + 1), HALL_COLOUR);
}

TEST_F(HighScoreScreenTest, FrameDrawsTheNameAndBlinksTheCaret) {
  enter_with(500);
  type("AB");
  // Restarts the screen's timer, so no time has passed at the first frame and the caret stays
  // hidden.
  screen_ms.set(game_clock_ms());
  high_scores_frame();
  EXPECT_EQ(caret_shown.get(), 0);
  // The name was drawn into the back buffer, which the flip brought to the screen.
  const Surface* primary = primary_surface_slot.get();
  EXPECT_EQ(pixel(primary, 70, 226), 'a');
  EXPECT_EQ(pixel(primary, 76, 226), 'b');
  EXPECT_EQ(pixel(primary, 83, 226), HALL_COLOUR);

  // 300 ms in nanoseconds, enough for the caret to change; the timer is then set to now, so the
  // next frame keeps the caret on and its pixel can be checked.
  advance_virtual_clock(300000000ull);
  high_scores_frame();
  EXPECT_EQ(caret_shown.get(), 1);
  screen_ms.set(game_clock_ms());
  high_scores_frame();
  // The caret goes one pixel past the name: 71 + 12.
  EXPECT_EQ(pixel(primary_surface_slot.get(), 83, 226), '_');
  EXPECT_EQ(caret_shown.get(), 1);
}

TEST_F(HighScoreScreenTest, TheNewEntrysFrameCyclesTenTimesASecond) {
  enter_with(500);
  name_entry_key(VK_RETURN);
  // Each entry holds its own index, so a turn by one step is visible: 200 takes 201, and 207 takes
  // 200 from the other end.
  for (uint32_t i = 200; i <= 207; ++i) current_palette.red(i).set(static_cast<uint8_t>(i));
  screen_ms.set(game_clock_ms());
  high_scores_frame();
  // Read before the clock moves: with the timer just restarted, this frame must not turn the
  // colours.
  const bool early = current_palette.red(200).get() == 200;
  advance_virtual_clock(100000000ull);
  high_scores_frame();
  EXPECT_TRUE(early);
  EXPECT_EQ(current_palette.red(200).get(), 201);
  EXPECT_EQ(current_palette.red(207).get(), 200);
}

TEST_F(HighScoreScreenTest, Clicks) {
  enum State { TYPING, SCORE, TABLE };
  struct Case {
    State state;
    int32_t button;
    int32_t table_after;
    int32_t to_title;
  };
  // A left click moves SCORE to the table and TABLE to the title, and leaves TYPING as it is; a
  // right click is used up without effect.
  for (const Case c : {Case{TYPING, 1, 0, 0}, Case{SCORE, 1, 1, 0}, Case{TABLE, 1, 1, 1},
                       Case{TYPING, 2, 0, 0}, Case{SCORE, 2, 0, 0}, Case{TABLE, 2, 1, 0}}) {
    // 0 is under the table and gives the score view; 500 opens name entry, and Enter then leads on
    // to the table.
    enter_with(c.state == SCORE ? 0 : 500);
    if (c.state == TABLE) name_entry_key(VK_RETURN);
    mode_change_pending.set(0);
    mouse_button.set(c.button);
    high_scores_frame();
    EXPECT_EQ(mouse_button.get(), 0);
    EXPECT_EQ(table_shown.get(), c.table_after) << c.state << " " << c.button;
    EXPECT_EQ(name_entry.get(), c.state == TYPING ? 1 : 0);
    EXPECT_EQ(mode_change_pending.get(), c.to_title);
    if (c.to_title) {
      EXPECT_EQ(next_mode.get(), MODE_TITLE);
    }
  }
}

TEST_F(HighScoreScreenTest, ALeftClickWhileTypingOnlyWaitsAFrame) {
  enter_with(500);
  // An unmeasured first frame, so that both timed frames start right after another one and differ
  // in the click alone.
  high_scores_frame();
  uint32_t start = game_clock_ms();
  high_scores_frame();
  const uint32_t plain = game_clock_ms() - start;
  mouse_button.set(1);
  start = game_clock_ms();
  high_scores_frame();
  EXPECT_EQ(game_clock_ms() - start, plain + 17u);
  EXPECT_EQ(name_entry.get(), 1);
  EXPECT_EQ(table_shown.get(), 0);
}

}  // namespace
