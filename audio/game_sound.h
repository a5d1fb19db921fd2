// The game's sound-effect routines: 50 numbered sounds loaded from WAV files and
// played as voices of the mixer. The table lives in game memory's pointer slots:
// one SoundEntry per sound, the device token and the primary-buffer token.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

inline constexpr int32_t SOUND_COUNT = 50;
// Slots 24146 ... 24195: the words at offsets 96,584 ... 96,780, one per sound.
inline constexpr uint32_t SOUND_FIRST_SLOT = 24146;
inline constexpr SlotField<void> sound_device_slot{24196};          // offset 96,784
inline constexpr SlotField<void> sound_primary_buffer_slot{24197};  // offset 96,788

// The game's 37-byte sound record, read and written through memcpy.
inline constexpr uint32_t SOUND_ENTRY_SIZE = 37;
inline constexpr uint32_t SOUND_ENTRY_HANDLE = 0;        // i32: voice + 1; 0 = none
inline constexpr uint32_t SOUND_ENTRY_NAME = 4;          // NUL-terminated file name
inline constexpr uint32_t SOUND_ENTRY_SAMPLE_RATE = 24;  // u32 from the fmt chunk
inline constexpr uint32_t SOUND_ENTRY_ZERO = 28;         // 8 bytes, zero

// Sound n's entry (null when the number holds no sound or is outside 0 ... 49).
uint8_t* sound_entry(int32_t n);
int32_t sound_entry_handle(const uint8_t* entry);
uint32_t sound_entry_sample_rate(const uint8_t* entry);
const char* sound_entry_name(const uint8_t* entry);

// Releases the sound records, then opens the device for the game (main-loop start).
void sound_reset();
// Opens the device for the game and reloads every sound by name (focus gained).
void sound_open();
// Stops and releases all voices and closes the device, keeping the table (focus lost).
void sound_release();
// Releases everything and closes the device (window destroyed).
void sound_shutdown();
// Releases every voice and frees every entry.
void sound_free_all();
// Reloads the sounds whose buffer was lost (the mixer never loses one).
void sound_restore_lost();
// Loads WAV file `name` into sound n (0 ... 49).
void sound_load(int32_t n, const char* name);
// Apply the non-zero settings, then play once / looped.
void sound_play(int32_t n, int32_t frequency, int32_t pan, int32_t volume);
void sound_play_looped(int32_t n, int32_t frequency, int32_t pan, int32_t volume);
// Stops sound n and rewinds it.
void sound_stop(int32_t n);
