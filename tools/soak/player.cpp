// The random player: runs the whole program in a child process, in virtual time, and
// decides its input turn by turn from a seed (what a person could give on every
// screen), checking the invariants after every turn. What it gave is a script; a run
// that breaks an invariant, crashes, reports a sanitizer error or hangs is shrunk to
// the shortest script that still fails the same way and kept as a case file, which
// replays with --replay. --autopilot plays one deterministic game that returns the
// ball from every zone of the paddle and catches items, for the kept replay session.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/program.h"
#include "frontend/continue_save.h"
#include "frontend/esc_menu.h"
#include "game/assets/board_set.h"
#include "game/assets/high_scores.h"
#include "game/game_frame.h"
#include "game/items.h"
#include "game/paddle_balls.h"
#include "game/play.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tools/soak/invariants.h"
#include "tools/soak/memory_watch.h"

namespace fs = std::filesystem;

namespace {

// The aim angles of the paddle's eight zones, from the far left.
int paddle_zone_angle(int k) {
  static constexpr int ANGLES[8] = {150, 135, 120, 105, 75, 60, 45, 30};
  return ANGLES[k & 7];
}

// One program start: its switches, its environment choices and its input.
struct Launch {
  std::string switches = "--pencere";
  int crt = 0;
  bool automatic = true;  // KRV_OTO: no boxes, settings not saved after the menu
  int length_ms = 60000;
  std::string script;  // what the player gave (or, replaying, what it will give)
};

// A run: launches one after another in the same per-user folder, so that a later one
// continues a save or reads settings an earlier one wrote.
struct Case {
  uint64_t seed = 0;
  std::string failure;  // invariant name, "crash", "sanitizer", "hang" or "exit-status"
  std::string detail;
  std::vector<Launch> launches;
};

std::string write_case_text(const Case& c) {
  std::ostringstream out;
  out << "# A kept failing run of the random player; replay with krv_player GAME --replay FILE.\n";
  out << "failure: " << c.failure << "\n";
  out << "detail: " << c.detail << "\n";
  out << "seed: " << c.seed << "\n";
  for (const Launch& l : c.launches) {
    out << "launch: " << l.switches << "\n";
    out << "crt: " << l.crt << "\nautomatic: " << (l.automatic ? 1 : 0) << "\nlength_ms: " << l.length_ms
        << "\n";
    out << "script: " << l.script << "\n";
  }
  return out.str();
}

bool read_case(const fs::path& path, Case& c) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    const auto value = [&](const char* key) -> const char* {
      const size_t n = std::strlen(key);
      return line.compare(0, n, key) == 0 ? line.c_str() + n : nullptr;
    };
    if (const char* v = value("failure: ")) c.failure = v;
    if (const char* v = value("detail: ")) c.detail = v;
    if (const char* v = value("seed: ")) c.seed = std::strtoull(v, nullptr, 10);
    if (const char* v = value("launch: ")) c.launches.push_back(Launch{v, 0, true, 0, ""});
    if (c.launches.empty()) continue;
    if (const char* v = value("crt: ")) c.launches.back().crt = std::atoi(v);
    if (const char* v = value("automatic: ")) c.launches.back().automatic = std::atoi(v) != 0;
    if (const char* v = value("length_ms: ")) c.launches.back().length_ms = std::atoi(v);
    if (const char* v = value("script: ")) c.launches.back().script = v;
  }
  return !c.launches.empty();
}

// ---- What a run reached, for the coverage table ------------------------------------

struct Coverage {
  std::set<int> modes;
  std::set<int> items_caught;
  std::set<int> zones;  // the aim angles of paddle returns
  int max_board = 0;
  long left_wall = 0, right_wall = 0, ceiling = 0, lasers = 0;
  long editor_inputs = 0, saves = 0, sim_ms = 0, turns = 0;
  long play_ms = 0;         // simulated time in play (mode 1)
  long newest_item_ms = 0;  // when the latest kind of item was first caught
  bool esc_menu = false;
  // The memory watch of the launch measured longest: its warm-up level, its highest
  // sample after the warm-up and until when it measured.
  long rss_warm_kb = 0, rss_peak_kb = 0, rss_until_ms = 0;

  void add(const Coverage& o) {
    modes.insert(o.modes.begin(), o.modes.end());
    items_caught.insert(o.items_caught.begin(), o.items_caught.end());
    zones.insert(o.zones.begin(), o.zones.end());
    max_board = std::max(max_board, o.max_board);
    left_wall += o.left_wall;
    right_wall += o.right_wall;
    ceiling += o.ceiling;
    lasers += o.lasers;
    editor_inputs += o.editor_inputs;
    saves += o.saves;
    sim_ms += o.sim_ms;
    play_ms += o.play_ms;
    newest_item_ms = std::max(newest_item_ms, o.newest_item_ms);
    turns += o.turns;
    esc_menu = esc_menu || o.esc_menu;
    if (o.rss_until_ms > rss_until_ms || (rss_until_ms == 0 && o.rss_warm_kb > rss_warm_kb))
      rss_warm_kb = o.rss_warm_kb, rss_peak_kb = o.rss_peak_kb, rss_until_ms = o.rss_until_ms;
  }
  std::string text() const {
    std::ostringstream out;
    out << "modes";
    for (int m : modes) out << " " << m;
    out << "\nitems";
    for (int i : items_caught) out << " " << i;
    out << "\nzones";
    for (int z : zones) out << " " << z;
    out << "\nmax_board " << max_board << "\nleft_wall " << left_wall << "\nright_wall " << right_wall
        << "\nceiling " << ceiling << "\nlasers " << lasers << "\neditor_inputs " << editor_inputs
        << "\nsaves " << saves << "\nesc_menu " << (esc_menu ? 1 : 0) << "\nsim_ms " << sim_ms << "\nplay_ms "
        << play_ms << "\nturns " << turns << "\nnewest_item_ms " << newest_item_ms << "\nrss_warm_kb "
        << rss_warm_kb << "\nrss_peak_kb " << rss_peak_kb << "\nrss_until_ms " << rss_until_ms << "\n";
    return out.str();
  }
  static Coverage parse(const std::string& s) {
    Coverage c;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      long v;
      if (key == "modes" || key == "items" || key == "zones") {
        std::set<int>& into = key == "modes" ? c.modes : key == "items" ? c.items_caught : c.zones;
        while (words >> v) into.insert(static_cast<int>(v));
        continue;
      }
      if (!(words >> v)) continue;
      if (key == "max_board") c.max_board = static_cast<int>(v);
      if (key == "left_wall") c.left_wall = v;
      if (key == "right_wall") c.right_wall = v;
      if (key == "ceiling") c.ceiling = v;
      if (key == "lasers") c.lasers = v;
      if (key == "editor_inputs") c.editor_inputs = v;
      if (key == "saves") c.saves = v;
      if (key == "esc_menu") c.esc_menu = v != 0;
      if (key == "sim_ms") c.sim_ms = v;
      if (key == "play_ms") c.play_ms = v;
      if (key == "turns") c.turns = v;
      if (key == "newest_item_ms") c.newest_item_ms = v;
      if (key == "rss_warm_kb") c.rss_warm_kb = v;
      if (key == "rss_peak_kb") c.rss_peak_kb = v;
      if (key == "rss_until_ms") c.rss_until_ms = v;
    }
    return c;
  }
};

// ---- The child: one launch in this process ----------------------------------------

enum class Driver { RANDOM, REPLAY, AUTOPILOT };

struct ChildState {
  Driver driver = Driver::REPLAY;
  std::mt19937_64 rng;
  soak::Checker checker;
  soak::MemoryWatch memory;
  Coverage coverage;
  // The script entries added during the run, in time order, go straight to a file (the
  // parent reads them back): kept in memory they would grow the resident set the memory
  // watch measures, and a crash would lose them.
  int given_fd = -1;
  // Entries decided but not yet due. They join the script only when due, so that the
  // script stays in time order: the script is read in its order, one entry after
  // another, and an entry added behind a later one (the end of a long key hold) would
  // wait for it, until presses and releases came due together and were read in
  // successive turns with no frame between them to see the press.
  std::multimap<uint64_t, std::string> pending;
  uint64_t last_now = 0;
  // In play the player takes turns: stretches of the autopilot (a person who keeps the
  // ball in play, so later boards, items and lasers come) and of random input.
  bool autopilot_phase = false;
  uint64_t phase_until = 0;
  std::string result_path;
  fs::path user;
  uint64_t next_action_ms = 0;
  bool ctrl_held = false;
  int zone_cursor = 0;
  int mouse_given_x = -1, mouse_given_y = -1;
  // Per-ball history for the coverage of returns and walls.
  std::map<const Ball*, Ball> last_balls;
  int last_items = 0;
  int last_item_type = -1;
  bool last_item_near_paddle = false;  // its next step could meet the paddle, not the floor
  int last_lives = 0;
  uint32_t last_score = 0;
  long last_bullets = 0;
  std::map<std::string, fs::file_time_type> saved;
};

ChildState* child = nullptr;
// --one-program: each seed is one start of the program, which the player never ends (for
// an hour of memory measured in one process).
bool one_program = false;
// --memory-log FILE: every resident-memory sample, "simulated_ms kB" a line, for reading
// the level over a long run.
std::string memory_log;

// The process's resident set in kB, as the operating system counts it (0 if unknown).
long resident_kb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed memory back on purpose (its quarantine): resident
// memory says nothing about the program's own there.
constexpr bool MEMORY_WATCHED = false;
#else
constexpr bool MEMORY_WATCHED = true;
#endif

#if defined(KRV_GCOV)
extern "C" void __gcov_dump();
#endif

// A child ends without the program's exit handlers (they belong to the run it cut off);
// a coverage build writes its line counts first.
[[noreturn]] void end_child(int status) {
#if defined(KRV_GCOV)
  __gcov_dump();
#endif
  _exit(status);
}

void write_result(const std::string& outcome, const std::string& detail) {
  std::ofstream out(child->result_path, std::ios::trunc);
  out << "outcome " << outcome << "\ndetail " << detail << "\nat_ms " << ticks_ms() << "\n";
  out << child->coverage.text();
}

// The watchdog: a tick every second of the program thread's processor time. A frame
// ends when the virtual clock moves (each frame waits for its time) or a turn ends; five
// ticks with neither is a frame that has not ended after 5 s of computation. Per frame,
// not per turn: one turn may hold many frames (the first frame's fade-in holds some 40),
// which in a slower build (line counting) took more than 5 s together. And the thread's
// time alone: the process's (ITIMER_VIRTUAL) adds the compositor's row threads.
timer_t watchdog;
volatile sig_atomic_t watchdog_ticks = 0;
volatile sig_atomic_t turn_ended = 0;
uint64_t watchdog_clock = 0;

void on_watchdog_tick(int) {
  const uint64_t now = ticks_ns();
  if (turn_ended || now != watchdog_clock) {
    turn_ended = 0;
    watchdog_clock = now;
    watchdog_ticks = 0;
    return;
  }
  watchdog_ticks = watchdog_ticks + 1;
  if (watchdog_ticks < 5) return;
  write_result("hang", "a frame did not end after 5 s of computation");
  end_child(3);
}

void start_watchdog() {
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGVTALRM;
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &ev, &watchdog) != 0) {
    std::perror("timer_create");
    _exit(5);
  }
  itimerspec t{};
  t.it_value.tv_sec = 1;
  t.it_interval.tv_sec = 1;
  timer_settime(watchdog, 0, &t, nullptr);
}

void arm_watchdog() { turn_ended = 1; }

void give(uint64_t at, const std::string& entry) { child->pending.emplace(at, entry); }

// The entries due now join the script, in time order (entries of the same time in the
// order given); the script then reads them on this turn and the next ones, as it would
// read the same text given whole as KRV_GIRDI.
void add_due_entries(uint64_t now) {
  std::string text;
  auto it = child->pending.begin();
  for (; it != child->pending.end() && it->first <= now; ++it)
    text += std::to_string(it->first) + ":" + it->second + ";";
  child->pending.erase(child->pending.begin(), it);
  if (text.empty()) return;
  if (child->given_fd >= 0 && write(child->given_fd, text.data(), text.size()) < 0) std::perror("given");
  input_script_append(text.c_str());
}

void key(uint64_t at, int code, int hold_ms = 40) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%X", code);
  give(at, std::string("K") + hex);
  give(at + static_cast<uint64_t>(hold_ms), std::string("U") + hex);
}

void move(uint64_t at, int x, int y) {
  x = std::clamp(x, 0, 639);
  y = std::clamp(y, 0, 479);
  // The pointer already there: nothing a person would do.
  if (x == child->mouse_given_x && y == child->mouse_given_y && mouse_x.get() == x) return;
  child->mouse_given_x = x;
  child->mouse_given_y = y;
  give(at, "M" + std::to_string(x) + "," + std::to_string(y));
}

int pick(int below) { return static_cast<int>(child->rng() % static_cast<uint64_t>(below)); }

// Where a free ball falling toward the paddle will cross the paddle's row.
int predicted_x(const Ball& b) {
  const int w = frame_width(b.frame);
  if (b.dy <= 0) return b.x;
  long x = b.x;
  long dx = b.dx;
  for (long y = b.y; y < PADDLE_TOP - frame_height(b.frame); y += b.dy) {
    x += dx;
    if (x < 20) x = 20, dx = std::abs(dx);
    if (x > 619 - w) x = 619 - w, dx = -std::abs(dx);
  }
  return static_cast<int>(x);
}

const Ball* lowest_falling_ball() {
  const Ball* best = nullptr;
  for (const Ball* b = ball_list.head().get(); b != nullptr; b = b->next)
    if (b->held == 0 && b->dy > 0 && (!best || b->y > best->y)) best = b;
  return best;
}

// The paddle centre that makes a ball at x meet the paddle at the middle of aim zone k
// (0 the far left ... 7 the far right), by the aim rule's share of the paddle width.
int paddle_for_zone(int ball_x, int ball_w, int k) {
  static constexpr double SHARE[8] = {0.04, 0.17, 0.29, 0.42, 0.58, 0.71, 0.83, 0.96};
  const int width = paddle_width.get();
  return static_cast<int>(ball_x + ball_w / 2 + width / 2 - SHARE[k] * width);
}

void play_autopilot(uint64_t now) {
  if (now < child->next_action_ms) return;
  child->next_action_ms = now + 15;
  const Ball* held = nullptr;
  for (const Ball* b = ball_list.head().get(); b != nullptr; b = b->next)
    if (b->held == 1) held = b;
  const Item* item = item_list.head().get();
  const Ball* ball = lowest_falling_ball();
  if (ball && ball->y > 250) {
    const int k = child->zone_cursor % 8;
    move(now + 1, paddle_for_zone(predicted_x(*ball), frame_width(ball->frame), k), 240);
    return;
  }
  // An item worth having (not the one that takes a life, once it has been caught).
  if (item && !(item->type == ITEM_KILL && child->coverage.items_caught.count(ITEM_KILL))) {
    move(now + 1, item->x + frame_width(item->frame) / 2, 240);
  } else if (item) {
    const int away = item->x < 320 ? item->x + 200 : item->x - 200;
    move(now + 1, away, 240);
  }
  // The lasers fire whenever they may: every brick they break may release an item.
  if (held || (laser_on.get() == 1 && bullet_count.get() < SHOT_LIMIT)) {
    if (held && !item) move(now + 1, 120 + pick(400), 240);
    give(now + 2, "L");
    give(now + 40, "l");
    child->next_action_ms = now + 60;
  }
}

// Input a person could give on the screen now.
void random_input(uint64_t now) {
  const bool playing = first_frame_pending.get() == 0 && game_mode.get() == MODE_PLAY;
  if (playing && now >= child->phase_until) {
    child->autopilot_phase = pick(10) < 7;
    child->phase_until =
        now + static_cast<uint64_t>(child->autopilot_phase ? 5000 + pick(40000) : 2000 + pick(13000));
  }
  if (playing && child->autopilot_phase && !esc_menu_is_open()) {
    if (now < child->next_action_ms) return;
    if (paused.get() == 1) {  // any key goes on
      key(now + 1, VK_SPACE);
      child->next_action_ms = now + 60;
      return;
    }
    // A person playing on still changes the music now and then.
    if (pick(400) == 0) {
      static constexpr int KEYS[] = {(VK_F1 + 4), (VK_F1 + 5), VK_F12, 'P'};
      key(now + 1, KEYS[pick(4)]);
    }
    play_autopilot(now);
    return;
  }
  if (now < child->next_action_ms) return;
  child->next_action_ms = now + 10 + static_cast<uint64_t>(pick(pick(8) == 0 ? 600 : 120));
  const uint64_t at = now + 1;
  const bool started = first_frame_pending.get() == 0;
  const int mode = started ? game_mode.get() : -1;
  const int r = pick(100);
  if (!started) {  // the start menu: its rows, their values, Enter to go on
    static constexpr int KEYS[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_SPACE, VK_A};
    key(at, r < 45 ? VK_RETURN : KEYS[pick(7)]);
    if (r > 90) give(at, "L");
    if (r > 90) give(at + 30, "l");
    return;
  }
  if (mode == MODE_PLAY && esc_menu_is_open()) {  // mostly back to play
    static constexpr int KEYS[] = {VK_ESCAPE, VK_ESCAPE, VK_ESCAPE, VK_UP, VK_DOWN, VK_RETURN};
    // Its rows include both quits: one program only goes back (or to the title).
    const bool on_quit = esc_menu_selection() == ESC_SAVE_AND_QUIT || esc_menu_selection() == ESC_QUIT;
    key(at, one_program && on_quit ? VK_ESCAPE : KEYS[pick(6)]);
    return;
  }
  if (mode == MODE_PLAY) {
    const Ball* ball = lowest_falling_ball();
    if (r < 70) {
      const int x = ball && pick(5) < 2
                        ? paddle_for_zone(predicted_x(*ball), frame_width(ball->frame), pick(8))
                        : (item_list.head().get() ? item_list.head().get()->x : pick(640));
      move(at, x + pick(9) - 4, pick(480));
    } else if (r < 82) {
      give(at, pick(5) == 0 ? "R" : "L");
      give(at + 20 + static_cast<uint64_t>(pick(300)), pick(5) == 0 ? "r" : "l");
    } else {
      static constexpr int KEYS[] = {'P',         (VK_F1 + 4), (VK_F1 + 5), VK_F11, VK_F12,      VK_ESCAPE,
                                     VK_UP,       VK_DOWN,     VK_RETURN,   VK_F1,  (VK_F1 + 1), (VK_F1 + 2),
                                     (VK_F1 + 3), 0x5B,        0xE7,        'Q'};
      const int k = KEYS[pick(16)];
      if (k >= VK_F1 && k <= (VK_F1 + 3) && pick(2) == 0) {
        give(at, "K11");
        key(at + 1, k);
        give(at + 60, "U11");
      } else {
        key(at, k, 20 + pick(200));
      }
      if (k == VK_ESCAPE) child->coverage.esc_menu = true;
    }
    return;
  }
  if (mode == MODE_EDITOR) {
    ++child->coverage.editor_inputs;
    if (r < 50) {
      move(at, 20 + pick(600), 50 + pick(300));
      give(at + 1, pick(3) == 0 ? "R" : "L");
      give(at + 30, pick(3) == 0 ? "r" : "l");
    } else {
      static constexpr int KEYS[] = {VK_BACK, 'S',     VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT,  VK_UP,
                                     VK_DOWN, VK_HOME, VK_END,   '1',     '7',     VK_ESCAPE, VK_SPACE};
      key(at, r > 94 ? VK_ESCAPE : KEYS[pick(14)]);
    }
    return;
  }
  if (mode == MODE_HIGH_SCORES) {
    static constexpr int KEYS[] = {'A',
                                   'Z',
                                   'K',
                                   VK_TR_C_CEDILLA,
                                   VK_TR_G_BREVE,
                                   VK_TR_DOTLESS_I,
                                   VK_TR_O_UMLAUT,
                                   VK_TR_S_CEDILLA,
                                   VK_TR_U_UMLAUT,
                                   VK_BACK,
                                   VK_SPACE,
                                   '5',
                                   VK_RETURN};
    if (r < 85) {
      key(at, KEYS[pick(13)]);
    } else {
      give(at, "L");
      give(at + 30, "l");
    }
    return;
  }
  // Title and credits: mostly on to play, sometimes the editor, rarely the end.
  if (r < 60) {
    move(at, pick(640), pick(480));
    give(at + 1, "L");
    give(at + 30, "l");
  } else if (r < 65) {
    give(at, "K11");
    key(at + 1, VK_F1);
    give(at + 60, "U11");
  } else if (r < 99 || pick(20) != 0 || one_program) {
    static constexpr int KEYS[] = {VK_F11, (VK_F1 + 4), 'P', VK_SPACE, 'X', VK_RETURN};
    key(at, KEYS[pick(6)]);
  } else {  // the end of the program: the run goes on with a new start
    key(at, VK_ESCAPE);
  }
}

void note_coverage() {
  Coverage& c = child->coverage;
  ++c.turns;
  const uint64_t now_ms = ticks_ms();
  const uint64_t step = now_ms - child->last_now;
  child->last_now = now_ms;
  if (first_frame_pending.get() != 0) return;
  c.modes.insert(game_mode.get());
  if (game_mode.get() != MODE_PLAY) {
    child->last_balls.clear();
    child->last_items = 0;
    return;
  }
  c.play_ms += static_cast<long>(step);
  c.max_board = std::max(c.max_board, level.get());
  std::map<const Ball*, Ball> now;
  for (const Ball* b = ball_list.head().get(); b != nullptr; b = b->next) {
    now[b] = *b;
    const auto before = child->last_balls.find(b);
    if (before == child->last_balls.end()) continue;
    const Ball& p = before->second;
    if (p.dx < 0 && b->dx > 0 && b->x == 20) ++c.left_wall;
    if (p.dx > 0 && b->dx < 0 && b->x == 619 - frame_width(b->frame)) ++c.right_wall;
    if (p.dy < 0 && b->dy > 0 && b->y == 0) ++c.ceiling;
    if (p.dy > 0 && b->dy < 0 && b->y > 380) {
      c.zones.insert(b->angle);
      if (b->angle == paddle_zone_angle(child->zone_cursor % 8)) ++child->zone_cursor;
    }
  }
  child->last_balls = std::move(now);
  const Item* item = item_list.head().get();
  const uint32_t s = static_cast<uint32_t>(score.get());
  // A catch: the item gone after a step that could meet the paddle but not reach the floor
  // (where it is removed unscored), the score up by its 100, and for the extra life one
  // life more (a score rise from a brick as an item falls past is no catch).
  if (child->last_items > 0 && !item && child->last_item_near_paddle && s >= child->last_score + 100 &&
      (child->last_item_type != ITEM_EXTRA_LIFE || lives.get() > child->last_lives) &&
      c.items_caught.insert(child->last_item_type).second)
    c.newest_item_ms = static_cast<long>(now_ms);
  child->last_items = item ? 1 : 0;
  child->last_item_type = item ? item->type : -1;
  child->last_item_near_paddle = item && item->y + item->dy + frame_height(item->frame) >= PADDLE_TOP &&
                                 item->y + item->dy <= 478 - frame_height(item->frame);
  child->last_lives = lives.get();
  child->last_score = s;
  if (bullet_count.get() > child->last_bullets) c.lasers += bullet_count.get() - child->last_bullets;
  child->last_bullets = bullet_count.get();
}

// The file of that name in the per-user folder, in any letter case (the program keeps
// the case its data gives), or an empty path.
fs::path saved_file(const char* name) {
  std::error_code e;
  const auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  for (const fs::directory_entry& f : fs::directory_iterator(child->user, e))
    if (lower(f.path().filename().string()) == lower(name)) return f.path();
  return {};
}

void note_saves() {
  std::error_code e;
  for (const char* name : {"devam.ini", "tally.dat", "ayarlar.ini", "standard.bds"}) {
    const fs::path p = saved_file(name);
    if (p.empty()) continue;
    const fs::file_time_type t = fs::last_write_time(p, e);
    auto& seen = child->saved[name];
    if (seen != t) {
      seen = t;
      ++child->coverage.saves;
    }
  }
}

void observe() {
  arm_watchdog();
  const uint64_t now = ticks_ms();
  child->coverage.sim_ms = static_cast<long>(now);
  std::string broken, detail;
  if (!child->checker.check_turn(broken, detail)) {
    write_result(broken, detail);
    end_child(2);
  }
  if (MEMORY_WATCHED && child->coverage.turns % 64 == 0) {
    const long kb = resident_kb();
    // Every screen: the five modes (title, play, editor, high scores, credits).
    const bool every_screen = child->coverage.modes.size() == 5;
    if (!memory_log.empty() && kb > 0) {
      static std::FILE* log = std::fopen(memory_log.c_str(), "a");
      if (log) {
        std::fprintf(log, "%llu %ld\n", static_cast<unsigned long long>(now), kb);
        std::fflush(log);
      }
    }
    if (kb > 0 && !child->memory.sample(now, kb, every_screen, broken, detail)) {
      write_result(broken, detail);
      end_child(2);
    }
    child->coverage.rss_warm_kb = child->memory.warm_kb();
    child->coverage.rss_peak_kb = child->memory.peak_kb();
    child->coverage.rss_until_ms = static_cast<long>(child->memory.measured_until_ms());
  }
  note_coverage();
  if (child->coverage.turns % 256 == 0) note_saves();
  if (child->driver == Driver::RANDOM) random_input(now);
  if (child->driver == Driver::AUTOPILOT && first_frame_pending.get() == 0 && game_mode.get() == MODE_PLAY)
    play_autopilot(now);
  add_due_entries(now);
}

// Every KRV_ variable of the caller goes, so the run is the case's alone.
void clear_krv_environment() {
  std::vector<std::string> names;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "KRV_", 4) == 0) names.emplace_back(*e, std::strchr(*e, '=') - *e);
  for (const std::string& n : names) unsetenv(n.c_str());
}

[[noreturn]] void run_child(const fs::path& game, const Launch& l, Driver driver, uint64_t seed,
                            const fs::path& user, const fs::path& result) {
  clear_krv_environment();
  setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
  setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("KRV_SANAL_SAAT", "1", 1);
  if (l.automatic) setenv("KRV_OTO", "1", 1);
  setenv("KRV_KAYIT_DIZIN", user.c_str(), 1);
  setenv("KRV_SURE", std::to_string(l.length_ms).c_str(), 1);
  setenv("KRV_SENTEZ", "0", 1);
  setenv("KRV_MIDI_LOG", "/dev/null", 1);
  setenv("KRV_CRT", l.crt ? "1" : "0", 1);
  // The software rasteriser draws in the program's thread: the same pictures, one core.
  setenv("LP_NUM_THREADS", "0", 1);
  setenv("KRV_GIRDI", driver == Driver::REPLAY ? l.script.c_str() : l.script.c_str(), 1);
  static ChildState state;
  child = &state;
  state.driver = driver;
  state.rng.seed(seed);
  state.result_path = result.string();
  state.given_fd =
      open((result.parent_path() / "given.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  state.user = user;
  signal(SIGVTALRM, on_watchdog_tick);
  start_watchdog();
  set_input_observer(observe);
  std::vector<std::string> args = {"korvan", game.string()};
  std::istringstream words(l.switches);
  for (std::string w; words >> w;) args.push_back(w);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int status = run_program(static_cast<int>(args.size()), argv.data());
  set_input_observer(nullptr);
  note_saves();
  // What the program saved must be what its own readers take back: a continue save,
  // the score table whole and as the program last held it, the board set whole.
  std::error_code e;
  if (fs::exists(user / "devam.ini")) {
    ContinueData data;
    if (continue_read(&data) != 1) {
      write_result("save-readable", "devam.ini was written but does not read back");
      end_child(2);
    }
  }
  if (const fs::path tally = saved_file("tally.dat"); !tally.empty()) {
    const uint8_t* table = mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE);
    const std::vector<uint8_t> held(table, table + HIGH_SCORE_TABLE_SIZE);
    const uintmax_t size = fs::file_size(tally, e);
    // The table in memory is the program's only once its first game frame has read the
    // file: a start that ended in the start menu holds the data image's table.
    const bool table_read = first_frame_pending.get() == 0;
    if (size != HIGH_SCORE_TABLE_SIZE || read_high_scores() != 0 ||
        (table_read &&
         std::memcmp(held.data(), mem_bytes(HIGH_SCORES_OFFSET, HIGH_SCORE_TABLE_SIZE), held.size()) != 0)) {
      write_result("save-readable",
                   "tally.dat of " + std::to_string(size) + " bytes does not read back as the table");
      end_child(2);
    }
  }
  if (const fs::path boards = saved_file("standard.bds"); !boards.empty()) {
    const uintmax_t size = fs::file_size(boards, e);
    if (size != 20000 || read_board_set() != 20000) {
      write_result("save-readable",
                   "STANDARD.BDS of " + std::to_string(size) + " bytes does not read back whole");
      end_child(2);
    }
  }
  write_result(status == 0 ? "ok" : "exit-status", "status " + std::to_string(status));
  end_child(status == 0 ? 0 : 4);
}

struct LaunchResult {
  std::string outcome;
  std::string detail;
  long at_ms = 0;
  std::string given;
  Coverage coverage;
  std::string errors;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

LaunchResult run_launch(const fs::path& game, const Launch& l, Driver driver, uint64_t seed,
                        const fs::path& user, const fs::path& work) {
  const fs::path result = work / "result.txt";
  const fs::path errors = work / "errors.txt";
  std::error_code e;
  fs::remove(result, e);
  fs::remove(work / "given.txt", e);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(errors.c_str(), "w", stderr) == nullptr) _exit(5);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(5);
    run_child(game, l, driver, seed, user, result);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  LaunchResult r;
  r.errors = read_all(errors);
  const std::string text = read_all(result);
  std::istringstream in(text);
  std::string rest;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("outcome ", 0) == 0)
      r.outcome = line.substr(8);
    else if (line.rfind("detail ", 0) == 0)
      r.detail = line.substr(7);
    else if (line.rfind("at_ms ", 0) == 0)
      r.at_ms = std::atol(line.c_str() + 6);
    else
      rest += line + "\n";
  }
  r.coverage = Coverage::parse(rest);
  r.given = read_all(work / "given.txt");
  const bool sanitizer =
      r.errors.find("Sanitizer") != std::string::npos || r.errors.find("runtime error:") != std::string::npos;
  if (sanitizer) {
    r.outcome = "sanitizer";
    const size_t at = r.errors.find("ERROR:");
    r.detail = r.errors.substr(at == std::string::npos ? 0 : at, 200);
  } else if (WIFSIGNALED(status)) {
    r.outcome = "crash";
    r.detail = std::string("signal ") + strsignal(WTERMSIG(status));
  } else if (r.outcome.empty()) {
    r.outcome = "crash";
    r.detail = "ended without a result, status " + std::to_string(WEXITSTATUS(status));
  }
  std::replace(r.detail.begin(), r.detail.end(), '\n', ' ');
  return r;
}

// A seed's launches: switches and whole-program choices drawn from the seed.
Case random_case(uint64_t seed, int length_ms) {
  std::mt19937_64 rng(seed);
  Case c;
  c.seed = seed;
  const int count = one_program ? 1 : 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < count; ++i) {
    Launch l;
    l.switches = "--pencere";
    if (rng() % 2) l.switches += " --ingilizce";
    if (rng() % 4 == 0) l.switches += " --hemen";
    if (rng() % 8 == 0) l.switches += " --ozgun-esc";
    l.crt = static_cast<int>(rng() % 2);
    l.automatic = rng() % 2 == 0;
    l.length_ms = length_ms / count;
    c.launches.push_back(l);
  }
  return c;
}

// Runs the case's launches in one fresh per-user folder; the result of the last one run
// (the first that failed, or the last).
LaunchResult run_case(const fs::path& game, Case& c, Driver driver, const fs::path& work, size_t* failed_at) {
  const fs::path user = work / "user";
  std::error_code e;
  fs::remove_all(user, e);
  fs::create_directories(user);
  LaunchResult last;
  Coverage total;
  for (size_t i = 0; i < c.launches.size(); ++i) {
    last = run_launch(game, c.launches[i], driver, c.seed * 31 + i, user, work);
    if (driver != Driver::REPLAY) c.launches[i].script += last.given;
    total.add(last.coverage);
    if (failed_at) *failed_at = i;
    if (last.outcome != "ok") break;
    // A program the player ended early starts again for the rest of the launch's time,
    // in the same folder (so it may continue a save), with switches of its own. As often
    // as it takes: a cap on the starts cut a long seed short of its simulated time.
    const long rest = c.launches[i].length_ms - last.at_ms;
    if (driver == Driver::RANDOM && rest > 2000) {
      Launch next = random_case(c.seed * 131 + i, static_cast<int>(rest)).launches[0];
      next.length_ms = static_cast<int>(rest);
      c.launches.insert(c.launches.begin() + static_cast<long>(i) + 1, next);
    }
  }
  last.coverage = total;
  return last;
}

// Script entries, "time:command".
std::vector<std::string> entries(const std::string& script) {
  std::vector<std::string> out;
  std::istringstream in(script);
  for (std::string e; std::getline(in, e, ';');)
    if (!e.empty()) out.push_back(e);
  return out;
}

std::string join(const std::vector<std::string>& es) {
  std::string s;
  for (const std::string& e : es) s += e + ";";
  return s;
}

// The shortest script (of the failing launch) that still fails the same way: cut at the
// failure, then drop ever smaller chunks of entries while the failure stays.
void shrink(const fs::path& game, Case& c, size_t failing, long at_ms, const fs::path& work, int budget) {
  Launch& l = c.launches[failing];
  l.length_ms = static_cast<int>(std::min<long>(l.length_ms, at_ms + 100));
  c.launches.resize(failing + 1);
  std::vector<std::string> es = entries(l.script);
  std::vector<std::string> kept;
  for (const std::string& e : es)
    if (std::atol(e.c_str()) <= at_ms) kept.push_back(e);
  es = kept;
  const auto still_fails = [&](const std::vector<std::string>& trial) {
    Case t = c;
    t.launches[failing].script = join(trial);
    const LaunchResult r = run_case(game, t, Driver::REPLAY, work, nullptr);
    return r.outcome == c.failure;
  };
  for (size_t chunk = std::max<size_t>(es.size() / 2, 1); chunk >= 1 && budget > 0; chunk /= 2) {
    for (size_t start = 0; start < es.size() && budget > 0;) {
      std::vector<std::string> trial(es.begin(), es.begin() + static_cast<long>(start));
      trial.insert(trial.end(), es.begin() + static_cast<long>(std::min(es.size(), start + chunk)), es.end());
      --budget;
      if (still_fails(trial)) {
        es = trial;
      } else {
        start += chunk;
      }
    }
    if (chunk == 1) break;
  }
  l.script = join(es);
}

int usage() {
  std::fprintf(stderr,
               "usage: krv_player GAME_FOLDER [--seed N] [--runs K] [--sim-seconds S] [--cases DIR]\n"
               "                  [--work DIR] [--coverage FILE] [--one-program] [--memory-log FILE]\n"
               "       krv_player GAME_FOLDER --replay CASE_FILE...\n"
               "       krv_player GAME_FOLDER --autopilot SESSION_FILE [--sim-seconds S]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const fs::path game = argv[1];
  uint64_t seed = 1;
  int runs = 1;
  int sim_seconds = 60;
  fs::path cases, coverage_file, autopilot;
  fs::path work = fs::temp_directory_path() / ("krv-player-" + std::to_string(getpid()));
  std::vector<fs::path> replays;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has = i + 1 < argc;
    if (a == "--seed" && has)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--runs" && has)
      runs = std::atoi(argv[++i]);
    else if (a == "--sim-seconds" && has)
      sim_seconds = std::atoi(argv[++i]);
    else if (a == "--cases" && has)
      cases = argv[++i];
    else if (a == "--work" && has)
      work = argv[++i];
    else if (a == "--coverage" && has)
      coverage_file = argv[++i];
    else if (a == "--one-program")
      one_program = true;
    else if (a == "--memory-log" && has)
      memory_log = argv[++i];
    else if (a == "--autopilot" && has)
      autopilot = argv[++i];
    else if (a == "--replay") {
      while (i + 1 < argc && argv[i + 1][0] != '-') replays.emplace_back(argv[++i]);
    } else
      return usage();
  }
  if (runs < 1 || sim_seconds < 1) return usage();
  fs::create_directories(work);

  if (!replays.empty()) {
    int failures = 0;
    for (const fs::path& p : replays) {
      Case c;
      if (!read_case(p, c)) {
        std::fprintf(stderr, "%s: not a case file\n", p.c_str());
        ++failures;
        continue;
      }
      const LaunchResult r = run_case(game, c, Driver::REPLAY, work, nullptr);
      std::printf("%s: %s %s\n", p.filename().c_str(), r.outcome.c_str(), r.detail.c_str());
      if (!coverage_file.empty()) std::ofstream(coverage_file) << r.coverage.text();
      if (r.outcome != "ok") ++failures;
    }
    fs::remove_all(work);
    return failures == 0 ? 0 : 1;
  }

  if (!autopilot.empty()) {
    Case c;
    c.seed = seed;  // the autopilot's own choices (which zone, when to fire) follow it
    Launch l;
    l.switches = "--pencere --ingilizce --hemen";
    l.length_ms = sim_seconds * 1000;
    // The title, then play; the autopilot takes over in play.
    l.script = "2500:K20;2550:U20;5600:M320,240;5700:L;5750:l;";
    c.launches.push_back(l);
    const LaunchResult r = run_case(game, c, Driver::AUTOPILOT, work, nullptr);
    std::printf("%s %s\n%s", r.outcome.c_str(), r.detail.c_str(), r.coverage.text().c_str());
    std::ofstream out(autopilot);
    out << "switches: " << l.switches << "\nlength_ms: " << l.length_ms
        << "\nscript: " << c.launches[0].script << "\n";
    fs::remove_all(work);
    return r.outcome == "ok" ? 0 : 1;
  }

  Coverage total;
  int failures = 0;
  // The job gives the simulated time asked for: a seed that failed ended at its failure,
  // and a seed's last start may leave up to two seconds unplayed, so once the seeds asked
  // for are done, more play the time still missing (at least five seconds each). Their
  // seeds come from the first one's generator, apart from the next job's seeds; at most
  // as many as the seeds asked for, and 16 more.
  const long wanted_ms = static_cast<long>(runs) * sim_seconds * 1000L;
  std::mt19937_64 more_seeds(seed);
  int played = 0;
  for (int n = 0; n < runs || (total.sim_ms < wanted_ms && n < 2 * runs + 16); ++n) {
    const bool more = n >= runs;
    const long length_ms = more ? std::max(wanted_ms - total.sim_ms, 5000L) : sim_seconds * 1000L;
    Case c = random_case(more ? more_seeds() : seed + static_cast<uint64_t>(n), static_cast<int>(length_ms));
    ++played;
    size_t failed_at = 0;
    const LaunchResult r = run_case(game, c, Driver::RANDOM, work, &failed_at);
    total.add(r.coverage);
    const Coverage& k = r.coverage;
    std::string modes, items;
    for (int m : k.modes) modes += std::to_string(m);
    for (int i : k.items_caught) items += (items.empty() ? "" : ",") + std::to_string(i);
    std::printf(
        "seed %llu: %.1f sim min, %.0f%% in play, modes %s, board %d, items %s, lasers %ld, "
        "editor %ld, saves %ld, %zu starts\n",
        static_cast<unsigned long long>(c.seed), static_cast<double>(k.sim_ms) / 60000.0,
        k.sim_ms > 0 ? 100.0 * static_cast<double>(k.play_ms) / static_cast<double>(k.sim_ms) : 0.0,
        modes.c_str(), k.max_board, items.c_str(), k.lasers, k.editor_inputs, k.saves, c.launches.size());
    if (k.rss_until_ms > 0)
      std::printf(
          "seed %llu: resident memory %ld kB at the warm-up's end, at most %ld kB until %.1f sim min\n",
          static_cast<unsigned long long>(c.seed), k.rss_warm_kb, k.rss_peak_kb,
          static_cast<double>(k.rss_until_ms) / 60000.0);
    std::fflush(stdout);
    if (r.outcome == "ok") continue;
    ++failures;
    c.failure = r.outcome;
    c.detail = r.detail;
    std::printf("seed %llu: %s (%s) at %ld ms\n", static_cast<unsigned long long>(c.seed), r.outcome.c_str(),
                r.detail.c_str(), r.at_ms);
    // Tries bounded by simulated time: about half an hour of replays in all.
    shrink(game, c, failed_at, r.at_ms, work,
           static_cast<int>(std::clamp(1800000L / std::max(r.at_ms, 1L), 8L, 60L)));
    if (!cases.empty()) {
      fs::create_directories(cases);
      const fs::path file = cases / (c.failure + "-seed" + std::to_string(c.seed) + ".case");
      std::ofstream(file) << write_case_text(c);
      std::printf("kept %s\n", file.c_str());
    }
  }
  std::printf("%d runs, %d failed, %.1f simulated minutes\n%s", played, failures,
              static_cast<double>(total.sim_ms) / 60000.0, total.text().c_str());
  if (!coverage_file.empty()) std::ofstream(coverage_file) << total.text();
  fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}
