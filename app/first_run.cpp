#include "app/first_run.h"

#include <cstdio>
#include <string>

#include "app/folders.h"

namespace {

const char* const FIRST_TEXT =
    "Korvan RE, Korvan'un kendi dosyalarıyla çalışır (1.07 ya da 1.09).\n"
    "Sonraki pencerede KORVAN.EXE'nin bulunduğu klasörü seçin.\n\n"
    "Korvan RE runs on your own copy of Korvan (1.07 or 1.09).\n"
    "In the next window, choose the folder that contains KORVAN.EXE.";
const char* const RETRY_TEXT =
    "Seçilen klasörde KORVAN.EXE yok. Tekrar deneyin.\n\n"
    "KORVAN.EXE was not found in that folder. Please try again.";
const char* const STANDIN_NOTE =
    "\n\nKorvan'unuz yoksa programla gelen ücretsiz yedek kopyayı oynayabilirsiniz.\n"
    "Without a copy of Korvan, you can play the free stand-in copy installed with the program.";

// Built once at start-up and never changed, so the c_str() pointers handed out stay good while the
// program runs.
const std::string FIRST_WITH_STANDIN = std::string(FIRST_TEXT) + STANDIN_NOTE;
const std::string RETRY_WITH_STANDIN = std::string(RETRY_TEXT) + STANDIN_NOTE;

constexpr NoticeButton OK_CANCEL[] = {{FIRST_RUN_CHOOSE, "Tamam / OK"},
                                      {FIRST_RUN_CANCEL, "Vazgeç / Cancel"}};
constexpr NoticeButton WITH_STANDIN[] = {
    {FIRST_RUN_CHOOSE, "Klasör seç / Choose a folder"},
    {FIRST_RUN_STANDIN, "Ücretsiz yedek kopyayı oyna / Play the free stand-in copy"},
    {FIRST_RUN_CANCEL, "Vazgeç / Cancel"}};
constexpr NoticeButton NO_CHOOSER_OK[] = {{FIRST_RUN_CANCEL, "Tamam / OK"}};
constexpr NoticeButton NO_CHOOSER_STANDIN[] = {
    {FIRST_RUN_STANDIN, "Ücretsiz yedek kopyayı oyna / Play the free stand-in copy"},
    {FIRST_RUN_CANCEL, "Çık / Quit"}};

// Owns the text behind the pointer no_chooser_text returns.
std::string g_no_chooser;

}  // namespace

const char* first_run_text(bool standin_installed) {
  return standin_installed ? FIRST_WITH_STANDIN.c_str() : FIRST_TEXT;
}

const char* first_run_retry_text(bool standin_installed) {
  return standin_installed ? RETRY_WITH_STANDIN.c_str() : RETRY_TEXT;
}

const char* no_chooser_text(const char* program) {
  // program is inserted twice and must not be null.
  g_no_chooser = std::string(
                     "Bu masaüstünde klasör seçme penceresi açılamıyor.\n"
                     "Oyun klasörünü komut satırında verin:\n    ") +
                 program +
                 " /oyun/klasörü\n\n"
                 "No folder chooser can be shown on this desktop.\n"
                 "Give the game folder on the command line:\n    " +
                 program + " /path/to/the/game";
  return g_no_chooser.c_str();
}

FirstRunSeams default_first_run_seams(bool (*qualifies)(const char* folder)) {
  return FirstRunSeams{show_notice_box, choose_folder_dialog_status, qualifies};
}

int first_run_folder(const FirstRunSeams& seams, const char* standin, const char* program, char* out,
                     size_t capacity, FILE* messages) {
  const bool have_standin = standin && *standin;
  const NoticeButton* buttons = have_standin ? WITH_STANDIN : OK_CANCEL;
  // Must match the length of the array chosen above, which the pointer does not carry.
  const int count = have_standin ? 3 : 2;
  const char* text = first_run_text(have_standin);
  for (;;) {
    const int pressed = seams.show_box("Korvan RE", text, buttons, count, 0);
    if (pressed < 0) {
      // Nothing could be drawn: the terminal is the one place left to say it.
      std::fprintf(messages, "%s\n", text);
      return 1;
    }
    if (pressed == FIRST_RUN_STANDIN && have_standin) {
      // With empty separator and name, join_path acts as a bounded copy of the folder.
      join_path(out, capacity, standin, "", "");
      return 0;
    }
    if (pressed != FIRST_RUN_CHOOSE) return 1;
    const int status = seams.choose_folder(out, capacity);
    // Asking again could not help here, so both ways out of this branch end the loop. The
    // explanation goes to `messages` first, which keeps it readable if the box fails too; a -1
    // from that box matches no button and returns 1.
    if (status == FOLDER_UNAVAILABLE) {
      const char* explanation = no_chooser_text(program);
      std::fprintf(messages, "Korvan: %s\n", explanation);
      const int next =
          seams.show_box("Korvan RE", explanation, have_standin ? NO_CHOOSER_STANDIN : NO_CHOOSER_OK,
                         have_standin ? 2 : 1, 1);
      if (next == FIRST_RUN_STANDIN && have_standin) {
        join_path(out, capacity, standin, "", "");
        return 0;
      }
      return 1;
    }
    if (status != FOLDER_CHOSEN || !out[0]) return 1;
    // A folder that does not qualify leads back to the box with the retry text, as often as the
    // player likes.
    if (seams.qualifies(out)) return 0;
    text = first_run_retry_text(have_standin);
  }
}
