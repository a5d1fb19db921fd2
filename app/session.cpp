#include "app/session.h"

#include <SDL3/SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/executable.h"
#include "app/folders.h"
#include "app/help.h"
#include "app/session_system.h"
#include "app/utf8_path.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "game/assets/high_scores.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace {

using session_file::Header;
using session_file::Kind;
using session_file::Record;

constexpr uint64_t SECOND_NS = 1000000000u;
// A chunk is sealed and the file flushed to the disk every CHUNK_EVERY_NS (a killed
// session loses at most that), or sooner when the records pile up.
constexpr size_t SEAL_AT_BYTES = 256 * 1024;
// A user file larger than this is no file the game wrote.
constexpr size_t USER_FILE_LIMIT = 1u << 20;
// All of them within one header chunk, which the reader takes up to 8 MB.
constexpr size_t USER_FILES_LIMIT = 4u << 20;
// Where the game folder is says nothing of the session, and would go with a bug report.
constexpr const char* NOT_RECORDED_USER_FILE = "oyun_yolu.txt";
const char* const RECORDED_VARIABLES[] = {"KRV_CRT", "KRV_YAN"};
// Beside the high-score file: which recording made each entry a recorded session added.
constexpr const char* HIGH_SCORE_RECORDINGS_FILE = "rekor_oturumlari.txt";

std::vector<std::string> folder_files(const char* folder) {
  std::vector<std::string> names;
  DIR* dir = folder && folder[0] ? opendir(folder) : nullptr;
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.find(".yeni") != std::string::npos) continue;
    char path[PATH_CAPACITY + 256];
    join_path(path, sizeof path, folder, "/", name.c_str());
    struct stat st {};
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The file at `path` whole into `out`; false when it cannot be read or is longer than `limit`.
bool read_path(const char* path, size_t limit, std::string& out) {
  FILE* f = open_regular_file(path, "rb");
  if (!f) return false;
  out.clear();
  char buffer[65536];
  bool fits = true;
  for (size_t n; fits && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    fits = out.size() + n <= limit;
    if (fits) out.append(buffer, n);
  }
  const bool read = fits && !std::ferror(f);
  std::fclose(f);
  return read;
}

bool read_whole(const char* folder, const std::string& name, size_t limit, std::string& out) {
  char path[PATH_CAPACITY + 256];
  join_path(path, sizeof path, folder, "/", name.c_str());
  return read_path(path, limit, out);
}

// The first 64 bits of the SHA-256: enough to tell a changed file, and half the
// header of a recording is these.
std::string digest(const std::string& bytes) {
  char hex[65];
  sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hex);
  return std::string(hex, 16);
}

bool on_thread(SDL_ThreadID id) { return SDL_GetCurrentThreadID() == id; }

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// ---- The recorder ----

struct Recorder {
  std::unique_ptr<session_file::Writer> writer;
  std::string path;
  bool automatic_name = false;  // in oturumlar/, where the oldest are removed
  std::string scores_before;    // the high-score file as the session found it
  bool had_scores = false;
  const ClockSource* under = nullptr;
  uint64_t unit = 1;
  uint64_t waited_to = 0;  // where the last wait ended
  SDL_ThreadID main_thread = 0;
  std::atomic<uint64_t> last{0};
  bool in_poll = false;
  uint64_t sealed_at = 0;
  // The file is written and flushed on a thread of its own, so no frame waits for it.
  int fd = -1;
  std::mutex mutex;
  std::condition_variable wake;
  std::string queued;
  bool sync_wanted = false, stop = false, failed = false;
  std::thread thread;
};
Recorder rec;

// Where a wait of `ns` after reading `last` ends, in whole units; a wait with no reading
// since the one before (a loop of waits) goes on from where that one ended.
uint64_t wait_target(uint64_t last, uint64_t ns, uint64_t unit, uint64_t* waited_to) {
  const uint64_t from = std::max(last, *waited_to);
  *waited_to = (from + ns + unit - 1) / unit * unit;
  return *waited_to;
}

// Sends the song's messages due by `until`, each at its own moment: `wait` (null: none)
// waits for it first.
void song_up_to(uint64_t until, void (*wait)(uint64_t due)) {
  for (;;) {
    const uint64_t due = music_next_event_ns();
    if (due > until) return;
    if (wait) wait(due);
    music_advance_to(due);
  }
}

void wait_until(uint64_t target) {
  const uint64_t now = rec.under->now_ns();
  if (target > now) rec.under->wait_ns(target - now);
}

uint64_t recorder_now() {
  const uint64_t ns = rec.under->now_ns();
  if (rec.in_poll || !rec.writer || !on_thread(rec.main_thread)) return ns;
  const uint64_t seen = rec.writer->reading(ns);
  rec.last.store(seen, std::memory_order_relaxed);
  // The song moves on at the session's own readings and waits, as its playback moves it
  // (virtual time moves it at every wait already).
  if (rec.unit != 1) song_up_to(seen, nullptr);
  return seen;
}
// On the real clock the readings come in whole units: a wait then ends where the
// program's own reading plus the wait reaches a unit it can see, as a wait on an exact
// clock ends no sooner than asked, and never on a reading short of its end.
void recorder_wait(uint64_t ns) {
  if (rec.unit == 1 || !on_thread(rec.main_thread)) {
    rec.under->wait_ns(ns);
    return;
  }
  const uint64_t target = wait_target(rec.last.load(std::memory_order_relaxed), ns, rec.unit, &rec.waited_to);
  song_up_to(target, wait_until);
  wait_until(target);
}
uint64_t nanosecond_frequency() { return SECOND_NS; }
const ClockSource RECORDER_CLOCK{recorder_now, recorder_wait, recorder_now, nanosecond_frequency};

uint64_t recorder_last() { return rec.last.load(std::memory_order_relaxed); }
// The music reads the session's last reading and is no reading of its own: on a thread
// of its own (the real clock's way) its messages would depend on when the thread ran, so
// a recorded session drives the song from the main thread, as its playback does.
void music_sleep(uint64_t ns) { SDL_DelayNS(ns); }
const MusicClock RECORDER_MUSIC_CLOCK{recorder_last, music_sleep};
// Virtual time is where its waits put it, readings or not: the music and the observers
// see it there, as they do unrecorded (the last reading would be up to a frame behind).
// Its playback moves the time by the same waits.
uint64_t recorder_virtual_now() { return rec.under->now_ns(); }
const MusicClock RECORDER_VIRTUAL_MUSIC_CLOCK{recorder_virtual_now, music_sleep};

#ifndef __EMSCRIPTEN__
void writer_thread() {
  std::unique_lock<std::mutex> lock(rec.mutex);
  for (;;) {
    rec.wake.wait(lock, [] { return rec.stop || !rec.queued.empty() || rec.sync_wanted; });
    std::string bytes;
    bytes.swap(rec.queued);
    const bool sync = rec.sync_wanted;
    rec.sync_wanted = false;
    const bool stopping = rec.stop;
    lock.unlock();
    bool ok = write_all(rec.fd, bytes);
    if (ok && (sync || stopping)) ok = session_sync(rec.fd);
    lock.lock();
    if (!ok) rec.failed = true;
    if (stopping && rec.queued.empty()) return;
  }
}
#endif

void (*g_store_hook)(const char* path, int wait) = nullptr;

void hand_over(bool sync, bool last = false) {
  std::string bytes = rec.writer->take_output();
#ifdef __EMSCRIPTEN__
  // The page has no threads; its file system is memory, written at once, and kept in
  // the browser's storage by the page.
  if (!write_all(rec.fd, bytes)) rec.failed = true;
  if (sync && g_store_hook) g_store_hook(rec.path.c_str(), last ? 1 : 0);
  return;
#endif
  (void)last;  // the writer thread syncs; the end waits for it by joining
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.queued += bytes;
    rec.sync_wanted = rec.sync_wanted || sync;
  }
  rec.wake.notify_one();
}

void recorder_poll_begin() { rec.in_poll = true; }

// Between frames: the poll is where every loop of the program turns.
void recorder_poll_end(int produced, const InputEvent& event) {
  rec.in_poll = false;
  if (!rec.writer) return;
  rec.writer->poll(produced, event);
  float x = 0, y = 0;
  get_mouse_position_exact(&x, &y);
  rec.writer->mouse(x, y);
  const uint64_t now = rec.under->now_ns();
  if (now - rec.sealed_at >= session_file::CHUNK_EVERY_NS ||
      rec.writer->pending_records_bytes() >= SEAL_AT_BYTES) {
    rec.writer->seal_chunk();
    rec.sealed_at = now;
    hand_over(true);
  }
}

const InputTap RECORDER_TAP{recorder_poll_begin, recorder_poll_end, nullptr, nullptr};

// ---- The player ----

struct Player {
  const session_file::Recording* recording = nullptr;
  std::unique_ptr<session_file::Cursor> cursor;
  SDL_ThreadID main_thread = 0;
  std::atomic<uint64_t> now{0};
  bool over = false;         // no more records: time moves by the program's waits alone
  bool out_of_step = false;  // the program asked for what the recording does not hold next
  uint64_t end_ms = UINT64_MAX;
  // Watched: reading r is given at base_real + (r - base_rec) / speed on the real clock.
  bool watched = false;
  int speed = 1, paused_speed = 1;  // speed 0: paused
  uint64_t base_real = 0, base_rec = 0;
  uint64_t waited_to = 0;  // as the recorder's
};
Player player;

void player_over(bool out_of_step);
void (*g_watch_listener)(int speed) = nullptr;

void watcher_key(int32_t key) {
  const int speed = watch_speed_after(player.speed, player.paused_speed, key, &player.paused_speed);
  if (speed < 0) {
    player_over(false);
    return;
  }
  if (speed != player.speed) {
    player.base_real = SDL_GetTicksNS();
    player.base_rec = player.now.load(std::memory_order_relaxed);
  }
  const bool changed = speed != player.speed;
  player.speed = speed;
  if (changed && player.watched && g_watch_listener) g_watch_listener(speed);
}

// The keys of a watcher while the playback waits (the polls hear them otherwise).
void watcher_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) player_over(false);
    if (e.type == SDL_EVENT_KEY_DOWN && !e.key.repeat) watcher_key(map_platform_key(e.key.key));
  }
}

// Holds reading `r` back until its moment on the real clock comes, at the watcher's speed.
void pace_to(uint64_t r) {
  constexpr uint64_t STEP_NS = 10000000;  // keys are heard at least this often
  while (!player.over) {
    const uint64_t real = SDL_GetTicksNS();
    if (player.speed == 0) {
      SDL_DelayNS(STEP_NS);
      watcher_events();
      continue;
    }
    const uint64_t offset =
        r > player.base_rec ? (r - player.base_rec) / static_cast<uint64_t>(player.speed) : 0;
    const uint64_t target = player.base_real + offset;
    if (real >= target) return;
    SDL_DelayNS(std::min(target - real, STEP_NS));
    watcher_events();
  }
}

void player_advance(uint64_t t) {
  if (t <= player.now.load(std::memory_order_relaxed)) return;
  player.now.store(t, std::memory_order_relaxed);
  audio_advance_to(t);
}

void player_over(bool out_of_step) {
  if (!player.over && out_of_step) player.out_of_step = true;
  player.over = true;
}

uint64_t player_now() {
  if (!on_thread(player.main_thread) || player.over) return player.now.load(std::memory_order_relaxed);
  Record r;
  if (player.cursor->peek() == Kind::READING && player.cursor->next(&r)) {
    if (player.watched) {
      if (player.base_rec == UINT64_MAX) player.base_rec = r.ns;
      pace_to(r.ns);
    }
    player_advance(r.ns);
    return r.ns;
  }
  player_over(!player.cursor->at_end() && player.cursor->peek() != Kind::END);
  return player.now.load(std::memory_order_relaxed);
}

void player_wait(uint64_t ns) {
  if (!on_thread(player.main_thread)) return;
  if (player.over) {
    player_advance(player.now.load() + ns);
    return;
  }
  // On the real clock: what the recorder's wait sent of the song. In virtual time the
  // wait itself moved the time (the song and the mix with it): the next reading finds it
  // there.
  const uint64_t unit = player.recording->unit_ns;
  if (unit != 1)
    song_up_to(wait_target(player.now.load(), ns, unit, &player.waited_to), nullptr);
  else
    player_advance(player.now.load() + ns);
}
const ClockSource PLAYER_CLOCK{player_now, player_wait, player_now, nanosecond_frequency};

uint64_t player_peek() { return player.now.load(std::memory_order_relaxed); }
void no_sleep(uint64_t) {}
const MusicClock PLAYER_MUSIC_CLOCK{player_peek, no_sleep};

int player_poll(InputEvent* event, int quit_asked) {
  if (quit_asked || player_peek() / 1000000u >= player.end_ms) player_over(false);
  if (!player.over) {
    if (player.cursor->peek() != Kind::POLL) {
      player_over(!player.cursor->at_end() && player.cursor->peek() != Kind::END);
    } else {
      Record r;
      player.cursor->next(&r);
      if (player.cursor->peek() == Kind::MOUSE) {
        Record m;
        player.cursor->next(&m);
        set_mouse_position_exact(m.x, m.y);
      }
      if (!r.produced) return 0;
      *event = r.event;
      return 1;
    }
  }
  *event = InputEvent{};
  event->kind = EVENT_QUIT;
  return 1;
}

const InputTap PLAYER_TAP{nullptr, nullptr, player_poll, watcher_key};

}  // namespace

Header session_header(const SessionFacts& facts) {
  Header h;
  h.set("program", version_line());
  h.set("switches", facts.switches);
  h.set("language", facts.language);
  h.set("clock", facts.virtual_clock ? "virtual" : "real");
  h.set("automatic", facts.automatic ? "1" : "0");
  h.set("keyboard", has_turkish_keyboard() ? "tr" : "other");
  for (const char* name : RECORDED_VARIABLES)
    if (const char* value = std::getenv(name)) h.set(std::string("env:") + name, value);
  std::string exe;
  if (read_whole(game_folder(), "KORVAN.EXE", EXECUTABLE_READ_LIMIT, exe)) {
    const char* release = identify_executable(reinterpret_cast<const uint8_t*>(exe.data()), exe.size());
    h.set("release", release ? release : "unknown");
  }
  for (const std::string& name : folder_files(game_folder())) {
    std::string bytes;
    if (read_whole(game_folder(), name, game_file_limit(name.c_str()), bytes))
      h.set("game:" + name, digest(bytes));
  }
  size_t total = 0;
  const char* user = user_folder();
  for (const std::string& name : folder_files(user)) {
    if (name == NOT_RECORDED_USER_FILE) continue;
    std::string bytes;
    if (!read_whole(user, name, USER_FILE_LIMIT, bytes) || total + bytes.size() > USER_FILES_LIMIT) continue;
    total += bytes.size();
    h.set("user:" + name, bytes);
  }
  return h;
}

std::string session_mismatch(const Header& recorded, const Header& here) {
  const auto differs = [&](const std::string& key) {
    const std::string* a = recorded.find(key);
    const std::string* b = here.find(key);
    return (a == nullptr) != (b == nullptr) || (a && *a != *b);
  };
  if (differs("program")) {
    const std::string* a = recorded.find("program");
    return "it was recorded by " + (a ? *a : std::string("another program")) + ", this is " +
           std::string(version_line());
  }
  if (differs("release")) {
    const std::string* a = recorded.find("release");
    return "it was recorded with KORVAN.EXE " + (a ? *a : std::string("of another release"));
  }
  for (const Header* side : {&recorded, &here})
    for (const auto& [key, value] : side->fields)
      if (key.rfind("game:", 0) == 0 && differs(key)) {
        const std::string name = key.substr(5);
        if (!recorded.find(key)) return "the game file " + name + " was not there when it was recorded";
        if (!here.find(key)) return "the game file " + name + " it was recorded with is missing";
        return "the game file " + name + " differs from the one it was recorded with";
      }
  return "";
}

namespace {

// An entry of the table as "score<TAB>name" (the name's tabs and line ends made spaces).
std::string entry_text(const uint8_t* entry) {
  std::string name;
  for (uint32_t i = 0; i < HIGH_SCORE_NAME_SIZE && entry[i]; ++i)
    name.push_back(entry[i] == '\t' || entry[i] == '\n' || entry[i] == '\r' ? ' '
                                                                            : static_cast<char>(entry[i]));
  uint32_t score = 0;
  for (int b = 0; b < 4; ++b) score |= static_cast<uint32_t>(entry[HIGH_SCORE_NAME_SIZE + b]) << (8 * b);
  return std::to_string(score) + "\t" + name;
}

std::vector<std::string> table_entries(const std::string& bytes) {
  std::vector<std::string> entries;
  for (size_t at = 0; at + HIGH_SCORE_ENTRY_SIZE <= bytes.size() && entries.size() < HIGH_SCORE_ENTRIES;
       at += HIGH_SCORE_ENTRY_SIZE)
    entries.push_back(entry_text(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
  return entries;
}

// The table a missing file gives: the default names, 150 down to 10.
std::vector<std::string> default_entries() {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < HIGH_SCORE_ENTRIES; ++i) {
    std::string name = mem_string(DEFAULT_HIGH_SCORE_NAMES[i]);
    name.resize(std::min<size_t>(name.size(), HIGH_SCORE_NAME_SIZE - 1));
    std::string entry(HIGH_SCORE_ENTRY_SIZE, '\0');
    std::memcpy(entry.data(), name.data(), name.size());
    const uint32_t score = static_cast<uint32_t>(150 - 10 * i);
    for (int b = 0; b < 4; ++b)
      entry[HIGH_SCORE_NAME_SIZE + b] = static_cast<char>((score >> (8 * b)) & 0xFF);
    entries.push_back(entry_text(reinterpret_cast<const uint8_t*>(entry.data())));
  }
  return entries;
}

bool path_taken(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(utf8_path(path), error));
}

bool copy_recording(const std::string& from, const std::string& to) {
  std::string bytes;
  return read_path(from.c_str(), session_file::TOTAL_RAW_LIMIT, bytes) &&
         replace_file(to.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == REPLACE_OK;
}

// After the session: the entries it put into the table are written down with the
// recording's path, and an automatic recording that made one is kept out of the
// rotation (under a second name, "rekor-..."), so that the player can replay that game.
void remember_high_scores() {
  const char* user = user_folder();
  std::string after;
  if (!user || !read_whole(user, mem_string(HIGH_SCORE_FILE_NAME_OFFSET), HIGH_SCORE_TABLE_SIZE, after))
    return;
  std::vector<std::string> before = rec.had_scores ? table_entries(rec.scores_before) : default_entries();
  std::vector<std::string> added;
  for (const std::string& entry : table_entries(after)) {
    const auto known = std::find(before.begin(), before.end(), entry);
    if (known != before.end())
      before.erase(known);
    else
      added.push_back(entry);
  }
  if (added.empty()) return;
  std::string path = rec.path;
  if (rec.automatic_name) {
    const size_t slash = path.rfind('/');
    const std::string kept = path.substr(0, slash + 1) + "rekor-" + path.substr(slash + 1 + 7);
    // A second name: the first, which messages of the session named, goes with the rotation.
    // A file system with no second names (the page's) gets a copy, never over a file that
    // is there.
    if (session_second_name(path.c_str(), kept.c_str()) || (!path_taken(kept) && copy_recording(path, kept)))
      path = kept;
  }
  std::string lines;
  read_whole(user, HIGH_SCORE_RECORDINGS_FILE, USER_FILE_LIMIT, lines);
  for (const std::string& entry : added) lines += entry + "\t" + path + "\n";
  replace_user_file(HIGH_SCORE_RECORDINGS_FILE, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

// An end on an error (std::exit without the usual shutdown) still closes the recording,
// and says where it is, for the report.
void finish_at_exit() {
  if (!session_record_path()) return;
  std::fprintf(stderr, "Korvan: bu oturumun kaydı / this session's recording: %s\n", session_record_path());
  session_record_finish();
}

}  // namespace

std::string session_record_start(const char* path, const Header& header) {
  if (rec.writer) return "a recording is already running";
  const int fd = session_open_new(path);
  if (fd < 0) return std::string(path) + ": " + std::strerror(errno);
  const bool virtual_clock = clock_is_virtual() != 0;
  // The game's logic reads whole milliseconds; finer readings of a real clock would be
  // noise that no packing takes out of the file.
  rec.unit = virtual_clock ? 1 : 1000000;
  rec.writer = std::make_unique<session_file::Writer>(header, rec.unit);
  rec.path = path;
  rec.fd = fd;
  rec.stop = rec.failed = rec.sync_wanted = false;
  rec.queued.clear();
  if (!write_all(fd, rec.writer->take_output())) {
    const std::string why = std::string(path) + ": " + std::strerror(errno);
    ::close(fd);
    rec.writer.reset();
    rec.fd = -1;
    return why;
  }
  rec.automatic_name = std::strstr(path, "/oturumlar/oturum-") != nullptr;
  const std::string* scores = header.find(std::string("user:") + mem_string(HIGH_SCORE_FILE_NAME_OFFSET));
  rec.had_scores = scores != nullptr;
  rec.scores_before = scores ? *scores : "";
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(finish_at_exit) == 0;
  rec.under = current_clock_source();
  rec.main_thread = SDL_GetCurrentThreadID();
  rec.sealed_at = rec.under->now_ns();
  rec.waited_to = 0;
  rec.last.store(0);
#ifndef __EMSCRIPTEN__
  rec.thread = std::thread(writer_thread);
#endif
  set_clock_source(&RECORDER_CLOCK);
  set_clock_stands_for_virtual(virtual_clock);
  set_observer_clock(virtual_clock ? recorder_virtual_now : recorder_last);
  if (!virtual_clock) music_drive_from_caller(1);
  music_set_clock(virtual_clock ? &RECORDER_VIRTUAL_MUSIC_CLOCK : &RECORDER_MUSIC_CLOCK);
  set_input_tap(&RECORDER_TAP);
  return "";
}

void set_session_store_hook(void (*hook)(const char* path, int wait)) { g_store_hook = hook; }

const char* session_record_path() { return rec.writer ? rec.path.c_str() : nullptr; }

std::string session_failure_note() {
  return rec.writer ? " (bu oturumun kaydı / this session's recording: " + rec.path + ")" : "";
}

void session_record_finish() {
  if (!rec.writer) return;
  set_input_tap(nullptr);
  rec.writer->end();
  hand_over(true, true);
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.stop = true;
  }
  rec.wake.notify_one();
  if (rec.thread.joinable()) rec.thread.join();
  if (::close(rec.fd) != 0) rec.failed = true;
  if (rec.failed)
    std::fprintf(
        stderr,
        "Korvan: oturum kaydı tam yazılamadı / the session's recording could not be written in full: %s\n",
        rec.path.c_str());
  set_clock_source(rec.under);
  set_clock_stands_for_virtual(0);
  set_observer_clock(nullptr);
  rec.writer.reset();
  rec.fd = -1;
  remember_high_scores();
}

std::string session_load(const char* path, session_file::Recording* out) {
  FILE* f = open_regular_file(path, "rb");
  if (!f) return std::string(path) + ": " + std::strerror(errno);
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    // Never more than the largest file the reader accepts can pack into.
    if (bytes.size() + n > session_file::TOTAL_RAW_LIMIT + (1u << 20)) {
      std::fclose(f);
      return std::string(path) + ": the file is larger than any recording";
    }
    bytes.append(buffer, n);
  }
  std::fclose(f);
  const std::string why =
      session_file::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return why.empty() ? "" : std::string(path) + ": " + why;
}

bool session_restore_user_files(const Header& header, const char* folder) {
  bool ok = true;
  for (const auto& [key, value] : header.fields) {
    if (key.rfind("user:", 0) != 0) continue;
    const std::string name = key.substr(5);
    // A name from a file: never a path out of the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
      ok = false;
      continue;
    }
    char path[PATH_CAPACITY + 256];
    join_path(path, sizeof path, folder, "", name.c_str());
    if (replace_file(path, reinterpret_cast<const uint8_t*>(value.data()), value.size()) != REPLACE_OK)
      ok = false;
  }
  return ok;
}

int watch_speed_after(int speed, int paused_speed, int32_t key, int* paused_speed_out) {
  if (key == VK_ESCAPE) return -1;
  if (key == VK_SPACE) {
    if (speed == 0) return paused_speed;
    *paused_speed_out = speed;
    return 0;
  }
  if (key == VK_RIGHT && speed != 0) return speed >= 8 ? 1 : speed * 2;
  return speed;
}

void session_play_start(const session_file::Recording& recording, bool watched) {
  for (const char* name : RECORDED_VARIABLES) {
    const std::string* value = recording.header.find(std::string("env:") + name);
    session_set_variable(name, value ? value->c_str() : nullptr);
  }
  if (const std::string* keyboard = recording.header.find("keyboard"))
    set_turkish_keyboard_answer(*keyboard == "tr" ? 1 : 0);
  player.recording = &recording;
  player.cursor = std::make_unique<session_file::Cursor>(recording);
  player.main_thread = SDL_GetCurrentThreadID();
  player.over = player.out_of_step = false;
  player.end_ms = UINT64_MAX;
  player.watched = watched;
  player.waited_to = 0;
  player.speed = player.paused_speed = 1;
  player.base_real = SDL_GetTicksNS();
  player.base_rec = UINT64_MAX;  // set by the first reading
  if (const char* sure = std::getenv("KRV_SURE")) player.end_ms = std::strtoull(sure, nullptr, 10);
  player.now.store(0);
  // The mix and the music follow the recording's time, as they follow virtual time.
  set_virtual_clock_listener(nullptr);
  set_clock_source(&PLAYER_CLOCK);
  const std::string* clock = recording.header.find("clock");
  set_clock_stands_for_virtual(clock && *clock == "virtual");
  set_observer_clock(player_peek);
  music_set_clock(&PLAYER_MUSIC_CLOCK);
  set_input_tap(&PLAYER_TAP);
  if (watched && g_watch_listener) g_watch_listener(player.speed);
}

void set_watch_listener(void (*listener)(int speed)) { g_watch_listener = listener; }

bool session_playing() { return player.cursor != nullptr; }

std::string session_play_finish() {
  if (!player.cursor) return "";
  const bool rest = !player.cursor->at_end() && player.cursor->peek() != Kind::END;
  const bool out_of_step = player.out_of_step || (rest && !player.over);
  set_input_tap(nullptr);
  set_observer_clock(nullptr);
  player.cursor.reset();
  player.recording = nullptr;
  return out_of_step ? "the playback went out of step with the recording" : "";
}

std::string automatic_recording_path(const char* user, int kept) {
  if (!user || !user[0]) return "";
  char folder[PATH_CAPACITY + 16];
  join_path(folder, sizeof folder, user, "", "oturumlar");
  if (!session_make_folder(folder)) return "";
  std::vector<std::string> names;
  for (const std::string& name : folder_files(folder))
    if (name.rfind("oturum-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".krvo")
      names.push_back(name);
  // The names sort by their moment: the oldest go first.
  const size_t keep_old = kept > 1 ? static_cast<size_t>(kept - 1) : 0;
  for (size_t i = 0; i + keep_old < names.size(); ++i) {
    char path[PATH_CAPACITY + 300];
    join_path(path, sizeof path, folder, "/", names[i].c_str());
    remove_file(path);
  }
  const std::time_t t = std::time(nullptr);
  const std::tm tm = session_local_time(t);
  char stem[64];
  std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d-%d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, session_process_id());
  // Two sessions in the same second of one process id (the page's never changes) take the
  // next free name, "_2" on, which sorts after the first: no recording, nor a high score's
  // second name, is ever written over.
  for (int n = 1; n <= 100000; ++n) {
    char name[96];
    if (n == 1)
      std::snprintf(name, sizeof name, "%s.krvo", stem);
    else
      std::snprintf(name, sizeof name, "%s_%d.krvo", stem, n);
    char path[PATH_CAPACITY + 300];
    char kept[PATH_CAPACITY + 300];
    join_path(path, sizeof path, folder, "/oturum-", name);
    join_path(kept, sizeof kept, folder, "/rekor-", name);
    if (!path_taken(path) && !path_taken(kept)) return path;
  }
  return "";
}
