#include "platform/clock.h"

#include <SDL3/SDL.h>

namespace {

uint64_t sdl_now_ns() { return SDL_GetTicksNS(); }
// A plain sleep: a precise one spins through the system's usual lateness on every call,
// and the waits here (frame pacing, the game's millisecond loops) recheck the clock
// themselves, so a wake a little late costs nothing but that spinning would.
void sdl_wait_ns(uint64_t ns) { SDL_DelayNS(ns); }
uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_counter_frequency() { return SDL_GetPerformanceFrequency(); }

const ClockSource SDL_CLOCK{sdl_now_ns, sdl_wait_ns, sdl_counter, sdl_counter_frequency};

uint64_t virtual_now = 0;
void (*virtual_listener)(uint64_t now_ns) = nullptr;
uint64_t virtual_now_ns() { return virtual_now; }
void virtual_wait_ns(uint64_t ns) {
  virtual_now += ns;
  if (virtual_listener) virtual_listener(virtual_now);
}
uint64_t virtual_frequency() { return 1000000000ull; }

const ClockSource VIRTUAL_CLOCK{virtual_now_ns, virtual_wait_ns, virtual_now_ns, virtual_frequency};

const ClockSource* current = &SDL_CLOCK;
bool stands_for_virtual = false;
uint64_t (*observer_reader)() = nullptr;
uint64_t wait_count = 0;

}  // namespace

const ClockSource* platform_clock() { return &SDL_CLOCK; }
void set_clock_source(const ClockSource* source) { current = source ? source : &SDL_CLOCK; }

void use_virtual_clock(uint64_t start_ns) {
  virtual_now = start_ns;
  current = &VIRTUAL_CLOCK;
}
void advance_virtual_clock(uint64_t ns) { virtual_wait_ns(ns); }
int clock_is_virtual() {
  return current == &VIRTUAL_CLOCK || (stands_for_virtual && current != &SDL_CLOCK) ? 1 : 0;
}
const ClockSource* current_clock_source() { return current; }
void set_clock_stands_for_virtual(int flag) { stands_for_virtual = flag != 0; }
void set_observer_clock(uint64_t (*reader)()) { observer_reader = reader; }
uint64_t observed_ticks_ns() { return observer_reader ? observer_reader() : ticks_ns(); }
uint64_t observed_ticks_ms() { return observed_ticks_ns() / 1000000u; }
void set_virtual_clock_listener(void (*listener)(uint64_t now_ns)) { virtual_listener = listener; }

uint64_t ticks_ns() { return current->now_ns(); }
uint64_t ticks_ms() { return current->now_ns() / 1000000u; }
void delay_ms(uint32_t ms) {
  if (ms > 0) ++wait_count;
  current->wait_ns(static_cast<uint64_t>(ms) * 1000000u);
}
void delay_ns(uint64_t ns) {
  if (ns > 0) ++wait_count;
  current->wait_ns(ns);
}
uint64_t clock_wait_count() { return wait_count; }
uint64_t perf_counter() { return current->counter(); }
uint64_t perf_frequency() { return current->counter_frequency(); }
uint32_t game_clock_ms() { return static_cast<uint32_t>(ticks_ms()); }

int clock_outside(uint32_t start, uint32_t length) {
  // The game's own rule: the end wraps, and a window that wraps counts as outside.
  const uint32_t now = game_clock_ms();
  const uint32_t end = start + length;
  return (now < start || now >= end) ? 1 : 0;
}
