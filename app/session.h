// Recorded sessions: a recorder around the clock and input seams that writes a session
// file as the session goes (app/session_file.h), and the playback that feeds a file's
// readings and polls back through the same seams, so the game runs exactly as it ran.
#pragma once

#include <string>

#include "app/session_file.h"

// What the header says of the run beyond the files: the switches, one a line, and the
// language asked for.
struct SessionFacts {
  std::string switches;
  std::string language;
  int virtual_clock = 0;
  int automatic = 0;  // KRV_OTO: no settings saved after the start menu
};

// The header of a session starting now: the program's version, the release and the
// digest of every file in the game folder, every file of the per-user folder (what the
// game reads there decides the session too), the keyboard, KRV_CRT and KRV_YAN.
session_file::Header session_header(const SessionFacts& facts);
// One line naming what differs between a recording's header and this program with its
// game files (`here`, from session_header); "" when it may be played.
std::string session_mismatch(const session_file::Header& recorded, const session_file::Header& here);

// ---- Recording ----
// Starts recording into `path` (created or emptied): "" or why not.
std::string session_record_start(const char* path, const session_file::Header& header);
// The file being recorded into, or nullptr.
const char* session_record_path();
// " (...: PATH)" naming the session's recording, for the end of a failure's message (a
// bug report then names its evidence); "" when nothing is recorded.
std::string session_failure_note();
// The end record, written and flushed to the disk; the seams are restored.
void session_record_finish();
// Where the file system is not yet the durable store (the web page's memory, kept in the
// browser's storage): called with the recording's path each time a piece of it is to be
// kept (`wait` 0: in the background, without holding up a frame) and at its end (`wait`
// 1: once stored). nullptr: none.
void set_session_store_hook(void (*hook)(const char* path, int wait));

// ---- Playback ----
// Reads a recording: "" or why it cannot be played.
std::string session_load(const char* path, session_file::Recording* out);
// Puts the recorded per-user files into `folder` (ending in "/"); false on a failure.
bool session_restore_user_files(const session_file::Header& header, const char* folder);
// Applies the header's keyboard and variables, and from now on feeds the recording's
// readings and polls through the seams (the recording must stay alive until finished):
// as fast as it goes, or (watched) each reading at its moment on the real clock.
void session_play_start(const session_file::Recording& recording, bool watched);
bool session_playing();
// Watching a playback on the real clock: Space pauses and resumes, the right arrow steps
// the speed through 1x, 2x, 4x, 8x and back, Escape ends. The speed (0 while paused)
// after `key`, from `speed`; -1 when the playback is to end.
int watch_speed_after(int speed, int paused_speed, int32_t key, int* paused_speed_out);
// Told the watcher's speed (0: paused) as a watched playback starts and each time it
// changes, for a host that shows it; nullptr: none.
void set_watch_listener(void (*listener)(int speed));
// Ends the playback: "" or a line saying it went out of step with the recording.
std::string session_play_finish();

// ---- Automatic recordings ----
inline constexpr int AUTOMATIC_RECORDINGS_KEPT = 10;
// The path of a new automatic recording in `user_folder` + "oturumlar/", after removing
// the oldest so that with the new one at most `kept` remain; "" when there is no folder.
std::string automatic_recording_path(const char* user_folder, int kept);
