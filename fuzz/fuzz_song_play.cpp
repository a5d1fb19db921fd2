// MDS songs played, not only parsed: what song_events_build accepts plays through the
// caller-driven sequencer (the virtual-time mode) for a bounded simulated time. The song
// must move on: at one instant the sequencer may send what is due and finish the pass,
// but a looping pass of no time that starts over at the same instant is a hang.
#include <cstdlib>

#include "audio/music.h"
#include "fuzz/support.h"
#include "platform/clock.h"

namespace {

constexpr uint64_t MS = 1000000ull;
constexpr uint64_t PLAY_NS = 2000 * MS;  // simulated time each song plays
// Far more steps than any song can need in PLAY_NS: one per event time, and a looping
// pass takes at least a frame (120 passes in 2 s).
constexpr int MAX_STEPS = 1 << 20;

bool init() {
  // Every message to a log that costs nothing: no system MIDI port is opened.
  setenv("KRV_MIDI_LOG", "/dev/null", 1);
  unsetenv("KRV_MUS_IZ");
  use_virtual_clock(0);
  music_drive_from_caller(1);
  music_set_volume(10);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = init();
  (void)ready;
  // The first byte chooses looping; the rest is the song.
  const int loop = fuzz::take_u8(data, size) & 1;
  if (music_play(data, size, loop) != 0) {
    FUZZ_CHECK(music_running() == 0);
    music_stop();
    return 0;
  }
  const uint64_t start = music_next_event_ns();
  uint64_t now = start;
  int same_instant = 0;
  for (int step = 0; step < MAX_STEPS; ++step) {
    const uint64_t next = music_next_event_ns();
    if (next == UINT64_MAX || next > start + PLAY_NS) break;
    FUZZ_CHECK(next >= now);
    same_instant = next == now ? same_instant + 1 : 0;
    // Due events and the end of a pass: at most two steps at one instant.
    FUZZ_CHECK(same_instant <= 2);
    now = next;
    music_advance_to(now);
    FUZZ_CHECK(step + 1 < MAX_STEPS);
  }
  music_stop();
  FUZZ_CHECK(music_running() == 0);
  return 0;
}
