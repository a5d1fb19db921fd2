/*
 * Keeps the game's sound effects as heap records in numbered memory slots, each tied to a mixer
 * voice. A record's handle is the voice number plus one, so 0 means no voice. sound_load builds a
 * record from a WAV file, and playing or stopping finds the voice through it. sound_release gives
 * up the voices and the device but keeps the records, whose names let sound_open load them again;
 * sound_free_all drops the records as well.
 */
#include "audio/game_sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/folders.h"
#include "audio/mixer.h"
#include "audio/wav.h"
#include "platform/clock.h"
#include "platform/surface.h"

namespace {

constexpr uint32_t GAME_TITLE_TEXT = 5020;
constexpr uint32_t NO_SOUND_TEXT = 4816;
// The name field runs to the end of the 37-byte record.
constexpr size_t NAME_CAPACITY = SOUND_ENTRY_SIZE - SOUND_ENTRY_NAME;
constexpr uint32_t VOICE_STATUS_LOST = 2;

// Stable non-null tokens for the device and primary-buffer slots.
char device_token;
char primary_buffer_token;

bool valid_number(int32_t n) { return n >= 0 && n < SOUND_COUNT; }

SlotField<uint8_t> entry_slot(int32_t n) {
  return SlotField<uint8_t>{SOUND_FIRST_SLOT + static_cast<uint32_t>(n)};
}

void set_handle(uint8_t* entry, int32_t handle) { std::memcpy(entry + SOUND_ENTRY_HANDLE, &handle, 4); }

void drop_entry(int32_t n, uint8_t* entry) {
  std::free(entry);
  entry_slot(n).clear();
}

bool device_open() { return sound_device_slot.get() != nullptr; }

// The lost-buffer check, then stop and rewind.
void stop_and_rewind(int32_t n) {
  const int32_t voice = sound_entry_handle(sound_entry(n)) - 1;
  if (static_cast<uint32_t>(voice_status(voice)) & VOICE_STATUS_LOST) sound_restore_lost();
  // The reload may have given the sound a new voice.
  const uint8_t* entry = sound_entry(n);
  // A reload frees the record when its file can no longer be loaded, so the number may now be
  // empty.
  if (!entry) return;
  const int32_t current = sound_entry_handle(entry) - 1;
  voice_stop(current);
  voice_set_position(current, 0);
}

// KRV_EFEKT_IZ: every effect started, at the reading of the loop turn that started it,
// so that two runs can be compared turn for turn.
bool trace_effects() {
  // Read once, at the first effect that gets this far; any value turns the trace on, even an empty
  // one.
  static const bool on = std::getenv("KRV_EFEKT_IZ") != nullptr;
  return on;
}

void play(int32_t n, int32_t frequency, int32_t pan, int32_t volume, int32_t flags) {
  if (!device_open()) return;
  const uint8_t* entry = sound_entry(n);
  if (!entry) return;
  if (trace_effects())
    std::fprintf(stderr, "[efekt %llu ms] %d\n", static_cast<unsigned long long>(observed_ticks_ms()), n);
  const int32_t voice = sound_entry_handle(entry) - 1;
  // Zero means leave the voice's setting alone, for pan and volume too, so a caller cannot ask for
  // an actual zero through these arguments.
  if (frequency != 0) voice_set_frequency(voice, frequency);
  if (pan != 0) voice_set_pan(voice, pan);
  if (volume != 0) voice_set_volume(voice, volume);
  voice_play(voice, flags);
}

// sound_load frees the entry first, so its name is copied out before reloading.
void reload(int32_t n) {
  char name[NAME_CAPACITY];
  // Copies the full field whatever the name's length, so the record must exist: the empty string
  // given for a missing one is shorter than this. The callers check first.
  std::memcpy(name, sound_entry_name(sound_entry(n)), NAME_CAPACITY);
  name[NAME_CAPACITY - 1] = '\0';
  sound_load(n, name);
}

}  // namespace

uint8_t* sound_entry(int32_t n) { return valid_number(n) ? entry_slot(n).get() : nullptr; }

int32_t sound_entry_handle(const uint8_t* entry) {
  int32_t handle = 0;
  if (entry) std::memcpy(&handle, entry + SOUND_ENTRY_HANDLE, 4);
  return handle;
}

uint32_t sound_entry_sample_rate(const uint8_t* entry) {
  uint32_t rate = 0;
  if (entry) std::memcpy(&rate, entry + SOUND_ENTRY_SAMPLE_RATE, 4);
  return rate;
}

const char* sound_entry_name(const uint8_t* entry) {
  return entry ? reinterpret_cast<const char*>(entry + SOUND_ENTRY_NAME) : "";
}

void sound_load(int32_t n, const char* name) {
  if (!valid_number(n) || !name) return;
  // The old record goes before the new file is read, so a failed load leaves the number empty
  // instead of keeping the former sound.
  if (uint8_t* old = sound_entry(n)) {
    if (device_open() && sound_entry_handle(old) != 0) voice_release(sound_entry_handle(old) - 1);
    drop_entry(n, old);
  }
  auto* entry = static_cast<uint8_t*>(std::calloc(1, SOUND_ENTRY_SIZE));
  if (!entry) {
    std::fprintf(stderr, "Korvan: out of memory\n");
    std::exit(1);
  }
  entry_slot(n).set(entry);

  size_t size = 0;
  uint8_t* image = load_game_file(name, &size);
  if (!image) {
    drop_entry(n, entry);
    return;
  }
  uint32_t rate = 0, length = 0;
  if (wave_check(image, size, &rate, &length) != 0) {
    std::free(image);
    drop_entry(n, entry);
    return;
  }
  int32_t handle = 0;
  // With the device closed the file is only checked and the handle stays 0. The record still keeps
  // its name, and sound_open later reloads it to get a voice.
  if (device_open()) {
    const int32_t voice = wave_create(image, length);
    if (voice < 0) {
      std::free(image);
      drop_entry(n, entry);
      return;
    }
    // Voice 0 becomes handle 1, which keeps 0 free to mean none.
    handle = voice + 1;
    std::memcpy(entry + SOUND_ENTRY_SAMPLE_RATE, &rate, 4);
    std::memset(entry + SOUND_ENTRY_ZERO, 0, 8);
  }
  set_handle(entry, handle);
  std::free(image);
  // Copied last, as the game does; a name too long for the record is cut at its end.
  // (No padding: the bytes after the terminator keep the sample rate.)
  const size_t name_length = strnlen(name, NAME_CAPACITY - 1);
  std::memcpy(entry + SOUND_ENTRY_NAME, name, name_length);
  entry[SOUND_ENTRY_NAME + name_length] = '\0';
}

void sound_play(int32_t n, int32_t frequency, int32_t pan, int32_t volume) {
  play(n, frequency, pan, volume, 0);
}

void sound_play_looped(int32_t n, int32_t frequency, int32_t pan, int32_t volume) {
  play(n, frequency, pan, volume, 1);
}

void sound_stop(int32_t n) {
  if (!device_open() || !sound_entry(n)) return;
  stop_and_rewind(n);
}

void sound_restore_lost() {
  for (int32_t n = 0; n < SOUND_COUNT; ++n) {
    const uint8_t* entry = sound_entry(n);
    // The record is looked up afresh for each number, since reload replaces it and leaves the old
    // pointer dangling.
    if (entry && (static_cast<uint32_t>(voice_status(sound_entry_handle(entry) - 1)) & VOICE_STATUS_LOST))
      reload(n);
  }
}

void sound_open() {
  // An open device is left as it is, so a second call reloads nothing.
  if (device_open()) return;
  if (audio_open() != 0) {
    sound_device_slot.clear();
    if (!display_object_slot.get())
      std::fprintf(stderr, "%s: %s\n", mem_string(GAME_TITLE_TEXT), mem_string(NO_SOUND_TEXT));
    return;
  }
  // Set before the reloads below, because sound_load creates a voice only when device_open finds
  // this slot filled. The token's address only has to be non-null.
  sound_device_slot.set(&device_token);
  sound_primary_buffer_slot.set(&primary_buffer_token);
  for (int32_t n = 0; n < SOUND_COUNT; ++n)
    if (sound_entry(n)) reload(n);
}

void sound_release() {
  if (device_open()) {
    // This pass may reload lost sounds and so hand out new voices, which is why releasing waits
    // for a second pass that reads the handles again.
    for (int32_t n = 0; n < SOUND_COUNT; ++n)
      if (sound_entry(n)) stop_and_rewind(n);
  }
  for (int32_t n = 0; n < SOUND_COUNT; ++n) {
    uint8_t* entry = sound_entry(n);
    if (entry && sound_entry_handle(entry) != 0) {
      voice_release(sound_entry_handle(entry) - 1);
      // The record outlives its voice here. Clearing the handle keeps the reload in sound_open
      // from releasing the same voice a second time.
      set_handle(entry, 0);
    }
  }
  sound_primary_buffer_slot.clear();
  if (device_open()) {
    // Closed only after the voices have been released.
    audio_close();
    sound_device_slot.clear();
  }
}

void sound_free_all() {
  for (int32_t n = 0; n < SOUND_COUNT; ++n) {
    uint8_t* entry = sound_entry(n);
    if (!entry) continue;
    if (device_open() && sound_entry_handle(entry) != 0) {
      voice_release(sound_entry_handle(entry) - 1);
      set_handle(entry, 0);
    }
    drop_entry(n, entry);
  }
}

void sound_shutdown() {
  // With the records gone first, the loops in sound_release find nothing to stop, and it just
  // closes the device and clears its slots.
  sound_free_all();
  sound_release();
}

void sound_reset() {
  // sound_free_all leaves the device open, so this opens it only if it was closed, for example
  // after an earlier failure. No effects are loaded afterwards, as no records remain to supply
  // names.
  sound_free_all();
  sound_open();
}
