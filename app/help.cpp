/*
 * Answers the switches that only ask for text: help_or_version scans the arguments and, at the
 * first one it knows, prints through version_line or write_help and returns 0; with no match it
 * writes nothing and returns -1. write_help opens with the same version_line, so both answers show
 * one version. No state is kept between calls, and the stream belongs to the caller, as nothing
 * here closes it. The help text is plain prose kept by hand: apart from the help and version
 * switches, nothing here reads the options or variables it lists, so a change to one of them
 * elsewhere needs a matching edit in this text.
 */
#include "app/help.h"

#include <cstring>

#ifndef KRV_VERSION
#error "KRV_VERSION comes from the project version"
#endif

// KRV_VERSION has to be a quoted string literal, since the compiler joins it to the text before
// it; a bare number would not compile. With "0.1.0" the result is "korvan-re 0.1.0". The joined
// literal lives as long as the program, so callers may keep the pointer and must not free it.
const char* version_line() { return "korvan-re " KRV_VERSION; }

// Prints the whole text with one formatted call, so the order of the lines below is the order on
// the screen. `program` goes straight to a %s and must not be null; help_or_version makes sure of
// that by putting a fixed name in place of a missing one. Pieces of a long line are split over
// neighbouring literals, and only a "\n" ends a line in the output.
void write_help(FILE* out, const char* program) {
  // The literal is a format string with exactly two conversions: the first %s takes
  // version_line(), the second, in the usage line, takes `program`. A percent sign meant for the
  // reader must be doubled: "kare_%%05u.bmp" comes out as "kare_%05u.bmp", while a single one
  // would make fprintf fetch an argument that is not passed.
  std::fprintf(
      out,
      "%s\n"
      "Kullanım / Usage: %s [oyun klasörü / game folder] [--pencere] [--ingilizce] [--ozgun-esc] "
      "[--hemen] [--oturum-kaydet DOSYA/FILE | --oturum-oynat DOSYA/FILE]\n"
      "\n"
      "Oyun klasörü, Korvan'un (1.07 ya da 1.09) KORVAN.EXE'sinin ve veri dosyalarının bulunduğu\n"
      "klasördür. Verilmezse programın yanına, çalışma klasörüne ve hatırlanan klasöre bakılır.\n"
      "The game folder holds KORVAN.EXE of Korvan (1.07 or 1.09) and its data files. Without it the\n"
      "program looks beside itself, in the working folder and in the folder it remembers.\n"
      "\n"
      "Seçenekler / Options:\n"
      "  --pencere      pencerede oyna / play in a window\n"
      "  --ingilizce    çeviri olmadan / without the Turkish translation\n"
      "  --ozgun-esc    Escape oyundaki gibi, ESC menüsü yok / Escape as in the game, no ESC menu\n"
      "  --hemen        başlangıç menüsünü atla / skip the start menu\n"
      "  --oturum-kaydet DOSYA   oturumu DOSYA'ya kaydet / record the session into FILE\n"
      "  --oturum-oynat DOSYA    kaydı oynat / play a recording back with its own switches and per-user\n"
      "                 files: in the window (Space pause, right arrow 2x/4x/8x, Escape end), or with\n"
      "                 KRV_OTO / KRV_SANAL_SAAT as fast as it goes (KRV_KAYIT, KRV_SES_KAYIT, KRV_SURE)\n"
      "  --help, -h     bu yardım / this help\n"
      "  --version      sürüm / version\n"
      "\n"
      "Başlatıcı komutları (standart çıktıya satır yazar) / Launcher commands (lines on standard output):\n"
      "  --identify --game=YOL/PATH   klasörü, zip'i ya da kurulumu tanı / identify a folder, zip or "
      "installer\n"
      "  --prepare --game=YOL/PATH    ondan hazır oyun klasörü kur / build a ready game folder from it\n"
      "  GAMEDECK_DATA                başlatıcının veri klasörü / the launcher's data folder\n"
      "\n"
      "Oyun kolu ve dokunma / Gamepad and touch (the mouse and keys stay as they are):\n"
      "  sol çubuk, yön tuşları / left stick, d-pad   raketi sürer / move the paddle; d-pad: arrows "
      "in menus\n"
      "  sağ çubuk, tetikler / right stick, triggers   raketi doğrudan yerleştirir / place the "
      "paddle directly\n"
      "  A                    servis, ateş; menüde seç / serve, fire; in a menu, Return\n"
      "  B                    menüde geri / in a menu, Escape (back); elsewhere the right button\n"
      "  Start                ESC menüsü; başlıkta oyunu başlatır / Escape: the ESC menu; on the "
      "title, start a game\n"
      "  isim girişi / name entry   yukarı/aşağı harf seçer, A alır, B siler, Start girer /\n"
      "                       up/down pick the letter, A takes it, B rubs out, Start enters\n"
      "  kayıp top / lost ball   kol titrer / the gamepad rumbles\n"
      "  kol çıkarılınca / gamepad unplugged   oyun durur, ilk basış sürdürür / pause until a press\n"
      "  parmak / finger      raket parmağın altında / the paddle under the finger\n"
      "  dokunuş / tap        servis, ateş, menüde seç / serve, fire, choose in a menu\n"
      "  iki parmak / two-finger tap   ESC menüsü / Escape: the ESC menu\n"
      "\n"
      "Ortam değişkenleri / Environment variables:\n"
      "  KRV_OTO=1            kutu yok, gizli pencere / no boxes, hidden window (automated runs)\n"
      "  KRV_GORUNUR=1        KRV_OTO ile de pencereyi göster / show the window even with KRV_OTO\n"
      "  KRV_PENCERE=GxY      pencere boyu / window size, e.g. 800x600\n"
      "  KRV_CIZICI=AD        çizici / renderer by name, e.g. software, opengl\n"
      "  KRV_YAN=N            yan süs / side style (0-3)\n"
      "  KRV_CRT=0|1          CRT filtresi / CRT filter off or on\n"
      "  KRV_SENTEZ=0|1       müzik SoundFont sentezleyicisinden / music through the SoundFont "
      "synthesizer\n"
      "  KRV_TV_SES=0|1       TV ses filtresi / TV sound filter\n"
      "  KRV_KAYIT_DIZIN=DIR  kullanıcı klasörü / per-user folder (settings, saves, scores)\n"
      "  KRV_KAYIT=DIR        kareleri kaydet / capture frames to DIR/kare_%%05u.bmp\n"
      "  KRV_KAYIT_ARALIK=MS  kare kaydı aralığı / capture interval in ms\n"
      "  KRV_GIRDI=SCRIPT     betikli girdi / scripted input, \"MS:ENTRY;...\" (MS: ms of the run):\n"
      "      K<hex> U<hex>     tuş bas/bırak / key down/up (virtual-key code)\n"
      "      L l R r           sol/sağ düğme bas/bırak / left/right button down/up\n"
      "      M<x>,<y>          işaretçi / pointer at game pixel (x, y)\n"
      "      P<n> p<n>         oyun kolu düğmesi bas/bırak / gamepad button down/up: 0 A, 1 B,\n"
      "                        6 Start, 11 12 13 14 d-pad up down left right\n"
      "      A<axis>,<value>   oyun kolu ekseni / gamepad axis, 0 left stick x, 2 right stick x,\n"
      "                        -32768 ... 32767; 4 5 left, right trigger, 0 ... 32767\n"
      "      G                 oyun kolu çıkarıldı / gamepad unplugged\n"
      "      T<f>,<x>,<y> D<f>,<x>,<y> t<f>\n"
      "                        parmak f değdi/kaydı/kalktı / finger f down/moved/up; x, y: 0 ... 1\n"
      "                        of the window's width and height\n"
      "      W<n>              ekranı bekle / hold the rest until screen n shows (0 play, 1 a menu,\n"
      "                        2 title, 3 name entry, 4 editor); later times move by the wait\n"
      "      Q                 çık / quit\n"
      "  KRV_GIRDI_DOSYA=FILE betik bir dosyadan / the script from FILE (when KRV_GIRDI is not set)\n"
      "  KRV_SURE=MS          MS sonra bitir / end the run after MS milliseconds\n"
      "  KRV_SANAL_SAAT=1     sanal saat / virtual time (exact, fast automated runs)\n"
      "  KRV_SANAL_KOL=1      sanal oyun kolu / a virtual gamepad the P p A G entries drive\n"
      "  KRV_OTURUM=0|1       oturumlar/ içine kendiliğinden kayıt kapalı / automatic recording of every\n"
      "                       session into the per-user folder's oturumlar/ off, or on even for KRV_OTO\n"
      "                       (the start menu's RECORDING row, when off, wins over =1)\n"
      "  KRV_SES_KAYIT=FILE   karışımı kaydet / record the mix as raw stereo float\n"
      "  KRV_MIDI_LOG=FILE    MIDI iletilerini yaz / log the MIDI messages instead of playing them\n"
      "  KRV_FPS, KRV_KARE_IZ, KRV_SES_IZ, KRV_MUS_IZ, KRV_BAYRAK_IZ, KRV_EFEKT_IZ\n"
      "                       izler / traces on standard error\n"
      "  KRV_BASLANGIC_IZ=1   başlangıcın adımları / the start's steps, each with a monotonic clock\n"
      "                       reading in ms, up to the first frame, on standard error\n",
      version_line(), program);
}

// The first match from the left decides and ends the scan, so "--version --help" prints the
// version line alone and "--help --version" prints the help alone. Callers must tell -1 from 0: 0
// means the text was written and the program should end with success, not that nothing was found.
int help_or_version(int argc, char** argv, FILE* out) {
  // Starts at 1 because argv[0] is the program's name, not an argument. With argc of 0 or 1 the
  // body never runs and the result is -1.
  for (int i = 1; i < argc; ++i) {
    // Whole-string, case-sensitive comparison: "--Version" or "--version=1" does not match and is
    // passed over without a message.
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fprintf(out, "%s\n", version_line());
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // argv[0] may be null where the caller of the process gave no name, and a null must not
      // reach the %s of the usage line, so the fixed name stands in.
      write_help(out, argc > 0 && argv[0] ? argv[0] : "korvan-re");
      return 0;
    }
  }
  // Unknown arguments are not an error at this point; they are left for whoever reads the command
  // line next.
  return -1;
}
