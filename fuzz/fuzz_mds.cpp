// MDS songs: the stream layer's checks and the event list the sequencer plays.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/mds.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SongInstance instance{};
  const int parsed = song_parse(&instance, data, size);
  FUZZ_CHECK(parsed == 0 || parsed == 1 || parsed == 3);
  if (parsed != 3) {
    FUZZ_CHECK(size >= 28 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "MIDS", 4) == 0);
  }

  uint32_t division = 0;
  std::vector<SongEvent> events{{1, 2}};
  const int built = song_events_build(data, size, &division, &events);
  FUZZ_CHECK(built == 0 || built == -1);
  if (built == 0) {
    FUZZ_CHECK(!events.empty());
    FUZZ_CHECK(division != 0);
    // Each event takes at least 8 bytes of the data chunk.
    FUZZ_CHECK(events.size() <= size / 8);
  }
  return 0;
}
