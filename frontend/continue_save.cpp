#include "frontend/continue_save.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/folders.h"
#include "frontend/menus.h"
#include "frontend/settings.h"
#include "game/game_frame.h"
#include "game/play.h"

namespace {

constexpr const char* CONTINUE_FILE = "devam.ini";
constexpr int LINE_PIECE = 96;  // 95 characters and the NUL

bool continue_requested = false;

// "skor=%lu" with the 32-bit score: a number that does not fit, or a negative one
// (which %lu would wrap), is no score line at all.
int match_score(const char* line, uint32_t* value) {
  static constexpr char KEY[] = "skor=";
  if (std::strncmp(line, KEY, sizeof KEY - 1) != 0) return 0;
  const char* p = line + sizeof KEY - 1;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(p, &end, 10);
  if (errno == ERANGE || v > UINT32_MAX) return 0;
  *value = static_cast<uint32_t>(v);
  return 1;
}

// The one place the save lives, the file continue_write replaces: the per-user folder's
// (the game folder's only when the platform gives no per-user folder). A copy found
// anywhere else would be offered and applied on every continue, and never removed.
bool save_path(char* path) {
  const char* user = user_folder();
  return find_in_folder(user ? user : game_folder(), CONTINUE_FILE, path, PATH_CAPACITY) != 0;
}

int read_save(const char* path, ContinueData* out) {
  FILE* f = open_regular_file(path, "rb");
  if (!f) return 0;
  int32_t read_level = -1, read_lives = -1;
  uint32_t read_score = 0;
  bool score_seen = false;
  char line[LINE_PIECE];
  while (std::fgets(line, sizeof line, f)) {
    int32_t v = 0;
    uint32_t u = 0;
    if (match_int_key(line, "bolum=", &v)) {
      read_level = v;
    } else if (match_score(line, &u)) {
      read_score = u;
      score_seen = true;
    } else if (match_int_key(line, "can=", &v)) {
      read_lives = v;
    }
  }
  std::fclose(f);
  if (read_level < 0 || read_level >= CONTINUE_LEVEL_LIMIT || read_lives < 1 ||
      read_lives > CONTINUE_LIVES_MAX || !score_seen)
    return 0;
  if (out) *out = ContinueData{read_level, read_score, read_lives};
  return 1;
}

}  // namespace

void continue_request() { continue_requested = true; }
int continue_is_requested() { return continue_requested ? 1 : 0; }

int continue_write() {
  if (game_mode.get() != MODE_PLAY) return 0;
  const int32_t saved_lives = lives.get() <= 0 ? 1 : lives.get();
  char text[128];
  const int n =
      std::snprintf(text, sizeof text, "# Korvan recomp devam kaydi\nbolum=%d\nskor=%lu\ncan=%d\n",
                    level.get(), static_cast<unsigned long>(static_cast<uint32_t>(score.get())), saved_lives);
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return 0;
  // The program ends right after; a half-written save must not be left behind.
  return replace_user_file(CONTINUE_FILE, reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(n)) == 0
             ? 1
             : 0;
}

int continue_read(ContinueData* out) {
  char path[PATH_CAPACITY];
  return save_path(path) ? read_save(path, out) : 0;
}

void continue_apply() {
  if (!continue_requested) return;
  continue_requested = false;
  char path[PATH_CAPACITY];
  ContinueData data;
  if (!save_path(path) || !read_save(path, &data)) return;
  level.set(data.level);
  score.set(static_cast<int32_t>(data.score));
  lives.set(data.lives);
  remove_file(path);  // the file just read, so the save is taken once
}
