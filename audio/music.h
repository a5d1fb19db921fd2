// Music player: the sequencer thread and its outputs (a message log, the SoundFont
// synthesizer rendering into the mix, or the system MIDI output).
#pragma once

#include <cstddef>
#include <cstdint>

// Music setting 0 ... 10 (clamped); below 10 it scales velocities and channel volumes.
void music_set_volume(int level);
// 0 when the SoundFont synthesizer is ready, -1 on failure. enable = 0 switches it off
// again (the SoundFont stays loaded).
int synth_configure(int enable, const char* path);
// Stops the music and unloads the SoundFont synthesizer (the next synth_configure
// needs a path again).
void synth_shutdown();
// Stops the music thread and waits for it.
void music_stop();
// Adds `frames` stereo frames of synthesizer music to `buffer` when the SoundFont
// synthesizer is active. Called by the mixing callback on the audio thread.
void music_render_into(float* buffer, int frames);

// Stops any music, builds the event list of a song image and starts the music thread.
// The image must stay alive until the next music_stop. 0, or -1 on failure.
int music_play(const uint8_t* image, size_t size, int loop);
// For an output that joins a song under way (the SoundFont synthesizer enabled while
// it plays): the song's instrument, controller and pitch-bend messages sent so far are
// sent again, so that its notes from here on sound as from the start. Only where the
// caller drives the song (music_drive_from_caller); elsewhere nothing is sent.
void music_output_joined();
// Pauses (flag != 0) or resumes the music thread.
void music_pause(int flag);

// Where the music thread reads time and sleeps. The default is SDL's nanosecond clock;
// tests substitute their own. Change it only while no music thread exists.
struct MusicClock {
  uint64_t (*now_ns)();
  void (*sleep_ns)(uint64_t ns);
};
// null restores SDL's clock.
void music_set_clock(const MusicClock* clock);
// 1 while the music thread is meant to keep going (cleared when it ends by itself).
int music_running();

// Without a music thread: the song moves only when music_advance_to is called (the
// virtual-time mode, where one simulated clock drives everything). The song's times
// then come from the program's clock. Call it while no song plays.
void music_drive_from_caller(int flag);
// The clock time of the next event of the song the caller drives, or UINT64_MAX when
// there is none (no song, paused, or not driven by the caller).
uint64_t music_next_event_ns();
// Sends every event due by now_ns.
void music_advance_to(uint64_t now_ns);
