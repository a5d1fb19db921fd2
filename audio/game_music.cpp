/*
 * Keeps one current song: a holder in current_song_slot points to an instance, which owns the file
 * image it was parsed from. song_select drops the old song before loading the next, so a failed
 * load leaves no current song. Playing, pausing and resuming drive the music player and mirror its
 * condition in the instance's playing and state fields.
 */
#include "audio/game_music.h"

#include <cstdlib>

#include "app/folders.h"
#include "audio/music.h"

namespace {

bool valid(const SongInstance* instance) { return instance && instance->signature == SONG_SIGNATURE; }

void stop_if_playing(SongInstance* instance) {
  if (valid(instance) && instance->playing) {
    music_stop();
    instance->playing = 0;
    instance->state = 0;
  }
}

void drop_current_song() {
  SongHolder* holder = current_song_slot.get();
  if (!holder) return;
  stop_if_playing(holder->instance);
  if (holder->instance) song_close(holder->instance);
  // song_close releases the instance and its image but not the holder, which is freed here.
  std::free(holder);
  current_song_slot.clear();
}

}  // namespace

int32_t song_select(const char* name, int32_t play_now) {
  drop_current_song();

  auto* holder = static_cast<SongHolder*>(std::calloc(1, sizeof(SongHolder)));
  if (!holder) return 0;
  current_song_slot.set(holder);
  auto* instance = static_cast<SongInstance*>(std::calloc(1, sizeof(SongInstance)));
  size_t size = 0;
  uint8_t* image = instance ? load_game_file(name, &size) : nullptr;
  if (instance) instance->signature = SONG_SIGNATURE;
  // A failed instance allocation leaves image null, so song_parse is never given a null instance.
  // The size test protects the narrowing to 32 bits below.
  if (!image || size > UINT32_MAX || song_parse(instance, image, size) != 0) {
    std::free(image);
    // Freed directly because the instance does not own the image yet; song_close would work from
    // its image field.
    std::free(instance);
    std::free(holder);
    current_song_slot.clear();
    return 0;
  }
  instance->image = image;
  instance->image_size = static_cast<uint32_t>(size);
  holder->instance = instance;

  if (!play_now) return 1;
  if (song_play(instance, 1) != 0) {
    song_close(instance);
    std::free(holder);
    current_song_slot.clear();
    return 0;
  }
  return 1;
}

int32_t song_play(SongInstance* instance, uint32_t flags) {
  if (!valid(instance)) return 6;
  bool resume = false;
  if (instance->playing) {
    // Paused songs still count as playing, so only the paused bit separates a resume from a
    // refused second start.
    if (!(instance->state & SONG_STATE_PAUSED)) return 7;
    resume = true;
  } else {
    instance->playing = 1;
  }
  instance->state =
      (instance->state & ~(SONG_STATE_LOOP | SONG_STATE_PAUSED)) | ((flags & 1u) ? SONG_STATE_LOOP : 0);
  if (resume) {
    music_pause(0);
    return 0;
  }
  if (music_play(instance->image, instance->image_size, static_cast<int>(flags & 1u)) != 0) {
    music_stop();
    instance->playing = 0;
    instance->state = 0;
    return 5;
  }
  return 0;
}

void song_pause() {
  SongHolder* holder = current_song_slot.get();
  if (!holder || !valid(holder->instance) || !holder->instance->playing) return;
  // A repeated pause does not reach the player again.
  if (!(holder->instance->state & SONG_STATE_PAUSED)) {
    music_pause(1);
    holder->instance->state |= SONG_STATE_PAUSED;
  }
}

void song_resume() {
  // A stopped song starts from the beginning, looped; one already playing returns 7, which is
  // ignored.
  if (SongHolder* holder = current_song_slot.get()) song_play(holder->instance, 1);
}

void song_free() { drop_current_song(); }

int32_t song_close(SongInstance* instance) {
  if (!valid(instance)) return 6;
  stop_if_playing(instance);
  instance->signature = SONG_CLOSED_SIGNATURE;
  std::free(instance->image);
  std::free(instance);
  return 0;
}
