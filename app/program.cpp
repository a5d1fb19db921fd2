/*
 * Takes the program from its command line to its exit code: it finds the game folder and the data
 * beside it, loads the game executable, settles the settings, opens video and sound, shows the
 * start menu and runs the main loop. Settings come from the file first, then from switches and
 * environment variables, then from the menu, so some are applied twice. A recorded session being
 * played replaces the switches and the clock and, unless a folder is named in the environment,
 * works in a temporary user folder. Once the session has begun, both ways out pass through the
 * same shutdown routine.
 */
#include "app/program.h"

#include <SDL3/SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/data_paths.h"
#include "app/executable.h"
#include "app/first_run.h"
#include "app/help.h"
#include "app/main_loop.h"
#include "app/music_output.h"
#include "app/session.h"
#include "app/session_system.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "frontend/esc_menu.h"
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "frontend/translation.h"
#include "game/game_frame.h"
#include "game/screens/high_score_screen.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/input.h"
#include "platform/start_trace.h"
#include "platform/video.h"
#include "prepare/launcher.h"

namespace {

// A gamepad's A and B give Return and Escape while a menu that takes keys shows; its
// Start starts a game on the title, where Escape would quit.
bool in_start_menu = false;
// Handed to the input side as a callback. The open menus are tested before the game mode, because
// they take the keys whatever mode lies beneath them.
int menu_showing() {
  if (in_start_menu || esc_menu_is_open() != 0) return PAD_AT_MENU;
  if (game_mode.get() == MODE_HIGH_SCORES && name_entry.get() == 1) return PAD_AT_NAME;
  if (game_mode.get() == MODE_EDITOR) return PAD_AT_EDITOR;
  return game_mode.get() == MODE_TITLE ? PAD_AT_TITLE : PAD_AT_PLAY;
}

// Static storage, because the finders below return pointers into these arrays and run_program
// keeps using them.
char g_translation_candidates[4][PATH_CAPACITY];
char g_soundfont_candidates[4][PATH_CAPACITY];

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// An integer environment switch: true when set, with its value in `value`.
bool env_int(const char* name, int& value) {
  const char* text = std::getenv(name);
  if (!text) return false;
  value = std::atoi(text);
  return true;
}

// KRV_SANAL_SAAT=1: one simulated clock for the whole run, moved only by the
// program's own waits, so that a scripted run repeats exactly on any machine.
bool virtual_time_requested() {
  const char* text = std::getenv("KRV_SANAL_SAAT");
  return text && std::strcmp(text, "1") == 0;
}

bool opens_for_reading(const char* path) {
  FILE* file = open_regular_file(path, "rb");
  // find_game_folder reads errno right after a false result, so nothing that could change it
  // belongs between the failed open and this return.
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Used for the folders the program finds by itself: the executable must open and also have a
// supported size, so an unrelated file of that name does not end the search.
bool folder_qualifies(const char* folder) {
  char path[1200];
  join_path(path, sizeof path, folder, "/", "KORVAN.EXE");
  return opens_for_reading(path) && is_supported_size(file_size(path));
}

const char* program_name(int argc, char** argv) { return argc > 0 && argv[0] ? argv[0] : "korvan"; }

const char* base_folder();

void print_usage(int argc, char** argv) {
  std::fprintf(stderr,
               "Korvan: KORVAN.EXE bulunamadı.\n"
               "Kullanım: %s [oyun klasörü] [--pencere] [--ingilizce] [--ozgun-esc] [--hemen]\n"
               "Oyun klasörü, Korvan'un (1.07 ya da 1.09) kurulu olduğu (KORVAN.EXE ve veri dosyalarının\n"
               "bulunduğu) klasördür. Verilmezse programın yanına ve çalışma klasörüne bakılır.\n",
               program_name(argc, argv));
  // The game's text is Turkish only; one line for everyone else.
  const std::string standin = installed_standin_folder(program_data_folders(base_folder()));
  if (standin.empty())
    std::fprintf(
        stderr,
        "Korvan: KORVAN.EXE was not found. Give the folder of your Korvan (1.07 or 1.09): %s FOLDER\n",
        program_name(argc, argv));
  else
    std::fprintf(
        stderr,
        "Korvan: KORVAN.EXE was not found. Give the folder of your Korvan (1.07 or 1.09): %s FOLDER, "
        "or play the free stand-in copy: %s '%s'\n",
        program_name(argc, argv), program_name(argc, argv), standin.c_str());
}

const char* base_folder() {
  const char* base = SDL_GetBasePath();
  // SDL can return null here. An empty base makes the joined paths relative to the working folder.
  return base ? base : "";
}

}  // namespace

// Unknown switches are ignored, and so is a session switch with no path after it. The first
// argument without a leading dash is the folder; later ones are dropped.
StartOptions parse_command_line(int argc, char** argv) {
  StartOptions options;
  bool have_folder = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--pencere") == 0) {
      options.windowed = 1;
    } else if (std::strcmp(arg, "--ingilizce") == 0) {
      options.english = 1;
    } else if (std::strcmp(arg, "--ozgun-esc") == 0) {
      options.game_esc = 1;
    } else if (std::strcmp(arg, "--hemen") == 0) {
      options.immediate = 1;
    } else if ((std::strcmp(arg, "--oturum-kaydet") == 0 || std::strcmp(arg, "--oturum-oynat") == 0) &&
               i + 1 < argc) {
      // Both switches start with the nine characters "--oturum-", so index 9 is 'k' for the
      // recording one and 'o' for the playing one. The ++i consumes the path, which would
      // otherwise be taken as the game folder.
      join_path(arg[9] == 'k' ? options.record : options.play, PATH_CAPACITY, argv[++i], "", "");
    } else if (arg[0] != '-' && !have_folder) {
      join_path(options.folder, sizeof options.folder, arg, "", "");
      have_folder = true;
    }
  }
  return options;
}

// Cuts the file name off argv[0]. Returns false for a bare name, which says nothing about the
// folder.
bool program_folder(const char* argv0, char* out, size_t capacity) {
  if (!argv0) return false;
  const char* slash = std::strrchr(argv0, '/');
  const char* backslash = std::strrchr(argv0, '\\');
  // The separator further right ends the folder, so either kind of path works.
  const char* separator = slash > backslash ? slash : backslash;
  if (!separator) return false;
  // For "/korvan" the part before the separator is empty, so the root has to be written out.
  if (separator == argv0) {
    std::snprintf(out, capacity, "/");
    return true;
  }
  // For "/opt/k/korvan" the last separator is at 6, and the first six characters give "/opt/k".
  size_t length = static_cast<size_t>(separator - argv0);
  if (length > PATH_CAPACITY - 1) length = PATH_CAPACITY - 1;
  std::snprintf(out, capacity, "%.*s", static_cast<int>(length), argv0);
  return true;
}

bool remembered_game_folder(char* out, size_t capacity) {
  FILE* file = open_user_file("oyun_yolu.txt", "r");
  if (!file) return false;
  char line[PATH_CAPACITY];
  bool have_line = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!have_line) return false;
  // Cuts at the first CR or LF, so both kinds of line end are removed. A blank line then counts as
  // nothing remembered.
  line[std::strcspn(line, "\r\n")] = '\0';
  if (!line[0]) return false;
  join_path(out, capacity, line, "", "");
  return true;
}

int remember_game_folder(const char* folder) {
  // Two more than a path buffer, for the newline and the terminator.
  char line[PATH_CAPACITY + 2];
  const int n = std::snprintf(line, sizeof line, "%s\n", folder ? folder : "");
  // snprintf returns the length it wanted to write, so a path that did not fit is refused here
  // rather than stored cut short.
  if (n > 0 && static_cast<size_t>(n) < sizeof line &&
      replace_user_file("oyun_yolu.txt", reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(n)) ==
          REPLACE_OK)
    return 1;
  // The game still runs; only the next start will have to ask again.
  std::fprintf(stderr, "Korvan: oyun klasörü hatırlanamadı (oyun_yolu.txt yazılamadı: %s).\n",
               std::strerror(errno));
  return 0;
}

// The English line after a folder argument whose KORVAN.EXE cannot be opened: a missing
// file is said so; any other failure names the folder or the file and the system's reason.
static void print_unreadable_folder_reason(const char* folder, int open_error) {
  if (open_error == ENOENT) {
    std::fprintf(stderr, "Korvan: there is no KORVAN.EXE in the folder '%s'.\n", folder);
    return;
  }
  // Listing the folder tells the two cases apart: if it opens, the file is at fault and the saved
  // error explains it; if not, errno from opendir explains the folder.
  if (DIR* listing = opendir(folder)) {
    closedir(listing);
    std::fprintf(stderr, "Korvan: KORVAN.EXE in the folder '%s' cannot be read: %s.\n", folder,
                 std::strerror(open_error));
  } else {
    std::fprintf(stderr, "Korvan: the folder '%s' cannot be read: %s.\n", folder, std::strerror(errno));
  }
}

// Returns 0 with the folder in `out`, or 1 after printing why. `out` must hold PATH_CAPACITY
// bytes. The order is the named folder, the launcher's copy, the program's own folder, the working
// folder, the remembered one, and last the first-run question.
int find_game_folder(const StartOptions& options, int argc, char** argv, char* out) {
  // A folder named by the user is final: when it fails, no other place is tried. Only opening is
  // tested, so a file of the wrong size goes on to the loader, whose error is more exact.
  if (options.folder[0]) {
    char path[1200];
    join_path(path, sizeof path, options.folder, "/", "KORVAN.EXE");
    if (!opens_for_reading(path)) {
      // Saved before the printing below, which may overwrite errno.
      const int open_error = errno;
      std::fprintf(stderr, "Korvan: '%s' klasöründe KORVAN.EXE bulunamadı.\n", options.folder);
      print_unreadable_folder_reason(options.folder, open_error);
      return 1;
    }
    join_path(out, PATH_CAPACITY, options.folder, "", "");
    return 0;
  }

  char candidate[PATH_CAPACITY];
  if (const char* launcher = launcher_data_folder()) {
    recover_game_folder();
    join_path(candidate, sizeof candidate, launcher, "/", "game");
    if (folder_qualifies(candidate)) return join_path(out, PATH_CAPACITY, candidate, "", ""), 0;
  }
  if (argc > 0 && program_folder(argv[0], candidate, sizeof candidate) && folder_qualifies(candidate))
    return join_path(out, PATH_CAPACITY, candidate, "", ""), 0;
  if (folder_qualifies(".")) return join_path(out, PATH_CAPACITY, ".", "", ""), 0;
  if (remembered_game_folder(candidate, sizeof candidate) && folder_qualifies(candidate))
    return join_path(out, PATH_CAPACITY, candidate, "", ""), 0;

  // An automated run has nobody to answer the first-run question, so it ends with the usage text.
  if (env_set("KRV_OTO")) {
    print_usage(argc, argv);
    return 1;
  }
  const std::string standin = installed_standin_folder(program_data_folders(base_folder()));
  // Gets the same folder test as the search above, so a chosen folder is judged by the same rule.
  if (first_run_folder(default_first_run_seams(folder_qualifies), standin.c_str(), program_name(argc, argv),
                       candidate, sizeof candidate, stderr) != 0) {
    print_usage(argc, argv);
    return 1;
  }
  // Only a folder found through the first run is stored. The result is not needed, since a failure
  // costs no more than being asked again.
  remember_game_folder(candidate);
  join_path(out, PATH_CAPACITY, candidate, "", "");
  return 0;
}

// Tries the places in order and returns the first with a readable METINLER.TXT, or null. The base
// is joined without a separator because SDL's base path already ends in one; the last candidate is
// relative to the working folder.
const char* find_translation_candidate(const char* base) {
  join_path(g_translation_candidates[0], PATH_CAPACITY, base, "", "tr");
  join_path(g_translation_candidates[1], PATH_CAPACITY, base, "", "../../ceviri/veri");
  join_path(g_translation_candidates[2], PATH_CAPACITY, base, "", "../ceviri/veri");
  join_path(g_translation_candidates[3], PATH_CAPACITY, "ceviri/veri", "", "");
  for (auto& candidate : g_translation_candidates) {
    char path[1200];
    join_path(path, sizeof path, candidate, "/", "METINLER.TXT");
    if (opens_for_reading(path)) return candidate;
  }
  // An installed copy keeps it in its data folder.
  static char installed[PATH_CAPACITY];
  // Asked only after the folders near the program, so a copy kept beside it wins over an installed
  // one.
  const std::string folder = installed_translation_folder(program_data_folders(base));
  if (folder.empty()) return nullptr;
  join_path(installed, sizeof installed, folder.c_str(), "", "");
  return installed;
}

// Works like find_translation_candidate, but the candidates are files. Opening is the whole test
// here; whether the SoundFont loads shows later in run_program.
const char* find_soundfont(const char* base) {
  join_path(g_soundfont_candidates[0], PATH_CAPACITY, base, "", "GeneralUser-GS.sf2");
  join_path(g_soundfont_candidates[1], PATH_CAPACITY, base, "",
            "../../ucuncu/generaluser-gs/GeneralUser-GS.sf2");
  join_path(g_soundfont_candidates[2], PATH_CAPACITY, base, "",
            "../ucuncu/generaluser-gs/GeneralUser-GS.sf2");
  join_path(g_soundfont_candidates[3], PATH_CAPACITY, "ucuncu/generaluser-gs/GeneralUser-GS.sf2", "", "");
  for (auto& candidate : g_soundfont_candidates) {
    if (opens_for_reading(candidate)) return candidate;
  }
  static char installed[PATH_CAPACITY];
  const std::string path = installed_soundfont(program_data_folders(base));
  if (path.empty()) return nullptr;
  join_path(installed, sizeof installed, path.c_str(), "", "");
  return installed;
}

namespace {

// The recording being played, alive for the whole run, and the per-user folder of its
// own the playback writes into (empty: the one KRV_KAYIT_DIZIN named).
session_file::Recording g_playing;
std::string g_playback_folder;

// Writes one switch per line, each with its newline, the form apply_recorded_switches searches
// for.
std::string recorded_switches(const StartOptions& o) {
  std::string s;
  if (o.windowed) s += "--pencere\n";
  if (o.english) s += "--ingilizce\n";
  if (o.game_esc) s += "--ozgun-esc\n";
  if (o.immediate) s += "--hemen\n";
  return s;
}

// A playback runs with the switches of the session it plays, whatever its own are.
void apply_recorded_switches(const session_file::Header& header, StartOptions& o) {
  const std::string* text = header.find("switches");
  // The added newline lets the first switch match the same pattern as the others.
  // "--pencere\n--hemen\n" gets one in front, and the search for "\n--hemen\n" then matches whole
  // lines only.
  const std::string s = text ? "\n" + *text : "";
  const auto has = [&](const char* name) {
    std::string line(1, '\n');
    line.append(name).push_back('\n');
    return s.find(line) != std::string::npos;
  };
  // Assigned either way, so a switch given now but absent from the recording is turned off. A
  // header without the entry clears all four.
  o.windowed = has("--pencere");
  o.english = has("--ingilizce");
  o.game_esc = has("--ozgun-esc");
  o.immediate = has("--hemen");
}

// The start menu's setting turns the automatic recording off; so does KRV_OTURUM=0
// whatever the setting says. KRV_OTURUM=1 records automated runs too (KRV_OTO, virtual
// time, which are no player's sessions and so are not recorded), but never against the
// player's setting: either one saying off is enough.
bool automatic_recording_wanted(const Settings& settings) {
  if (!settings.oturum) return false;
  // Once the variable is set it decides alone: any value but "0" records, even in an automated or
  // virtual-time run.
  if (const char* text = std::getenv("KRV_OTURUM")) return std::strcmp(text, "0") != 0;
  return !env_set("KRV_OTO") && !virtual_time_requested();
}

// The playback's own per-user folder, with the recorded files in it: "" on a failure.
bool prepare_playback_folder() {
  // With KRV_KAYIT_DIZIN set, g_playback_folder stays empty, and so remove_playback_folder leaves
  // the user's folder alone.
  if (!env_set("KRV_KAYIT_DIZIN")) {
    const std::string pattern = session_temp_folder();
    if (pattern.empty()) return false;
    g_playback_folder = pattern;
    set_user_folder(pattern.c_str());
  }
  return user_folder() && session_restore_user_files(g_playing.header, user_folder());
}

// Does nothing unless prepare_playback_folder made a folder, and clearing the name at the end
// makes a second call harmless.
void remove_playback_folder() {
  if (g_playback_folder.empty()) return;
  if (DIR* dir = opendir(g_playback_folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Leaves room beyond the folder's path for the separator and the entry's name.
      char path[PATH_CAPACITY + 300];
      join_path(path, sizeof path, g_playback_folder.c_str(), "/", entry->d_name);
      std::remove(path);
    }
    closedir(dir);
  }
  // Removes the folder only when it is empty, so a subfolder with files in it would keep it on the
  // disk.
  rmdir(g_playback_folder.c_str());
  g_playback_folder.clear();
}

}  // namespace

int run_program(int argc, char** argv) {
  start_trace("main");
  int launcher_result = run_launcher_command(argc, argv);
  // A negative result means the arguments held no launcher command. These early answers come
  // before any folder is chosen or window opened.
  if (launcher_result >= 0) return launcher_result;
  if (int code = help_or_version(argc, argv, stdout); code >= 0) return code;

  // Has to come before find_game_folder, which reads the remembered path from the user folder.
  // KRV_KAYIT_DIZIN takes precedence over the launcher's folder.
  if (const char* launcher = launcher_data_folder(); launcher && !env_set("KRV_KAYIT_DIZIN")) {
    char folder[1100];
    join_path(folder, sizeof folder, launcher, "/", "kayit");
    set_user_folder(folder);
  }

  StartOptions options = parse_command_line(argc, argv);
  const bool playing = options.play[0] != 0;
  if (playing) {
    const std::string why = session_load(options.play, &g_playing);
    if (!why.empty()) {
      std::fprintf(stderr, "Korvan: oturum kaydı oynatılamaz / the recording cannot be played: %s\n",
                   why.c_str());
      return 1;
    }
    // Replaces the four switches only; the game folder and the session paths stay as given on this
    // command line.
    apply_recorded_switches(g_playing.header, options);
  }
  char folder[PATH_CAPACITY];
  if (int code = find_game_folder(options, argc, argv, folder); code != 0) return code;
  char exe_path[1200];
  join_path(exe_path, sizeof exe_path, folder, "/", "KORVAN.EXE");
  set_game_folder(folder);
  start_trace("game folder");

  const char* base = base_folder();
  const char* translation_candidate = find_translation_candidate(base);

  if (load_game_executable(exe_path) < 0) {
    std::fprintf(stderr,
                 "Korvan: %s yüklenemedi: %s\n"
                 "Bu program Korvan 1.07 ya da 1.09 sürümünün KORVAN.EXE dosyasıyla çalışır.\n",
                 exe_path, load_error_text());
    std::fprintf(stderr,
                 "Korvan: %s could not be loaded; this program needs KORVAN.EXE of Korvan 1.07 or 1.09.\n",
                 exe_path);
    // An automated run stops before the message box, which would wait for a button, and leaves the
    // remembered path alone.
    if (env_set("KRV_OTO")) return 1;
    // Forgets the stored path so that the next start does not return to a folder whose executable
    // fails to load.
    remove_user_file("oyun_yolu.txt");
    char text[1600];
    std::snprintf(text, sizeof text,
                  "%s\n%s\n\nBu program Korvan 1.07 ya da 1.09 ile çalışır.\n"
                  "This program works with Korvan 1.07 or 1.09.",
                  exe_path, load_error_text());
    show_message_box("Korvan RE", text, 1);
    return 1;
  }

  start_trace("executable");
  const char* soundfont = find_soundfont(base);

  if (playing) {
    // Checked before the playback folder is made, so a recording that does not fit this program or
    // game leaves nothing to clear up.
    const std::string differs = session_mismatch(g_playing.header, session_header(SessionFacts{}));
    if (!differs.empty()) {
      std::fprintf(stderr, "Korvan: oturum kaydı oynatılamaz / the recording cannot be played: %s\n",
                   differs.c_str());
      return 1;
    }
    if (!prepare_playback_folder()) {
      std::fprintf(stderr,
                   "Korvan: oturum kaydının dosyaları yazılamadı / the recording's files could not be "
                   "written: %s\n",
                   std::strerror(errno));
      return 1;
    }
    if (!g_playing.ended)
      std::fprintf(stderr,
                   "Korvan: kayıt oturumun sonundan önce bitiyor / the recording stops before the "
                   "session's end (it plays up to there).\n");
  }

  Settings settings;
  // Stays after prepare_playback_folder, which switches the user folder and puts the recorded
  // files into it.
  settings_load(settings);
  const Settings from_file = settings;  // switches below change this run only
  if (options.windowed) settings.tam_ekran = 0;
  const char* translation = nullptr;
  if (options.english) {
    settings.turkce = 0;
    // English is chosen for now, but the folder is kept because the start menu receives it and the
    // language may still change there.
    translation = translation_candidate;
  } else if (!translation_candidate) {
    settings.turkce = 0;
  } else {
    translation = translation_prepare(translation_candidate, game_folder());
    // Turkish needs a prepared translation, so a failed preparation falls back to English instead
    // of stopping the start.
    if (!translation) settings.turkce = 0;
  }
  if (options.game_esc) settings.esc = 0;
  if (int crt; env_int("KRV_CRT", crt)) settings.crt = crt != 0 ? 1 : 0;
  start_trace("settings");

  // A playback runs in virtual time: the recording's readings are its clock.
  if (virtual_time_requested() || playing) {
    // The clock, the sound and the input change together: with simulated time but live keys, a run
    // would not repeat.
    use_virtual_clock(0);
    audio_follow_virtual_clock(1);
    set_script_only_input(1);
  }
  // This and the calls after init_video put the settings in force for the start menu. They are
  // repeated after it, because the player may have changed them there.
  set_side_style(settings.yan);
  set_menu_query(menu_showing);
  if (init_video("Korvan RE", settings.tam_ekran) != 0) {
    std::fprintf(stderr, "Korvan: görüntü/ses sistemi başlatılamadı.\n");
    std::fprintf(stderr, "Korvan: the video and sound system could not be started.\n");
    return 1;
  }
  set_crt_filter(settings.crt);
  set_effects_volume(settings.ses);
  music_set_volume(settings.muzik);
  if (env_set("KRV_SANAL_KOL") && !virtual_pad_attach())
    std::fprintf(stderr,
                 "Korvan: sanal oyun kolu takılamadı / the virtual gamepad could not be attached: %s\n",
                 SDL_GetError());

  // Recorded from the start menu on: it is part of the session.
  const std::string* recorded_automatic = g_playing.header.find("automatic");
  // A playback takes this from the recording and not from its own environment, so the settings are
  // saved or left unsaved as in the recorded session.
  const bool automatic = playing ? recorded_automatic && *recorded_automatic == "1" : env_set("KRV_OTO");
  // Playing is tested first, so a command line with both session switches plays and does not
  // record.
  if (playing) {
    // Watched in its window on the real clock, unless it is an automated run.
    session_play_start(g_playing, !virtual_time_requested() && !env_set("KRV_OTO"));
  } else if (options.record[0] || automatic_recording_wanted(settings)) {
    SessionFacts facts;
    facts.switches = recorded_switches(options);
    facts.language = settings.turkce ? "tr" : "en";
    facts.virtual_clock = clock_is_virtual();
    facts.automatic = automatic;
    // A path given on the command line is used whatever the setting or KRV_OTURUM says. Otherwise
    // a name is made in the user folder.
    const std::string path = options.record[0]
                                 ? options.record
                                 : automatic_recording_path(user_folder(), AUTOMATIC_RECORDINGS_KEPT);
    const std::string why =
        path.empty() ? "no per-user folder" : session_record_start(path.c_str(), session_header(facts));
    // A recording that cannot start is only reported; the game goes on without it.
    if (!why.empty())
      std::fprintf(stderr, "Korvan: oturum kaydedilemiyor / the session cannot be recorded: %s\n",
                   why.c_str());
  }

  start_trace("recording");
  if (!options.immediate) {
    Settings shown = settings;
    // Set exactly while the menu runs, since menu_showing cannot tell from the game mode that it
    // is open.
    in_start_menu = true;
    int choice = start_menu(settings, translation, &shown);
    in_start_menu = false;
    // 0 means the player left from the menu. The session and video are already open, so this exit
    // needs the full shutdown.
    if (choice == 0) {
      shutdown_program();
      return 0;
    }
    if (choice == 2) continue_request();
    // Gets the settings as read, as the menu showed them and as they are now, so that a value
    // changed by a switch for this run can be told from the player's own choice.
    if (!automatic && !settings_save(settings_to_save(from_file, shown, settings))) {
      const int error = errno;
      std::fprintf(stderr, "Korvan: ayarlar kaydedilemedi (ayarlar.ini: %s).%s\n", std::strerror(error),
                   session_failure_note().c_str());
    }
  }

  // Both are needed: the menu may have chosen English, or there may be no translation folder at
  // all.
  if (settings.turkce && translation) {
    set_translation_folder(translation);
    translation_load();
  }

  esc_menu_enable(settings.esc);
  set_side_style(settings.yan);
  set_crt_filter(settings.crt);
  set_effects_volume(settings.ses);
  music_set_volume(settings.muzik);

  // The CRT setting turns on both sound effects of the old machine, and each variable can then
  // override its own. With the setting on and KRV_SENTEZ=0, `synth` is 0 while `tv_sound` stays 1.
  settings.tv_sound = settings.crt;
  settings.synth = settings.crt;
  if (int value; env_int("KRV_SENTEZ", value)) settings.synth = value != 0;
  if (int value; env_int("KRV_TV_SES", value)) settings.tv_sound = value != 0;
  // A SoundFont that failed is not tried again, and what plays instead is the
  // fallback's to say.
  if (settings.synth && soundfont && synth_configure(1, soundfont) != 0) {
    std::fprintf(stderr, "Korvan: ses bankası yüklenemedi (%s).\n", soundfont);
    std::fprintf(stderr, "Korvan: the SoundFont %s could not be loaded.\n", soundfont);
    settings.synth = 0;
    soundfont = nullptr;
  }
  // KRV_SENTEZ=0 asks for the system synthesizer by name; otherwise a system without
  // one gets the SoundFont synthesizer rather than silence.
  int named_system = 0;
  // Unset or nonzero leaves this at 0. Only an explicit 0 keeps the fallback below from running,
  // even if that means silence.
  if (int value; env_int("KRV_SENTEZ", value)) named_system = value == 0;
  // Also reached when the synthesizer was wanted but no SoundFont was found. Passing 0 makes the
  // fallback probe for a MIDI port first; a null `soundfont` leaves only the system's places to
  // try.
  if ((!settings.synth || !soundfont) && !named_system)
    settings.synth = music_output_fallback(0, default_music_output_seams(soundfont), stderr);
  tv_filter_enable(settings.tv_sound);

  run_static_initialisers();
  int result = main_loop();
  // Runs before the return so that the recording is closed and the temporary folder removed on a
  // normal end too.
  shutdown_program();
  return result;
}

// Finishes the session first, while the rest still runs, then stops the music before the audio it
// plays through. The user folder is released before the temporary one is deleted, and SDL_Quit
// comes last because the steps above may still use SDL.
void shutdown_program() {
  session_record_finish();
  if (session_playing()) {
    const std::string note = session_play_finish();
    if (!note.empty()) std::fprintf(stderr, "Korvan: oturum kaydı / the recording: %s.\n", note.c_str());
  }
  music_stop();
  audio_close();
  video_shutdown();
  release_user_folder();
  remove_playback_folder();
  SDL_Quit();
}
