// The clocks and delays of the whole program. Everything reads time through the one
// clock source here, so game logic and tests can run on a virtual clock.
#pragma once

#include <cstdint>

#include "app/game_memory.h"

// Game memory owned here: 0 selects the millisecond tick count as the game clock.
inline constexpr I32Field clock_source_word{134392};

// Where time comes from. Every function must be set.
struct ClockSource {
  uint64_t (*now_ns)();             // nanoseconds since the platform layer started
  void (*wait_ns)(uint64_t ns);     // precise wait
  uint64_t (*counter)();            // high-resolution counter
  uint64_t (*counter_frequency)();  // its ticks per second (0 = none)
};

// The platform's own clock (the default).
const ClockSource* platform_clock();
// Replaces the clock source; null restores the platform clock.
void set_clock_source(const ClockSource* source);

// A deterministic clock: time only moves through waits and advance_virtual_clock.
// The counter runs at 1 GHz, in nanoseconds.
void use_virtual_clock(uint64_t start_ns);
void advance_virtual_clock(uint64_t ns);
// 1 while the virtual clock is the clock source, or a source that stands for it.
int clock_is_virtual();
// The current source (the platform's, the virtual clock, or one set by set_clock_source).
const ClockSource* current_clock_source();
// flag != 0: the source set by set_clock_source stands for the virtual clock, as a
// recorder wrapped around it or the playback of a session made in virtual time do.
void set_clock_stands_for_virtual(int flag);
// A reading for what only watches the run (frame captures, traces) and so must not be
// one of the session's readings: `reader` (null: ticks_ns) gives it. A recorded
// session's recorder and playback both give their last reading.
void set_observer_clock(uint64_t (*reader)());
uint64_t observed_ticks_ns();
// Waits of some length asked for so far (for loops that must know whether a turn waited).
uint64_t clock_wait_count();
uint64_t observed_ticks_ms();
// Called with the new time after every move of the virtual clock (null: none), so that
// what runs on its own thread on the real clock (sound, music) can follow simulated time.
void set_virtual_clock_listener(void (*listener)(uint64_t now_ns));

uint64_t ticks_ns();
// Milliseconds since the platform layer started.
uint64_t ticks_ms();
void delay_ms(uint32_t ms);
// Waits precisely for ns nanoseconds.
void delay_ns(uint64_t ns);
uint64_t perf_counter();
uint64_t perf_frequency();
// The game logic's clock: ticks_ms() truncated to 32 bits.
uint32_t game_clock_ms();
// 1 when the game clock is before start or at or after start + length (wrapping), else 0.
int clock_outside(uint32_t start, uint32_t length);
