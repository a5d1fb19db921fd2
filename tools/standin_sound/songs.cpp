/*
 * Composes six tunes from fixed style settings and packs each as a RIFF MIDS file. compose fills a
 * Score with note, control and tempo events at absolute ticks, in whatever order the parts are
 * played; flatten sorts them by time, and mds_from_events turns the ticks into deltas and splits
 * the events into buffers. The melodies come from a random generator seeded per style, so each run
 * gives the same songs.
 */
#include "tools/standin_sound/songs.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t Q = SONG_TICKS_PER_QUARTER;
constexpr std::uint32_t BAR = 4 * Q;
constexpr int DRUM_CHANNEL = 9;  // MIDI channel 10
// The top byte of an event word is its kind and is zero for ordinary MIDI messages; the lower 24
// bits of a tempo event hold microseconds per quarter note.
constexpr std::uint32_t EVENT_TEMPO = 0x01000000u;
constexpr std::uint32_t EVENT_NOP = 0x02000000u;

// Sort key: at one tick, note-offs go before everything else so a repeated
// note is never cut by its own predecessor's release.
struct Pending {
  std::uint32_t tick;
  // The closing no-op in compose uses 3, to come after all else at its tick.
  int order;  // 0 off, 1 control/program/tempo, 2 on
  std::uint32_t seq;
  std::uint32_t event;
};

struct Score {
  std::vector<Pending> items;
  std::uint32_t seq = 0;
};

// Packs status in the low byte and the two data bytes above it: 0x90, key 62 and velocity 100 give
// 0x00643E90.
std::uint32_t short_message(int status, int d1, int d2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(d1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(d2 & 0x7F) << 16);
}

void add(Score& s, std::uint32_t tick, int order, std::uint32_t event) {
  s.items.push_back({tick, order, s.seq++, event});
}

// Adds the on and off events as a pair. Keys outside 0 to 127 are dropped, because short_message
// would mask them to a different key. A zero length is dropped because its off would sort before
// its on and leave the note sounding.
void note(Score& s, int channel, std::uint32_t tick, std::uint32_t length, int key, int velocity) {
  if (key < 0 || key > 127 || length == 0) return;
  add(s, tick, 2, short_message(0x90 | channel, key, velocity));
  add(s, tick + length, 0, short_message(0x80 | channel, key, 0));
}

void control(Score& s, int channel, std::uint32_t tick, int controller, int value) {
  add(s, tick, 1, short_message(0xB0 | channel, controller, value));
}

void program(Score& s, int channel, std::uint32_t tick, int gm_program) {
  add(s, tick, 1, short_message(0xC0 | channel, gm_program, 0));
}

// 128 beats per minute give 60000000 / 128 = 468750. The result must fit 24 bits, or it would
// spill into the event kind.
void tempo(Score& s, std::uint32_t tick, double bpm) {
  add(s, tick, 1, EVENT_TEMPO | static_cast<std::uint32_t>(60000000.0 / bpm + 0.5));
}

// Sorts the score in place and drops the sorting fields. mds_from_events relies on ascending ticks
// for its unsigned deltas.
std::vector<TimedEvent> flatten(Score& s) {
  std::stable_sort(s.items.begin(), s.items.end(), [](const Pending& a, const Pending& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
  std::vector<TimedEvent> out;
  out.reserve(s.items.size());
  for (const Pending& p : s.items) out.push_back({p.tick, p.event});
  return out;
}

// ---- composition ----

enum class Groove { ROCK, DISCO, HALF_TIME, SHUFFLE, MARCH, DRIVE };
enum class BassStyle { ROOT_EIGHTHS, OCTAVES, ROOT_FIFTH, WALKING, PEDAL };

struct Style {
  const char* name;
  double bpm;
  int key;  // tonic as MIDI note in octave 4
  bool minor;
  int lead_program;  // General MIDI numbers, 0-based
  int chord_program;
  int bass_program;
  int counter_program;
  Groove groove;
  BassStyle bass;
  bool arpeggio;             // chords as broken eighths instead of held
  std::array<int, 8> verse;  // scale degrees (0-6), one chord per bar
  std::array<int, 8> chorus;
  std::uint32_t seed;
};

constexpr int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};

// Turns a scale degree, also one below 0 or above 6, into a MIDI key, each 7 degrees being an
// octave. With key 62 in major, degree 9 is octave 1, step 2, so 62 + 12 + 4 = 78.
int scale_note(const Style& st, int degree) {
  const int* steps = st.minor ? MINOR : MAJOR;
  // Plain division would round -1 up to octave 0 and give index -1; this rounds down, so -1
  // becomes octave -1, step 6.
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int d = degree - octave * 7;
  return st.key + 12 * octave + steps[d];
}

// Triad on a scale degree as three scale degrees.
std::array<int, 3> triad(int degree) { return {degree, degree + 2, degree + 4}; }

// The two lists have equal length, and play_melody reads them with one index.
struct Motif {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rhythm;  // onset and length within two bars
  std::vector<int> contour;                                     // scale step offsets
};

Motif make_motif(Rng& rng, bool busy) {
  // One-bar rhythms in ticks; each sums to a bar.
  static const std::vector<std::uint32_t> calm[] = {{240, 120, 120}, {120, 120, 240}, {180, 60, 240}};
  // The lengths are written as plain ticks and fill a bar only with Q at 120. The bounds passed to
  // rng_below, 4 and 3, must match the number of rhythms in each table.
  static const std::vector<std::uint32_t> lively[] = {
      {180, 60, 120, 120}, {60, 60, 120, 60, 60, 120}, {120, 60, 180, 120}, {120, 120, 60, 60, 120}};
  Motif m;
  for (std::uint32_t bar = 0; bar < 2; ++bar) {
    const std::vector<std::uint32_t>& cell = busy ? lively[rng_below(rng, 4)] : calm[rng_below(rng, 3)];
    std::uint32_t pos = bar * BAR;
    for (std::uint32_t len : cell) {
      m.rhythm.push_back({pos, len});
      pos += len;
    }
  }
  int step = 0;
  for (std::size_t i = 0; i < m.rhythm.size(); ++i) {
    const int moves[] = {-2, -1, -1, 0, 1, 1, 2, 3, -3};
    step = std::clamp(step + moves[rng_below(rng, 9)], -3, 6);
    m.contour.push_back(step);
  }
  return m;
}

// Snaps a melody degree to the nearest chord tone on strong beats.
int fit_to_chord(int degree, int chord_degree) {
  // Tries the three chord tones in five octaves. On a tie the first, lower one wins: degree 8 over
  // chord 0 is one step from both 7 and 9, and becomes 7.
  const std::array<int, 3> t = triad(chord_degree);
  int best = degree;
  int best_dist = 99;
  for (int octave = -2; octave <= 2; ++octave)
    for (int c : t) {
      const int cand = c + 7 * octave;
      if (std::abs(cand - degree) < best_dist) {
        best_dist = std::abs(cand - degree);
        best = cand;
      }
    }
  return best;
}

void play_melody(Score& s, const Style& st, int channel, std::uint32_t start,
                 const std::array<int, 8>& chords, const Motif& motif, int transpose, int velocity,
                 bool final_cadence) {
  // The two-bar motif is played four times to fill eight bars, the third time two scale steps
  // higher.
  for (int half = 0; half < 4; ++half) {
    const std::uint32_t base = start + static_cast<std::uint32_t>(half) * 2 * BAR;
    const int lift = (half == 2 ? 2 : 0) + transpose;
    for (std::size_t i = 0; i < motif.rhythm.size(); ++i) {
      const auto [onset, len] = motif.rhythm[i];
      const int bar = half * 2 + static_cast<int>(onset / BAR);
      // The 7 sets the melody an octave above the tonic. Lift is in scale steps, so the line stays
      // in key.
      int degree = 7 + motif.contour[i] + lift;
      // Strong notes fall on beats 1 and 3; they are moved to a chord tone, and the others play 10
      // softer.
      const bool strong = (onset % (2 * Q)) == 0;
      if (strong) degree = fit_to_chord(degree, chords[bar]);
      // The very last note is fitted to the last bar's chord even off a strong beat, so the
      // section closes on a chord tone.
      if (final_cadence && half == 3 && i + 1 == motif.rhythm.size())
        degree = fit_to_chord(degree, chords[7]);
      // Releasing 12 ticks early separates the notes; lengths of 30 or less keep their full value.
      const std::uint32_t l = len > 30 ? len - 12 : len;
      note(s, channel, base + onset, l, scale_note(st, degree), velocity - (strong ? 0 : 10));
    }
  }
}

void play_chords(Score& s, const Style& st, int channel, std::uint32_t start,
                 const std::array<int, 8>& chords, int velocity) {
  for (int bar = 0; bar < 8; ++bar) {
    const std::uint32_t t0 = start + static_cast<std::uint32_t>(bar) * BAR;
    const std::array<int, 3> t = triad(chords[bar]);
    // An arpeggio plays eight eighths through the pattern, each off-beat one 8 softer; otherwise
    // the triad is held and released 10 ticks before the bar ends, ahead of the next chord.
    if (st.arpeggio) {
      const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
      for (int k = 0; k < 8; ++k)
        note(s, channel, t0 + k * (Q / 2), Q / 2 - 6, scale_note(st, t[pattern[k]]) - 12,
             velocity - (k % 2) * 8);
    } else {
      for (int c : t) note(s, channel, t0, BAR - 10, scale_note(st, c) - 12, velocity);
    }
  }
}

void play_bass(Score& s, const Style& st, int channel, std::uint32_t start, const std::array<int, 8>& chords,
               int velocity) {
  for (int bar = 0; bar < 8; ++bar) {
    const std::uint32_t t0 = start + static_cast<std::uint32_t>(bar) * BAR;
    const int root = scale_note(st, chords[bar]) - 24;
    const int fifth = scale_note(st, chords[bar] + 4) - 24;
    // The last bar looks ahead to the first chord of the same list, even when a different section
    // follows.
    const int next_root = scale_note(st, chords[(bar + 1) % 8]) - 24;
    switch (st.bass) {
      case BassStyle::ROOT_EIGHTHS:
        for (int k = 0; k < 8; ++k)
          note(s, channel, t0 + k * (Q / 2), Q / 2 - 10, root, velocity - (k % 2) * 10);
        break;
      case BassStyle::OCTAVES:
        for (int k = 0; k < 8; ++k)
          note(s, channel, t0 + k * (Q / 2), Q / 2 - 10, root + (k % 2) * 12, velocity);
        break;
      case BassStyle::ROOT_FIFTH:
        note(s, channel, t0, Q + Q / 2 - 10, root, velocity);
        note(s, channel, t0 + Q + Q / 2, Q / 2 - 10, root, velocity - 10);
        note(s, channel, t0 + 2 * Q, Q - 10, fifth, velocity);
        note(s, channel, t0 + 3 * Q, Q - 10, root + 12, velocity - 10);
        break;
      case BassStyle::WALKING: {
        const int third = scale_note(st, chords[bar] + 2) - 24;
        // Reaches the next root by a semitone from the side of the current one. In TUNE4's first
        // bar the root is 41 and the next 50, so the line is 41, 45, 48, 49. With equal roots it
        // steps down from above.
        const int approach = next_root + (next_root > root ? -1 : 1);
        const int line[4] = {root, third, fifth, approach};
        for (int k = 0; k < 4; ++k) note(s, channel, t0 + k * Q, Q - 12, line[k], velocity - (k % 2) * 8);
        break;
      }
      case BassStyle::PEDAL:
        note(s, channel, t0, 2 * Q - 10, root, velocity);
        note(s, channel, t0 + 2 * Q, 2 * Q - 10, root, velocity - 12);
        break;
    }
  }
}

constexpr int KICK = 36, SNARE = 38, CLAP = 39, CLOSED_HAT = 42, PEDAL_HAT = 44, OPEN_HAT = 46, LOW_TOM = 45,
              MID_TOM = 47, HIGH_TOM = 50, CRASH = 49, RIDE = 51, TAMBOURINE = 54;

void drum(Score& s, std::uint32_t tick, int key, int velocity) {
  note(s, DRUM_CHANNEL, tick, Q / 4, key, velocity);
}

// Sparse leaves out the accents of the groove: snare, clap or, in the march, tambourine. The
// steady hits and the kick remain.
void drum_bar(Score& s, const Style& st, std::uint32_t t0, bool fill, bool sparse) {
  const std::uint32_t e = Q / 2;
  switch (st.groove) {
    case Groove::ROCK:
      for (int k = 0; k < 8; ++k) drum(s, t0 + k * e, CLOSED_HAT, k % 2 ? 60 : 80);
      drum(s, t0, KICK, 100);
      drum(s, t0 + 5 * e, KICK, 85);
      drum(s, t0 + 4 * e, KICK, 95);
      if (!sparse) drum(s, t0 + 2 * e, SNARE, 95), drum(s, t0 + 6 * e, SNARE, 100);
      break;
    case Groove::DISCO:
      for (int k = 0; k < 4; ++k) drum(s, t0 + k * Q, KICK, 100);
      for (int k = 0; k < 4; ++k) drum(s, t0 + k * Q + e, OPEN_HAT, 70);
      if (!sparse) drum(s, t0 + Q, CLAP, 90), drum(s, t0 + 3 * Q, CLAP, 90);
      break;
    case Groove::HALF_TIME:
      for (int k = 0; k < 4; ++k) drum(s, t0 + k * Q, RIDE, 65);
      drum(s, t0, KICK, 95);
      drum(s, t0 + 3 * e, KICK, 70);
      if (!sparse) drum(s, t0 + 2 * Q, SNARE, 95);
      break;
    case Groove::SHUFFLE: {
      // With Q at 120 the off-beat falls at tick 80 instead of 60, giving the triplet feel.
      const std::uint32_t swing = Q * 2 / 3;
      for (int k = 0; k < 4; ++k) {
        drum(s, t0 + k * Q, CLOSED_HAT, 75);
        drum(s, t0 + k * Q + swing, CLOSED_HAT, 55);
      }
      drum(s, t0, KICK, 95);
      drum(s, t0 + 2 * Q + swing, KICK, 75);
      if (!sparse) drum(s, t0 + Q, SNARE, 90), drum(s, t0 + 3 * Q, SNARE, 95);
      break;
    }
    case Groove::MARCH:
      for (int k = 0; k < 8; ++k) drum(s, t0 + k * e, SNARE, k % 2 ? 45 : 70);
      drum(s, t0, KICK, 100);
      drum(s, t0 + 2 * Q, KICK, 90);
      if (!sparse) drum(s, t0 + Q, TAMBOURINE, 70), drum(s, t0 + 3 * Q, TAMBOURINE, 70);
      break;
    case Groove::DRIVE:
      for (int k = 0; k < 16; ++k) drum(s, t0 + k * (Q / 4), CLOSED_HAT, k % 4 == 0 ? 80 : 50);
      for (int k = 0; k < 4; ++k) drum(s, t0 + k * Q, KICK, 100);
      if (!sparse) drum(s, t0 + Q, SNARE, 100), drum(s, t0 + 3 * Q, SNARE, 100);
      drum(s, t0 + 3 * Q + e, PEDAL_HAT, 60);
      break;
  }
  // Four sixteenths on the last beat, rising in velocity from 90 to 105, on top of the groove's
  // own hits.
  if (fill) {
    const int toms[4] = {HIGH_TOM, HIGH_TOM, MID_TOM, LOW_TOM};
    for (int k = 0; k < 4; ++k) drum(s, t0 + 3 * Q + k * (Q / 4), toms[k], 90 + k * 5);
  }
}

void play_drums(Score& s, const Style& st, std::uint32_t start, int bars, bool sparse, bool crash_first) {
  for (int bar = 0; bar < bars; ++bar) {
    const std::uint32_t t0 = start + static_cast<std::uint32_t>(bar) * BAR;
    drum_bar(s, st, t0, bar == bars - 1, sparse);
    if (bar == 0 && crash_first) drum(s, t0, CRASH, 95);
  }
}

// Channels: 0 lead, 1 chords, 2 bass, 3 counter-melody, 9 drums.
std::vector<TimedEvent> compose(const Style& st) {
  Score s;
  Rng rng{st.seed};
  tempo(s, 0, st.bpm);
  const int programs[4] = {st.lead_program, st.chord_program, st.bass_program, st.counter_program};
  const int volumes[4] = {100, 72, 100, 70};
  const int pans[4] = {64, 40, 64, 88};
  for (int ch = 0; ch < 4; ++ch) {
    program(s, ch, 0, programs[ch]);
    // Controllers 7, 10 and 91 are volume, pan and reverb level.
    control(s, ch, 0, 7, volumes[ch]);
    control(s, ch, 0, 10, pans[ch]);
    control(s, ch, 0, 91, 40);
  }
  program(s, DRUM_CHANNEL, 0, 0);
  control(s, DRUM_CHANNEL, 0, 7, 95);

  // All three motifs are drawn from the one generator in this order; swapping them changes the
  // tunes.
  const Motif verse_motif = make_motif(rng, false);
  const Motif chorus_motif = make_motif(rng, true);
  const Motif counter_motif = make_motif(rng, false);

  // Form: intro (8), A, A', B, B', bridge (A on the counter voice), A: 56 bars,
  // the last bar turning back to the first chord so the loop closes.
  std::uint32_t t = 0;
  // Plays eight bars of accompaniment, adds the melody unless motif is null, and moves t on by
  // eight bars, so tempo changes written between two calls land exactly on the boundary.
  auto section = [&](const std::array<int, 8>& chords, int lead, const Motif* motif, int transpose,
                     bool sparse, bool cadence) {
    play_chords(s, st, 1, t, chords, sparse ? 60 : 70);
    play_bass(s, st, 2, t, chords, sparse ? 85 : 100);
    play_drums(s, st, t, 8, sparse, !sparse);
    if (motif != nullptr) play_melody(s, st, lead, t, chords, *motif, transpose, 100, cadence);
    t += 8 * BAR;
  };
  section(st.verse, 0, nullptr, 0, true, false);
  section(st.verse, 0, &verse_motif, 0, false, false);
  section(st.verse, 0, &verse_motif, 0, false, true);
  // A small tempo lift for the chorus, and back: the song's tempo events.
  tempo(s, t, st.bpm * 1.03);
  section(st.chorus, 0, &chorus_motif, 0, false, false);
  // The repeat is raised by two scale steps, and the bridge below drops the counter voice by
  // seven, a full octave.
  section(st.chorus, 0, &chorus_motif, 2, false, true);
  tempo(s, t, st.bpm);
  section(st.verse, 3, &counter_motif, -7, true, false);
  section(st.verse, 0, &verse_motif, 0, false, true);
  // A no-op at the very end holds the last bar's full length before the loop restarts.
  add(s, t, 3, EVENT_NOP);
  return flatten(s);
}

// Bars of about 1.7-2.4 s: 56 bars land between 90 and 120 seconds.
const Style STYLES[6] = {
    {"TUNE1",
     128,
     62,
     false,
     80,
     88,
     38,
     73,
     Groove::ROCK,
     BassStyle::ROOT_EIGHTHS,
     true,
     {0, 4, 5, 3, 0, 4, 3, 4},
     {3, 4, 0, 5, 3, 4, 1, 4},
     0x7E1u},
    {"TUNE2",
     118,
     57,
     true,
     11,
     89,
     33,
     71,
     Groove::HALF_TIME,
     BassStyle::ROOT_FIFTH,
     true,
     {0, 5, 2, 6, 0, 5, 3, 4},
     {5, 6, 0, 0, 5, 6, 4, 4},
     0x7E2u},
    {"TUNE3",
     124,
     60,
     false,
     81,
     4,
     36,
     22,
     Groove::DISCO,
     BassStyle::OCTAVES,
     false,
     {0, 5, 1, 4, 0, 5, 1, 4},
     {3, 2, 1, 0, 3, 4, 0, 4},
     0x7E3u},
    {"TUNE4",
     116,
     65,
     false,
     65,
     0,
     32,
     56,
     Groove::SHUFFLE,
     BassStyle::WALKING,
     false,
     {0, 5, 1, 4, 0, 3, 1, 4},
     {3, 3, 0, 5, 1, 1, 4, 4},
     0x7E4u},
    {"TUNE5",
     122,
     55,
     true,
     29,
     48,
     34,
     30,
     Groove::DRIVE,
     BassStyle::ROOT_EIGHTHS,
     false,
     {0, 0, 5, 6, 0, 0, 3, 4},
     {5, 3, 0, 6, 5, 3, 4, 4},
     0x7E5u},
    {"TUNE6",
     120,
     64,
     true,
     73,
     49,
     35,
     60,
     Groove::MARCH,
     BassStyle::PEDAL,
     true,
     {0, 3, 4, 0, 5, 3, 6, 4},
     {2, 5, 3, 6, 2, 5, 4, 4},
     0x7E6u},
};

}  // namespace

// Expects events sorted by tick. The data chunk is a buffer count followed by buffers, each headed
// by its first event's tick and its byte length; an empty list gives a count of 0.
Bytes mds_from_events(const std::vector<TimedEvent>& events) {
  // Each event: delta, stream id 0, event word (12 bytes; format flags 0).
  constexpr std::uint32_t EVENT_BYTES = 12;
  constexpr std::size_t PER_BUFFER = SONG_BUFFER_BYTES / EVENT_BYTES;
  Bytes data;
  const std::uint32_t buffers = static_cast<std::uint32_t>((events.size() + PER_BUFFER - 1) / PER_BUFFER);
  put_u32(data, buffers);
  // Kept across buffers: the first delta in a buffer counts from the last event of the buffer
  // before.
  std::uint32_t last = 0;
  for (std::size_t first = 0; first < events.size(); first += PER_BUFFER) {
    const std::size_t end = std::min(events.size(), first + PER_BUFFER);
    put_u32(data, events[first].tick);
    put_u32(data, static_cast<std::uint32_t>((end - first) * EVENT_BYTES));
    for (std::size_t i = first; i < end; ++i) {
      put_u32(data, events[i].tick - last);
      put_u32(data, 0);
      put_u32(data, events[i].event);
      last = events[i].tick;
    }
  }
  Bytes out;
  put_tag(out, "RIFF");
  // Counts what follows this field: form type 4, fmt header 8 and body 12, data header 8, the
  // data, and a pad byte if its size is odd.
  put_u32(out, static_cast<std::uint32_t>(4 + 8 + 12 + 8 + data.size() + (data.size() & 1)));
  put_tag(out, "MIDS");
  put_tag(out, "fmt ");
  put_u32(out, 12);
  put_u32(out, SONG_TICKS_PER_QUARTER);
  put_u32(out, SONG_BUFFER_BYTES);
  put_u32(out, 0);
  put_tag(out, "data");
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
  return out;
}

// Gives one file per style, in the order of STYLES, named TUNE1.MDS to TUNE6.MDS.
std::vector<SongFile> make_songs() {
  std::vector<SongFile> songs;
  for (const Style& st : STYLES)
    songs.push_back({std::string(st.name) + ".MDS", mds_from_events(compose(st))});
  return songs;
}
