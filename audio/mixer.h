// Sound-effects mixer on the audio device: one stereo float stream at 44,100 Hz, a
// table of 256 voices over decoded WAV buffers, the effects volume and the TV sound
// filter. The mixing callback runs on the audio thread with the stream's lock held;
// every voice operation takes that lock while the stream exists.
#pragma once

#include <cstdint>

inline constexpr int MIX_RATE = 44100;
inline constexpr int VOICE_COUNT = 256;
inline constexpr int TV_SECTION_COUNT = 5;

// One decoded WAV file, shared by the voices that reference it.
struct SampleBuffer {
  int32_t refcount = 0;
  float* samples = nullptr;  // channels x frame_count values plus one spare
  uint32_t frame_count = 0;
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t frame_bytes = 0;  // bytes per frame in the WAV data
};

// A voice is free while its buffer is null.
struct Voice {
  SampleBuffer* buffer = nullptr;
  double position = 0;     // frames into the buffer
  uint32_t frequency = 0;  // Hz; 0 plays at the buffer's own rate
  float gain_left = 0;
  float gain_right = 0;
  int32_t volume = 0;  // hundredths of a dB; -10,000 and below is silence
  int32_t pan = 0;     // -10,000 left only ... 10,000 right only
  int32_t playing = 0;
  int32_t looping = 0;
};

struct BiquadSection {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // already divided by a0
  float z1 = 0, z2 = 0;
};

enum BiquadType { BIQUAD_LOW_PASS, BIQUAD_HIGH_PASS, BIQUAD_PEAKING };

// Opens the output; a device output starts SDL's audio first when it has not been.
int audio_open();
void audio_close();
void set_effects_volume(int level);
void tv_filter_enable(int flag);

// Decodes a RIFF WAVE image into a new buffer bound to a new voice: the voice number,
// or -1 (bad file, or all 256 voices in use).
int32_t wave_create(const uint8_t* image, uint32_t length);

// Voice numbers above 255 (compared unsigned) and free voices are ignored.
void voice_play(int32_t voice, int32_t flags);  // bit 0: loop
void voice_stop(int32_t voice);
void voice_set_position(int32_t voice, uint32_t bytes);
void voice_set_frequency(int32_t voice, int32_t hz);
void voice_set_volume(int32_t voice, int32_t level);
void voice_set_pan(int32_t voice, int32_t pan);
// 0 stopped, 1 playing, 5 playing and looping.
int32_t voice_status(int32_t voice);
void voice_release(int32_t voice);

// Linear left / right gains for a volume and pan in hundredths of a dB.
void voice_gains(int32_t volume, int32_t pan, float* left, float* right);
BiquadSection biquad_design(BiquadType type, float frequency, float q, float gain_db);

// One block of the mix without the device: sums the voices, applies the effects
// volume, adds the music, runs the TV filter and clips, into the retained mix buffer
// (2 x frames interleaved floats). Null when frames < 1 or the buffer cannot grow.
// Only for use while no stream is open, or from the mixing callback.
const float* mix_frames(int frames);

// Read-only views for inspection (tests, traces).
const Voice* voice_at(int32_t voice);
float effects_gain();
int tv_filter_is_on();
const BiquadSection* tv_filter_sections();
int audio_is_open();
// 1 while the output follows the virtual clock (no device).
int audio_follows_virtual_clock();

// Virtual time (flag != 0): no audio device is opened; the mix, the recording and the
// music follow the simulated clock, exactly the frames its time covers. Off again
// restores the device and the music thread. Call before audio_open.
void audio_follow_virtual_clock(int flag);
// Produces the mix (and sends the music) up to simulated time now_ns.
void audio_advance_to(uint64_t now_ns);
