/*
 * Turns playing voices and music into stereo float frames, two 4-byte floats each. Frames are
 * produced in one of two ways: SDL's audio thread asks for them through mix_callback, or
 * audio_advance_to renders them along the simulated clock with no device. Both ways meet in
 * produce, which mixes a block and passes it to the recording and the stream. The voice functions
 * change the same voice table that the mix reads, so they hold the stream lock while they do. A
 * sound goes from wave_create, which hands out a voice number, through the setters and voice_play
 * to voice_release; audio_close releases every voice still held.
 */
#include "audio/mixer.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/music.h"
#include "audio/wav.h"
#include "platform/clock.h"

static_assert(std::endian::native == std::endian::little, "the recording is written as native floats");

namespace {

// The fallback block holds 2 * 256 = 512 floats inside the mixer itself, so using it needs no
// allocation.
constexpr int RESERVE_FRAMES = 256;

// One instance serves both the calling thread and the audio thread. The voices and the filter are
// changed under StreamLock.
struct MixerState {
  SDL_AudioStream* stream = nullptr;
  Voice voices[VOICE_COUNT];
  float* mix_buffer = nullptr;
  size_t mix_capacity = 0;  // floats
  // Stored and read without the stream lock; atomic so the audio thread sees whole values.
  std::atomic<float> effects_gain{1.0f};
  int tv_filter_on = 0;
  BiquadSection tv[TV_SECTION_COUNT];
  uint64_t trace_start_ns = 0;
  uint64_t trace_frames = 0;
  // Read from the environment once, on the main thread, before the first mix: the
  // mixing callback runs on the audio thread, where reading the environment would race
  // with a change to it.
  bool recording_examined = false;
  bool trace_mix = false;
  FILE* recording = nullptr;
  // Used when mix_buffer cannot grow: the request is mixed in pieces of this size.
  float reserve[2 * RESERVE_FRAMES];
  // Virtual time: no device; the mix follows the simulated clock, frame for frame.
  bool virtual_output = false;
  // Stands in for a non-null stream when there is no device, so audio_is_open checks both.
  bool virtual_open = false;
  uint64_t virtual_frames = 0;  // frames of simulated time covered so far
};

MixerState mixer;

// Holds the stream's lock while the stream exists, so the callback never sees a
// half-changed voice.
struct StreamLock {
  // Keeps its own copy of the pointer, so the destructor unlocks exactly the stream that the
  // constructor locked. It stays null without a device.
  SDL_AudioStream* stream;
  StreamLock() : stream(mixer.stream) {
    if (stream) SDL_LockAudioStream(stream);
  }
  ~StreamLock() {
    if (stream) SDL_UnlockAudioStream(stream);
  }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;
};

// The unsigned comparison rejects negative numbers too: -1 becomes 4294967295. The result is meant
// to be used while the caller still holds the lock.
Voice* used_voice(int32_t voice) {
  if (static_cast<uint32_t>(voice) >= static_cast<uint32_t>(VOICE_COUNT)) return nullptr;
  Voice* v = &mixer.voices[voice];
  return v->buffer ? v : nullptr;
}

// Detaches the buffer from the voice before dropping the reference. The last reference frees the
// samples with std::free and the record with delete, matching how each was allocated. Call it with
// the lock held or after the stream is gone.
void release_voice(Voice* v) {
  SampleBuffer* buffer = v->buffer;
  v->buffer = nullptr;
  v->playing = 0;
  if (buffer && --buffer->refcount <= 0) {
    std::free(buffer->samples);
    delete buffer;
  }
}

// Adds one voice to the mix, picking the source frame at or below the position without
// interpolation. A 22050 Hz sound has a step of 0.5, so each source frame is used twice.
void mix_voice(Voice& v, float* mix, int frames) {
  const SampleBuffer& b = *v.buffer;
  // A frequency of 0 means the sound plays at its own sample rate.
  const double step = static_cast<double>(v.frequency ? v.frequency : b.sample_rate) / 44100.0;
  const uint32_t count = b.frame_count;
  const float gl = v.gain_left;
  const float gr = v.gain_right;
  for (int j = 0; j < frames; ++j) {
    double index = std::trunc(v.position);
    if (index >= count) {
      if (!v.looping) {
        // A one-shot sound ends here and is rewound, so the next voice_play starts from its
        // beginning. The rest of the block keeps what other voices added.
        v.playing = 0;
        v.position = 0;
        return;
      }
      // Subtracting the length keeps the fraction: with 100 frames, position 100.5 becomes 0.5, so
      // the loop does not drift in pitch.
      v.position -= count;
      index = std::trunc(v.position);
      // A step longer than the whole sound leaves the position past the end even
      // after one wrap; fold it back so the read stays inside the buffer.
      if (index >= count) {
        // An empty looping sound adds nothing and stays marked as playing; fmod by zero would turn
        // the position into NaN.
        if (count == 0) return;
        v.position = std::fmod(v.position, static_cast<double>(count));
        index = std::trunc(v.position);
        if (index >= count) index = count - 1;
      }
    }
    // A negative position (never produced here) would read before the buffer.
    const size_t frame = index > 0 ? static_cast<size_t>(index) : 0;
    // Samples are interleaved by channel. A mono sound feeds both sides, and channels beyond the
    // second are ignored.
    const float left = b.samples[frame * b.channels];
    const float right = b.channels >= 2 ? b.samples[frame * b.channels + 1] : left;
    mix[2 * j] += left * gl;
    mix[2 * j + 1] += right * gr;
    v.position += step;
  }
}

// The order decides what each control reaches: the effects gain is applied before the music is
// added, so it leaves music alone, while the filter and the clipping work on the sum.
void mix_into(float* mix, int frames) {
  const size_t values = 2 * static_cast<size_t>(frames);
  // Voices are added with +=, so the block has to start at zero.
  std::memset(mix, 0, values * sizeof(float));
  for (Voice& v : mixer.voices)
    if (v.buffer && v.playing) mix_voice(v, mix, frames);

  // Read once per block, so one level holds for the whole block.
  const float gain = mixer.effects_gain.load(std::memory_order_relaxed);
  size_t i = 0;
  for (; i + 4 <= values; i += 4) {
    mix[i] *= gain;
    mix[i + 1] *= gain;
    mix[i + 2] *= gain;
    mix[i + 3] *= gain;
  }
  // The value count is even, so either nothing or one last frame remains.
  for (; i < values; ++i) mix[i] *= gain;

  music_render_into(mix, frames);

  if (mixer.tv_filter_on) {
    for (int j = 0; j < frames; ++j) {
      float x = (mix[2 * j] + mix[2 * j + 1]) * 0.5f;
      for (BiquadSection& s : mixer.tv) {
        // z1 and z2 carry the filter's history into the next block, which keeps the sound
        // continuous however a request is split.
        const float y = s.b0 * x + s.z1;
        s.z1 = s.b1 * x - s.a1 * y + s.z2;
        s.z2 = s.b2 * x - s.a2 * y;
        x = y;
      }
      const float shaped = 1.6f * x;
      // Soft saturation: x = 1 gives 1.6 / 1.96, about 0.82. The curve passes 1 at x = 1.5625 and
      // approaches 1.67, so the clipping below is still needed.
      const float out = shaped / (0.6f * std::fabs(shaped) + 1.0f);
      mix[2 * j] = out;
      mix[2 * j + 1] = out;
    }
  }

  auto clip = [](float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
  i = 0;
  for (; i + 4 <= values; i += 4) {
    mix[i] = clip(mix[i]);
    mix[i + 1] = clip(mix[i + 1]);
    mix[i + 2] = clip(mix[i + 2]);
    mix[i + 3] = clip(mix[i + 3]);
  }
  for (; i < values; ++i) mix[i] = clip(mix[i]);
}

// The buffer only grows. When realloc fails the old block stays valid with its old capacity, which
// lets produce go on in pieces.
bool grow_mix_buffer(int frames) {
  const size_t needed = 2 * static_cast<size_t>(frames);
  if (mixer.mix_capacity >= needed) return true;
  auto* grown = static_cast<float*>(std::realloc(mixer.mix_buffer, needed * sizeof(float)));
  if (!grown) return false;
  mixer.mix_buffer = grown;
  mixer.mix_capacity = needed;
  return true;
}

void record_and_put(SDL_AudioStream* stream, const float* mix, int frames) {
  if (mixer.recording) {
    std::fwrite(mix, sizeof(float), 2 * static_cast<size_t>(frames), mixer.recording);
    std::fflush(mixer.recording);
  }
  // SDL copies the data into its queue, so the same buffer can be reused for the next piece. A
  // frame is 8 bytes.
  if (stream) SDL_PutAudioStreamData(stream, mix, frames * 8);
}

// Mixes `frames` for the stream (null: for the recording alone), in full even when the
// buffer cannot grow.
void produce(SDL_AudioStream* stream, int frames, int total_bytes) {
  if (mixer.trace_mix) {
    const uint64_t now = observed_ticks_ns();
    if (mixer.trace_start_ns == 0) mixer.trace_start_ns = now;
    mixer.trace_frames += static_cast<uint64_t>(frames);
    std::fprintf(stderr, "[ses] %.3f sn duvar, %.3f sn uretilen, istek %d, toplam %d, kuyruk %d akis %p\n",
                 static_cast<double>(now - mixer.trace_start_ns) / 1e9,
                 static_cast<double>(mixer.trace_frames) / 44100.0, frames, total_bytes,
                 stream ? SDL_GetAudioStreamQueued(stream) : 0, static_cast<void*>(stream));
  }
  if (grow_mix_buffer(frames)) {
    mix_into(mixer.mix_buffer, frames);
    record_and_put(stream, mixer.mix_buffer, frames);
    return;
  }
  // The buffer could not grow: the request is still answered in full, piece by piece.
  float* piece = mixer.mix_capacity >= 2 * RESERVE_FRAMES ? mixer.mix_buffer : mixer.reserve;
  const int piece_frames =
      piece == mixer.mix_buffer ? static_cast<int>(mixer.mix_capacity / 2) : RESERVE_FRAMES;
  for (int done = 0; done < frames; done += piece_frames) {
    // The last piece may be shorter: 600 frames in pieces of 256 become 256, 256 and 88.
    const int n = frames - done < piece_frames ? frames - done : piece_frames;
    mix_into(piece, n);
    record_and_put(stream, piece, n);
  }
}

void SDLCALL mix_callback(void*, SDL_AudioStream* stream, int additional_bytes, int total_bytes) {
  const int frames = additional_bytes / 8;
  if (frames >= 1) produce(stream, frames, total_bytes);
}

// Whole frames in `ns` nanoseconds of simulated time (no drift: always from time 0).
uint64_t frames_at(uint64_t ns) {
  // Whole seconds and the remainder are scaled separately, because ns * MIX_RATE would overflow 64
  // bits after some days. For 1.5 s this gives MIX_RATE plus half of MIX_RATE.
  return ns / 1000000000u * MIX_RATE + ns % 1000000000u * MIX_RATE / 1000000000u;
}

// Mixes up to the frame that simulated time `ns` reaches.
void produce_until(uint64_t ns) {
  const uint64_t target = frames_at(ns);
  while (mixer.virtual_frames < target) {
    const uint64_t left = target - mixer.virtual_frames;
    // The cap keeps a long jump of the clock from demanding one huge buffer.
    const int n = left > 4096u ? 4096 : static_cast<int>(left);
    if (mixer.virtual_open) produce(nullptr, n, n * 8);
    // Counted even while closed, so time that passed without output is not rendered later.
    mixer.virtual_frames += static_cast<uint64_t>(n);
  }
}

// Leaves mostly the middle band. Each edge uses two equal sections in series, which doubles the
// slope and puts the corner about 6 dB down.
void design_tv_filter() {
  mixer.tv[0] = biquad_design(BIQUAD_HIGH_PASS, 160.0f, 0.707f, 0.0f);
  mixer.tv[1] = biquad_design(BIQUAD_HIGH_PASS, 160.0f, 0.707f, 0.0f);
  mixer.tv[2] = biquad_design(BIQUAD_PEAKING, 1100.0f, 1.2f, 5.0f);
  mixer.tv[3] = biquad_design(BIQUAD_LOW_PASS, 5000.0f, 0.707f, 0.0f);
  mixer.tv[4] = biquad_design(BIQUAD_LOW_PASS, 5000.0f, 0.707f, 0.0f);
}

}  // namespace

int audio_open() {
  if (!mixer.recording_examined) {
    mixer.recording_examined = true;
    mixer.trace_mix = std::getenv("KRV_SES_IZ") != nullptr;
    if (const char* path = std::getenv("KRV_SES_KAYIT")) mixer.recording = std::fopen(path, "wb");
  }
  if (mixer.virtual_output) {
    // Starts at the present simulated time, so nothing before the opening is rendered. A repeated
    // call leaves the count alone.
    if (!mixer.virtual_open) mixer.virtual_frames = frames_at(observed_ticks_ns());
    mixer.virtual_open = true;
    return 0;
  }
  if (mixer.stream) return 0;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    SDL_Log("ses: %s", SDL_GetError());
    return -1;
  }
  const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, MIX_RATE};
  SDL_AudioStream* stream =
      SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, mix_callback, nullptr);
  if (!stream) {
    SDL_Log("ses: %s", SDL_GetError());
    return -1;
  }
  // SDL opens the device paused; without this call the callback would not be asked for sound.
  if (!SDL_ResumeAudioStreamDevice(stream)) {
    SDL_Log("ses: %s", SDL_GetError());
    SDL_DestroyAudioStream(stream);
    return -1;
  }
  mixer.stream = stream;
  return 0;
}

void audio_close() {
  // No callback runs once the stream is gone, so the voices need no lock after this.
  if (mixer.stream) SDL_DestroyAudioStream(mixer.stream);
  mixer.stream = nullptr;
  mixer.virtual_open = false;
  for (Voice& v : mixer.voices)
    if (v.buffer) release_voice(&v);
  // Pointers returned earlier by mix_frames end here. Voice numbers are void as well, so sounds
  // must be created again after reopening.
  std::free(mixer.mix_buffer);
  mixer.mix_buffer = nullptr;
  mixer.mix_capacity = 0;
}

void set_effects_volume(int level) {
  const int v = level < 0 ? 0 : (level > 10 ? 10 : level);
  // Squaring makes the low steps finer: level 5 gives 0.5 * 0.5 = 0.25.
  const float g = static_cast<float>(v) / 10.0f;
  mixer.effects_gain.store(g * g, std::memory_order_relaxed);
}

void tv_filter_enable(int flag) {
  StreamLock lock;
  // Designed only on the change from off to on, so enabling it twice does not disturb a running
  // filter.
  if (flag != 0 && !mixer.tv_filter_on) design_tv_filter();
  mixer.tv_filter_on = flag != 0;
}

// Computes second-order coefficients for the 44100 Hz mix. q must not be zero, and gain_db matters
// only for the peaking type.
BiquadSection biquad_design(BiquadType type, float frequency, float q, float gain_db) {
  const float w = 6.2831855f * frequency / 44100.0f;
  const float c = std::cos(w);
  const float alpha = std::sin(w) / (2.0f * q);
  // Uses 40 rather than 20 because the peak's gain is a squared: 5 dB gives a = 1.33 and a peak of
  // about 1.78.
  const float a = std::pow(10.0f, gain_db / 40.0f);
  float b0, b1, b2, a0, a1, a2;
  if (type == BIQUAD_PEAKING) {
    b0 = 1.0f + alpha * a;
    b1 = -2.0f * c;
    b2 = 1.0f - alpha * a;
    a0 = 1.0f + alpha / a;
    a1 = -2.0f * c;
    a2 = 1.0f - alpha / a;
  } else {
    if (type == BIQUAD_LOW_PASS) {
      b0 = (1.0f - c) / 2.0f;
      b1 = 1.0f - c;
    } else {
      b0 = (1.0f + c) / 2.0f;
      b1 = -(1.0f + c);
    }
    b2 = b0;
    a0 = 1.0f + alpha;
    a1 = -2.0f * c;
    a2 = 1.0f - alpha;
  }
  BiquadSection s;
  // Dividing by a0 makes the leading feedback coefficient 1, so the mixing loop needs no division
  // for it.
  s.b0 = b0 / a0;
  s.b1 = b1 / a0;
  s.b2 = b2 / a0;
  s.a1 = a1 / a0;
  s.a2 = a2 / a0;
  return s;
}

// Volume and pan are in hundredths of a decibel: -2000 gives a factor of 0.1. Pan only weakens the
// opposite side, so pan 2000 leaves the right at full level and cuts the left to 0.1. Beyond the
// limits the factor is exactly zero.
void voice_gains(int32_t volume, int32_t pan, float* left, float* right) {
  const float a = volume < -9999 ? 0.0f : std::pow(10.0f, static_cast<float>(volume) / 2000.0f);
  float lf = 1.0f, rf = 1.0f;
  if (pan < 0) rf = pan < -9999 ? 0.0f : std::pow(10.0f, static_cast<float>(pan) / 2000.0f);
  if (pan > 0) lf = pan >= 10000 ? 0.0f : std::pow(10.0f, static_cast<float>(-pan) / 2000.0f);
  *left = lf * a;
  *right = rf * a;
}

// Returns the voice number, or -1 when decoding fails or every voice is taken. The decoded samples
// pass into the new buffer's ownership.
int32_t wave_create(const uint8_t* image, uint32_t length) {
  WaveData wave;
  if (wave_decode(image, length, &wave) != 0) return -1;
  auto* buffer = new (std::nothrow) SampleBuffer;
  if (!buffer) {
    std::fprintf(stderr, "Korvan: out of memory\n");
    std::exit(1);
  }
  buffer->samples = wave.samples;
  buffer->frame_count = wave.frame_count;
  buffer->channels = wave.channels;
  buffer->sample_rate = wave.sample_rate;
  buffer->frame_bytes = wave.frame_bytes;

  // Taken only after decoding, so the audio thread does not wait for that work.
  StreamLock lock;
  for (int32_t n = 0; n < VOICE_COUNT; ++n) {
    Voice& v = mixer.voices[n];
    if (v.buffer) continue;
    // Clears the settings left by the voice's previous sound.
    v = Voice{};
    v.buffer = buffer;
    ++buffer->refcount;
    voice_gains(0, 0, &v.gain_left, &v.gain_right);
    return n;
  }
  // No voice took the buffer, so it is freed here directly rather than through release_voice.
  std::free(buffer->samples);
  delete buffer;
  return -1;
}

// Leaves the position alone, so a stopped voice continues where it was. Bit 0 of flags selects
// looping.
void voice_play(int32_t voice, int32_t flags) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) {
    v->playing = 1;
    v->looping = flags & 1;
  }
}

// Does not rewind; that takes voice_set_position with 0.
void voice_stop(int32_t voice) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) v->playing = 0;
}

void voice_set_position(int32_t voice, uint32_t bytes) {
  StreamLock lock;
  // Integer division rounds down to a whole frame: byte 10 with 4-byte frames gives frame 2. A
  // position past the end is handled by the next mix.
  if (Voice* v = used_voice(voice)) v->position = v->buffer->frame_bytes ? bytes / v->buffer->frame_bytes : 0;
}

void voice_set_frequency(int32_t voice, int32_t hz) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) v->frequency = static_cast<uint32_t>(hz);
}

void voice_set_volume(int32_t voice, int32_t level) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) {
    v->volume = level;
    // Recomputed from both stored values, so volume and pan can be set in either order.
    voice_gains(v->volume, v->pan, &v->gain_left, &v->gain_right);
  }
}

void voice_set_pan(int32_t voice, int32_t pan) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) {
    v->pan = pan;
    voice_gains(v->volume, v->pan, &v->gain_left, &v->gain_right);
  }
}

// Returns 0 when stopped or unused, 1 when playing once and 5 when looping. A one-shot sound turns
// to 0 only when a mix runs past its end.
int32_t voice_status(int32_t voice) {
  StreamLock lock;
  const Voice* v = used_voice(voice);
  if (!v || !v->playing) return 0;
  return v->looping ? 5 : 1;
}

// The number can be handed out again by the next wave_create, so the caller must forget it.
void voice_release(int32_t voice) {
  StreamLock lock;
  if (Voice* v = used_voice(voice)) release_voice(v);
}

// Advances the voices just as real output does. It takes no lock and shares the callback's buffer,
// so it needs to run without a device stream; the result lasts until the next mix.
const float* mix_frames(int frames) {
  if (frames < 1 || !grow_mix_buffer(frames)) return nullptr;
  mix_into(mixer.mix_buffer, frames);
  return mixer.mix_buffer;
}

// Unlike used_voice, this also returns voices that hold no sound.
const Voice* voice_at(int32_t voice) {
  if (static_cast<uint32_t>(voice) >= static_cast<uint32_t>(VOICE_COUNT)) return nullptr;
  return &mixer.voices[voice];
}

float effects_gain() { return mixer.effects_gain.load(std::memory_order_relaxed); }
int tv_filter_is_on() { return mixer.tv_filter_on; }
const BiquadSection* tv_filter_sections() { return mixer.tv; }
int audio_is_open() { return mixer.stream != nullptr || mixer.virtual_open; }
int audio_follows_virtual_clock() { return mixer.virtual_output ? 1 : 0; }

// Closing comes first, so no callback can still be writing when the recording is closed. All
// voices are released by the switch.
void audio_follow_virtual_clock(int flag) {
  audio_close();
  // A new kind of output starts a new recording (KRV_SES_KAYIT is read again).
  if (mixer.recording) std::fclose(mixer.recording);
  mixer.recording = nullptr;
  mixer.recording_examined = false;
  mixer.trace_start_ns = 0;
  mixer.trace_frames = 0;
  mixer.virtual_output = flag != 0;
  music_drive_from_caller(flag);
  set_virtual_clock_listener(flag ? audio_advance_to : nullptr);
}

void audio_advance_to(uint64_t now_ns) {
  if (!mixer.virtual_output) return;
  // Music events fall on their own frame: the mix runs up to each event, then the
  // event is sent, so the synthesizer hears it exactly when it is due.
  for (;;) {
    // With now at 10 ms and an event due at 4 ms, the mix runs to 4 ms, the event is sent, and the
    // next pass continues to 10 ms. An event due exactly now is still sent.
    const uint64_t due = music_next_event_ns();
    produce_until(due < now_ns ? due : now_ns);
    if (due > now_ns) break;
    music_advance_to(due);
  }
  produce_until(now_ns);
}
