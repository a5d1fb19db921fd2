// The first run without a game folder: the boxes' texts and buttons, the way through
// them with a scripted player, what is said when no box or no folder chooser can be
// shown, and that the box's font has every letter the texts use.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/first_run.h"
#include "app/folders.h"
#include "app/notice_box.h"
#include "test_support.h"

namespace {

// What the fake desktop does and what it saw.
struct Desktop {
  // Read in order through next_answer. Once the list runs out, fake_box presses 0, so a script may
  // stop early and the run still ends as cancelled instead of asking forever.
  std::vector<int> answers;          // buttons pressed, box after box
  std::vector<int> dialog_results;   // FolderDialogStatus, dialog after dialog
  // Paired by index with dialog_results. A dialog that has a status but no entry here writes an
  // empty path, as in the cancelled and unavailable cases.
  std::vector<std::string> folders;  // the chosen folder of each dialog
  std::vector<std::string> texts;    // texts of the boxes shown
  std::vector<std::vector<std::string>> labels;
  std::vector<int> errors;
  // Advances only while scripted answers remain, so it is no count of boxes; texts.size() is.
  size_t next_answer = 0;
  // Advances on every dialog, even past the end of the script, so it also serves as the number of
  // dialogs opened.
  size_t next_dialog = 0;
};
// The fakes are plain functions with no context argument, so they reach their script through this
// pointer. Point it at a live Desktop before calling first_run_folder, as both fakes dereference
// it unchecked.
Desktop* desktop = nullptr;

// Records text, error flag and button labels in step, so index i in all three lists is the same
// box. Labels are copied into strings, so they outlive the caller's button array.
int fake_box(const char*, const char* text, const NoticeButton* buttons, int count, int is_error) {
  desktop->texts.push_back(text);
  desktop->errors.push_back(is_error);
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) labels.push_back(buttons[i].label);
  desktop->labels.push_back(labels);
  // The result is a button number, not a position in the row: 0 cancels or quits, 1 goes on to the
  // chooser, 2 takes the installed copy. A scripted -1 plays a desktop that can show no box.
  return desktop->next_answer < desktop->answers.size() ? desktop->answers[desktop->next_answer++] : 0;
}

int fake_dialog(char* buffer, size_t capacity) {
  const size_t i = desktop->next_dialog++;
  // The buffer is filled whatever the status is, and snprintf cuts a long path to the capacity
  // with its terminating zero.
  std::snprintf(buffer, capacity, "%s", i < desktop->folders.size() ? desktop->folders[i].c_str() : "");
  return i < desktop->dialog_results.size() ? desktop->dialog_results[i] : FOLDER_CANCELLED;
}

// Replaces the real check of a folder's contents, so no game files are needed: "/good" passes and
// any other path, such as "/bad", counts as a wrong folder.
bool good_folder(const char* folder) { return std::string(folder) == "/good"; }

const FirstRunSeams SEAMS{fake_box, fake_dialog, good_folder};

// Spelled out here rather than taken from first_run_text, so a changed wording fails the test. It
// must match the whole first box, or its beginning when the extra copy is offered.
const std::string FIRST =
    "Korvan RE, Korvan'un kendi dosyalarıyla çalışır (1.07 ya da 1.09).\n"
    "Sonraki pencerede KORVAN.EXE'nin bulunduğu klasörü seçin.\n\n"
    "Korvan RE runs on your own copy of Korvan (1.07 or 1.09).\n"
    "In the next window, choose the folder that contains KORVAN.EXE.";
const std::string RETRY =
    "Seçilen klasörde KORVAN.EXE yok. Tekrar deneyin.\n\n"
    "KORVAN.EXE was not found in that folder. Please try again.";

struct Case {
  const char* name;
  const char* standin;  // "" when none is installed
  std::vector<int> answers;
  std::vector<int> dialog_results;
  std::vector<std::string> folders;
  // 0 when a folder was settled on, 1 when the player left without one.
  int result;
  const char* folder;       // the folder given back when result is 0
  size_t boxes;             // boxes shown
  size_t dialogs;           // dialogs opened
  const char* message_has;  // part of what goes to the terminal ("" : nothing)
};

// Example, "wrong folder, then the right one": answer 1 opens a dialog giving "/bad", which
// good_folder refuses; a second box is answered 1 and its dialog gives "/good". That makes 2
// boxes, 2 dialogs and result 0.
const Case CASES[] = {
    {"cancel at once", "", {0}, {}, {}, 1, "", 1, 0, ""},
    {"no box at all", "", {-1}, {}, {}, 1, "", 1, 0, "Korvan RE runs on your own copy"},
    {"folder chosen", "", {1}, {FOLDER_CHOSEN}, {"/good"}, 0, "/good", 1, 1, ""},
    {"wrong folder, then the right one",
     "",
     {1, 1},
     {FOLDER_CHOSEN, FOLDER_CHOSEN},
     {"/bad", "/good"},
     0,
     "/good",
     2,
     2,
     ""},
    {"wrong folder, then cancel", "", {1, 0}, {FOLDER_CHOSEN}, {"/bad"}, 1, "", 2, 1, ""},
    {"chooser cancelled", "", {1}, {FOLDER_CANCELLED}, {}, 1, "", 1, 1, ""},
    {"no chooser", "", {1, 0}, {FOLDER_UNAVAILABLE}, {}, 1, "", 2, 1, "No folder chooser can be shown"},
    {"stand-in taken", "/usr/share/korvan-re/game", {2}, {}, {}, 0, "/usr/share/korvan-re/game", 1, 0, ""},
    {"no chooser, stand-in taken",
     "/data/game",
     {1, 2},
     {FOLDER_UNAVAILABLE},
     {},
     0,
     "/data/game",
     2,
     1,
     "Give the game folder on the command line"},
    {"no chooser, quit",
     "/data/game",
     {1, 0},
     {FOLDER_UNAVAILABLE},
     {},
     1,
     "",
     2,
     1,
     "korvan-re /path/to/the/game"},
    // Without the stand-in installed its button number means nothing.
    {"stray stand-in answer", "", {2}, {}, {}, 1, "", 1, 0, ""},
};

class FirstRun : public ::testing::TestWithParam<Case> {};

TEST_P(FirstRun, FollowsThePlayer) {
  const Case& c = GetParam();
  // The three empty lists are texts, labels and errors, in the order of the fields; the two
  // counters keep their default of 0.
  Desktop d{c.answers, c.dialog_results, c.folders, {}, {}, {}};
  desktop = &d;
  TempDir dir{"first-run"};
  const fs::path log = dir.path / "messages.txt";
  FILE* messages = std::fopen(log.c_str(), "w");
  ASSERT_NE(messages, nullptr);
  // Filled beforehand so that a result of 0 without a written folder fails the comparison below
  // instead of reading an uninitialised buffer.
  char out[PATH_CAPACITY] = "untouched";
  const int result = first_run_folder(SEAMS, c.standin, "korvan-re", out, sizeof out, messages);
  // Closing flushes the stream, so this must come before the log is read back.
  std::fclose(messages);
  desktop = nullptr;

  EXPECT_EQ(result, c.result);
  if (c.result == 0) {
    EXPECT_STREQ(out, c.folder);
  }
  EXPECT_EQ(d.texts.size(), c.boxes);
  EXPECT_EQ(d.next_dialog, c.dialogs);
  const std::string said = read_file(log);
  // An empty message_has demands complete silence; otherwise only a part of the message has to
  // match.
  if (*c.message_has) {
    EXPECT_NE(said.find(c.message_has), std::string::npos) << said;
  } else {
    EXPECT_EQ(said, "");
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "no chooser, quit"
// becomes "no_chooser__quit". Case names must still differ after that replacement.
INSTANTIATE_TEST_SUITE_P(Paths, FirstRun, ::testing::ValuesIn(CASES), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(FirstRunTexts, BoxesShowTheGameTextsAndTheStandInOffer) {
  // OK, a wrong folder, then cancel: the shortest script that shows both the first box and the
  // retry box.
  Desktop d{{1, 0}, {FOLDER_CHOSEN}, {"/bad"}, {}, {}, {}};
  desktop = &d;
  char out[PATH_CAPACITY];
  EXPECT_EQ(first_run_folder(SEAMS, "", "korvan-re", out, sizeof out, stderr), 1);
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0], FIRST);
  EXPECT_EQ(d.texts[1], RETRY);
  EXPECT_EQ(d.labels[0], (std::vector<std::string>{"Tamam / OK", "Vazgeç / Cancel"}));
  EXPECT_EQ(d.errors[0], 0);

  Desktop with{{1, 0}, {FOLDER_CHOSEN}, {"/bad"}, {}, {}, {}};
  desktop = &with;
  EXPECT_EQ(first_run_folder(SEAMS, "/data/game", "korvan-re", out, sizeof out, stderr), 1);
  desktop = nullptr;
  ASSERT_EQ(with.texts.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the offer may
  // follow the text.
  EXPECT_EQ(with.texts[0].rfind(FIRST, 0), 0u) << "the game's text comes first";
  EXPECT_NE(with.texts[0].find("play the free stand-in copy"), std::string::npos);
  EXPECT_NE(with.texts[0].find("ücretsiz yedek kopyayı"), std::string::npos);
  EXPECT_EQ(with.texts[1].rfind(RETRY, 0), 0u);
  EXPECT_EQ(with.labels[0],
            (std::vector<std::string>{"Klasör seç / Choose a folder",
                                      "Ücretsiz yedek kopyayı oyna / Play the free stand-in copy",
                                      "Vazgeç / Cancel"}));
}

TEST(FirstRunTexts, NoChooserTextSaysHowInBothLanguages) {
  const std::string text = no_chooser_text("/opt/bin/korvan-re");
  EXPECT_NE(text.find("klasör seçme penceresi açılamıyor"), std::string::npos);
  EXPECT_NE(text.find("/opt/bin/korvan-re /oyun/klasörü"), std::string::npos);
  EXPECT_NE(text.find("No folder chooser can be shown"), std::string::npos);
  EXPECT_NE(text.find("/opt/bin/korvan-re /path/to/the/game"), std::string::npos);

  // The unavailable chooser leads to a second box, which must carry the same text as
  // no_chooser_text, be marked as an error and, with nothing else to play, have a single button.
  Desktop d{{1, 0}, {FOLDER_UNAVAILABLE}, {}, {}, {}, {}};
  desktop = &d;
  char out[PATH_CAPACITY];
  first_run_folder(SEAMS, "", "korvan-re", out, sizeof out, stderr);
  desktop = nullptr;
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[1], no_chooser_text("korvan-re"));
  EXPECT_EQ(d.errors[1], 1);
  EXPECT_EQ(d.labels[1], (std::vector<std::string>{"Tamam / OK"}));
}

// Every text a first-run box can show, with its buttons.
std::vector<std::string> all_box_texts() {
  // Button labels are run together because only their letters matter here, not their layout. A new
  // text or label has to be added by hand to be covered.
  return {first_run_text(false),
          first_run_text(true),
          first_run_retry_text(true),
          no_chooser_text("korvan-re"),
          "Tamam / OK Vazgeç / Cancel Klasör seç / Choose a folder Çık / Quit",
          "Ücretsiz yedek kopyayı oyna / Play the free stand-in copy",
          "ÇĞİÖŞÜçğıöşü"};
}

TEST(NoticeBox, FontHasEveryLetterOfTheTexts) {
  if (notice_font_path().empty()) GTEST_SKIP() << "no box font (Debian package fonts-dejavu-core)";
  for (const std::string& text : all_box_texts()) {
    const std::vector<uint32_t> missing = notice_font_missing(text.c_str());
    EXPECT_TRUE(missing.empty()) << text << ": first missing U+" << std::hex
                                 << (missing.empty() ? 0 : missing[0]);
  }
  // A letter the font cannot have is reported, so the check above can fail.
  EXPECT_EQ(notice_font_missing("a\xF3\xB0\x80\x80"), (std::vector<uint32_t>{0xF0000}));
}

TEST(NoticeBox, TurkishLettersDrawTheirOwnShapes) {
  if (notice_font_path().empty()) GTEST_SKIP() << "no box font (Debian package fonts-dejavu-core)";
  const NoticeButton ok[] = {{1, "Tamam / OK"}};
  const char* pairs[][2] = {{"s", "ş"}, {"i", "ı"}, {"g", "ğ"}, {"I", "İ"}, {"c", "ç"}, {"O", "Ö"}};
  for (const auto& pair : pairs) {
    const NoticePicture plain = render_notice(pair[0], ok, 1, 0);
    const NoticePicture accented = render_notice(pair[1], ok, 1, 0);
    ASSERT_FALSE(plain.pixels.empty());
    // Equal sizes make the pixel comparison meaningful: buffers of different lengths would differ
    // even if both letters were drawn alike.
    ASSERT_EQ(plain.width, accented.width);
    ASSERT_EQ(plain.height, accented.height);
    EXPECT_NE(plain.pixels, accented.pixels) << pair[0] << " and " << pair[1] << " look the same";
  }
}

TEST(NoticeBox, LaysOutEveryLineAndButton) {
  if (notice_font_path().empty()) GTEST_SKIP() << "no box font (Debian package fonts-dejavu-core)";
  const NoticeButton buttons[] = {{1, "Klasör seç / Choose a folder"},
                                  {2, "Ücretsiz yedek kopyayı oyna / Play the free stand-in copy"},
                                  {0, "Vazgeç / Cancel"}};
  // The two pictures differ only in the last argument, the index of the focused button.
  const NoticePicture first = render_notice(first_run_text(true), buttons, 3, 0);
  const NoticePicture second = render_notice(first_run_text(true), buttons, 3, 1);
  ASSERT_EQ(first.buttons.size(), 3u);
  // Buttons in a row, left to right, inside the picture, below the text.
  for (size_t i = 0; i < 3; ++i) {
    const auto& b = first.buttons[i];
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, first.width);
    EXPECT_LE(b.bottom, first.height);
    if (i) {
      EXPECT_GT(b.left, first.buttons[i - 1].right);
    }
  }
  // Ink on each of the text's lines: count rows with dark pixels above the buttons.
  int inked_rows = 0;
  for (int y = 0; y < first.buttons[0].top; ++y) {
    for (int x = 0; x < first.width; ++x) {
      // Pixels are stored row by row, so (x, y) is at y * width + x. A low byte under 0x60 counts
      // as dark, and the break counts each row once however much ink it has.
      if ((first.pixels[static_cast<size_t>(y * first.width + x)] & 0xFF) < 0x60) {
        ++inked_rows;
        break;
      }
    }
  }
  // At least 49 inked rows are needed, so a picture that drops most of its lines fails.
  EXPECT_GT(inked_rows, 6 * 8) << "seven text lines of a 15-pixel font";
  // The focus moves the highlight and nothing else changes size.
  EXPECT_EQ(first.width, second.width);
  EXPECT_NE(first.pixels, second.pixels);
  const auto& b = first.buttons[0];
  // The button's top left corner must change colour when the focus leaves it, which ties the
  // difference to the button itself and not to some other part of the picture.
  EXPECT_NE(first.pixels[static_cast<size_t>(b.top * first.width + b.left)],
            second.pixels[static_cast<size_t>(b.top * second.width + b.left)]);
}

}  // namespace
