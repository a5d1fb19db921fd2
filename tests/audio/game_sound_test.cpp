// The game's sound table over the mixer: loading by name, playing with the game's
// settings, focus loss and gain, and the silent game when no device opens.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/executable.h"
#include "app/folders.h"
#include "app/game_memory.h"
#include "audio/game_sound.h"
#include "audio/mixer.h"
#include "platform/surface.h"
#include "tests/app/test_support.h"
#include "tests/audio/wav_builder.h"

namespace {

// Only its address is used, as a non-null token that the tests can recognise in the device slot.
char fake_device;

class GameSound : public ::testing::Test {
 protected:
  TempDir dir{"audio-game"};

  void SetUp() override {
    clean();
    set_translation_folder(nullptr);
    set_game_folder(dir.path.c_str());
    write("TONE.WAV", wav8(1, 22050, {10, 20, 30, 40, 50, 60}));
    write("Stereo.wav", wav16(2, 11025, {1000, -1000, 2000, -2000}));
    write("LOOP.WAV", wav8(1, 44100, {100, 150, 200}));
  }
  void TearDown() override { clean(); }

  // Frees the sounds first, then clears the slots by hand, because freeing the table leaves the
  // device token in place and a test may have put a fake one there. SDL counts the starts of a
  // subsystem, so the quit at the end takes back one start.
  static void clean() {
    sound_free_all();
    sound_device_slot.clear();
    sound_primary_buffer_slot.clear();
    display_object_slot.clear();
    audio_close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  void write(const std::string& name, const Bytes& bytes) { write_file(dir.path / name, bytes); }
  // The game's device token without a real device: the mixer works without a stream.
  static void pretend_device_open() { sound_device_slot.set(&fake_device); }
  // A voice counts as used while it holds a buffer, whether it is playing or stopped.
  static int used_voices() {
    int n = 0;
    for (int32_t v = 0; v < VOICE_COUNT; ++v) n += voice_at(v)->buffer != nullptr;
    return n;
  }
  // A handle is the voice's index plus one, which leaves 0 to mean "no voice". Handle 1 is voice
  // 0; a sound without a voice gives -1 here, which must not be passed to voice_at.
  static int32_t voice_of(int32_t n) { return sound_entry_handle(sound_entry(n)) - 1; }
};

TEST_F(GameSound, LoadFillsTheEntryAndBindsAVoice) {
  pretend_device_open();
  sound_load(7, "tone.wav");  // names match without regard to case
  const uint8_t* entry = sound_entry(7);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(static_cast<void*>(slot_get(SOUND_FIRST_SLOT + 7)), entry);
  EXPECT_EQ(sound_entry_handle(entry), 1);
  EXPECT_STREQ(sound_entry_name(entry), "tone.wav");
  EXPECT_EQ(sound_entry_sample_rate(entry), 22050u);
  for (uint32_t i = SOUND_ENTRY_ZERO; i < SOUND_ENTRY_ZERO + 8; ++i) EXPECT_EQ(entry[i], 0) << i;
  const Voice* v = voice_at(0);
  ASSERT_NE(v->buffer, nullptr);
  EXPECT_EQ(v->buffer->frame_count, 6u);
  EXPECT_EQ(v->buffer->sample_rate, 22050u);
  EXPECT_EQ(used_voices(), 1);
}

// One file that sound_load must refuse; the name only labels the failure message.
struct BadFile {
  const char* name;
  Bytes bytes;  // empty: the file does not exist
};

TEST_F(GameSound, BadFilesDropTheEntry) {
  const Bytes data = chunk("data", {1, 2, 3, 4});
  // The three short fmt chunks stop just below the 16 bytes of a plain PCM format. In the last
  // case the data chunk is in the file, but the RIFF size of 28 ends before it.
  const BadFile cases[] = {
      {"missing", {}},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 8, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0}},
      {"13-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8, 13)), data})},
      {"14-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8, 14)), data})},
      {"15-byte fmt", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8, 15)), data})},
      {"3 channels", riff({chunk("fmt ", fmt_payload(1, 3, 11025, 8)), data})},
      {"24 bits", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 24)), data})},
      {"no data", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8))})},
      {"data past the RIFF size", riff({chunk("fmt ", fmt_payload(1, 1, 11025, 8)), data}, 28)},
  };
  pretend_device_open();
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from a good sound, so that the failing load has an old entry and voice to
    // give up.
    sound_load(4, "TONE.WAV");
    ASSERT_NE(sound_entry(4), nullptr);
    if (!c.bytes.empty()) write("BAD.WAV", c.bytes);
    sound_load(4, "BAD.WAV");
    EXPECT_EQ(sound_entry(4), nullptr);
    EXPECT_EQ(used_voices(), 0) << "the old voice and any new one are released";
    // Playing and stopping a dropped sound must do nothing; these calls have only to return.
    sound_play(4, 0, 0, 0);
    sound_stop(4);
    // Removed so that no round can load the file of the one before; removing a file that was never
    // written is no error.
    std::filesystem::remove(dir.path / "BAD.WAV");
  }
}

TEST_F(GameSound, WithTheDeviceClosedOnlyTheNameIsKept) {
  // With no device token the load stops at the name, which is what a later sound_open() needs to
  // load the sound properly.
  sound_load(2, "TONE.WAV");
  const uint8_t* entry = sound_entry(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(sound_entry_handle(entry), 0);
  EXPECT_STREQ(sound_entry_name(entry), "TONE.WAV");
  EXPECT_EQ(sound_entry_sample_rate(entry), 0u);
  EXPECT_EQ(used_voices(), 0);
  // Voice 0 does not belong to the sound: playing or stopping it must not reach it.
  pretend_device_open();
  // Sound 2 holds no voice, so this one gets voice 0, the voice a wrongly handled handle 0 might
  // reach.
  sound_load(3, "LOOP.WAV");
  sound_device_slot.clear();
  // Sound 3 does have a voice, yet with the device slot empty the play call must not start it.
  sound_play_looped(3, 0, 0, 0);
  EXPECT_EQ(voice_status(voice_of(3)), 0);
  sound_device_slot.set(&fake_device);
  sound_play(2, 0, 0, 0);  // handle 0 addresses no voice
  EXPECT_EQ(voice_status(0), 0);
}

// The settings after the sound number are frequency, pan and volume, and zero means "leave as it
// is". The status reads 0 when stopped, 1 when playing once and 5 when looping.
TEST_F(GameSound, PlayAppliesOnlyNonZeroSettingsAndDoesNotRestart) {
  pretend_device_open();
  sound_load(5, "LOOP.WAV");
  const int32_t v = voice_of(5);
  sound_play(5, 0, -2000, 0);
  EXPECT_EQ(voice_at(v)->pan, -2000);
  EXPECT_EQ(voice_status(v), 1);
  sound_play(5, 22050, 0, 0);
  EXPECT_EQ(voice_at(v)->pan, -2000) << "a zero pan keeps the earlier one";
  EXPECT_EQ(voice_at(v)->frequency, 22050u);
  // Turns the running voice into a looping one without a stop, keeping the 22050 set earlier.
  sound_play_looped(5, 0, 0, -500);
  EXPECT_EQ(voice_at(v)->volume, -500);
  EXPECT_EQ(voice_at(v)->frequency, 22050u);
  EXPECT_EQ(voice_status(v), 5);
  // Five frames at half a source frame each give 2.5, still short of the sound's three frames, so
  // the loop has not wrapped and the position can be compared directly.
  mix_frames(5);  // step 0.5: position 2.5
  EXPECT_EQ(voice_at(v)->position, 2.5);
  sound_play_looped(5, 0, 0, 0);
  EXPECT_EQ(voice_at(v)->position, 2.5) << "playing again goes on from where it is";
  // Stopping also rewinds, unlike playing again.
  sound_stop(5);
  EXPECT_EQ(voice_status(v), 0);
  EXPECT_EQ(voice_at(v)->position, 0.0);
}

TEST_F(GameSound, LoadingOverASoundReleasesItsVoiceFirst) {
  pretend_device_open();
  sound_load(0, "TONE.WAV");
  sound_load(1, "LOOP.WAV");
  EXPECT_EQ(voice_of(0), 0);
  EXPECT_EQ(voice_of(1), 1);
  // Voices 0 and 1 are both taken here. If the new voice were claimed before the old one was
  // released, the sound would land on voice 2.
  sound_load(0, "STEREO.WAV");
  EXPECT_EQ(voice_of(0), 0) << "the freed voice is the lowest free one";
  EXPECT_EQ(used_voices(), 2);
  EXPECT_EQ(voice_at(0)->buffer->channels, 2u);
  EXPECT_EQ(sound_entry_sample_rate(sound_entry(0)), 11025u);
}

TEST_F(GameSound, NumbersOutsideTheTableTouchNothing) {
  pretend_device_open();
  // The last valid number is 49, so 50 and 51 are the first ones past the end. The slot checks
  // below catch a load that writes beyond the table.
  for (int32_t n : {-1, 50, 51, 1000}) {
    SCOPED_TRACE(n);
    sound_load(n, "TONE.WAV");
    sound_play(n, 0, 0, 0);
    sound_stop(n);
    EXPECT_EQ(sound_entry(n), nullptr);
  }
  EXPECT_EQ(sound_device_slot.get(), &fake_device);
  EXPECT_EQ(sound_primary_buffer_slot.get(), nullptr);
  EXPECT_EQ(used_voices(), 0);
}

TEST_F(GameSound, LongNamesStayInsideTheRecord) {
  const std::string name = "A_VERY_LONG_SOUND_FILE_NAME_OF_FORTY.WAV";
  ASSERT_EQ(name.size(), 40u);
  // The file carries the full 40 characters. A missing file would drop the entry, so the entry's
  // survival shows that the lookup used the whole name and only the stored copy is cut.
  write(name, wav8(1, 8000, {1}));
  pretend_device_open();
  sound_load(9, name.c_str());
  ASSERT_NE(sound_entry(9), nullptr);
  // The name runs from SOUND_ENTRY_NAME to the end of the record, less one byte for the
  // terminating zero.
  EXPECT_EQ(std::string(sound_entry_name(sound_entry(9))),
            name.substr(0, SOUND_ENTRY_SIZE - SOUND_ENTRY_NAME - 1));
}

TEST_F(GameSound, FreeAllEmptiesTheTable) {
  pretend_device_open();
  sound_load(0, "TONE.WAV");
  // 49 is the table's last entry, and it is left looping so that freeing has to deal with a voice
  // in use.
  sound_load(49, "LOOP.WAV");
  sound_play_looped(49, 0, 0, 0);
  sound_free_all();
  EXPECT_EQ(sound_entry(0), nullptr);
  EXPECT_EQ(sound_entry(49), nullptr);
  EXPECT_EQ(used_voices(), 0);
  EXPECT_EQ(sound_device_slot.get(), &fake_device);
}

// The game may open its sound before the program has started SDL's audio (that waits for
// the first frame): the device is opened all the same.
TEST_F(GameSound, OpensBeforeTheProgramStartedSDLsAudio) {
  while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Loaded while the device is closed, so it has only a name until sound_open() gives it a voice.
  sound_load(0, "TONE.WAV");
  sound_open();
  EXPECT_NE(sound_device_slot.get(), nullptr);
  EXPECT_TRUE(audio_is_open());
  EXPECT_GT(sound_entry_handle(sound_entry(0)), 0);
}

// Walks through a whole life: names loaded while closed, open, release, open again, shutdown.
// Releasing gives up the device and voices but keeps the names, and opening loads each named sound
// from its file again. Shutdown drops the names too.
TEST_F(GameSound, FocusLossAndGainReloadEverySoundByName) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
  sound_load(0, "TONE.WAV");
  sound_load(12, "STEREO.WAV");
  sound_load(30, "LOOP.WAV");
  EXPECT_EQ(used_voices(), 0);

  sound_open();
  ASSERT_NE(sound_device_slot.get(), nullptr);
  EXPECT_NE(sound_primary_buffer_slot.get(), nullptr);
  EXPECT_TRUE(audio_is_open());
  // Checks only that each sound has some voice; which one it gets is not part of the rule.
  for (int32_t n : {0, 12, 30}) {
    SCOPED_TRACE(n);
    EXPECT_GT(sound_entry_handle(sound_entry(n)), 0);
  }
  EXPECT_EQ(used_voices(), 3);
  EXPECT_EQ(sound_entry_sample_rate(sound_entry(12)), 11025u);
  sound_play_looped(30, 0, 0, 0);
  EXPECT_EQ(voice_status(voice_of(30)), 5);
  SDL_Delay(30);  // the device's callback mixes meanwhile

  sound_release();
  EXPECT_EQ(sound_device_slot.get(), nullptr);
  EXPECT_EQ(sound_primary_buffer_slot.get(), nullptr);
  EXPECT_FALSE(audio_is_open());
  EXPECT_EQ(used_voices(), 0);
  for (int32_t n : {0, 12, 30}) {
    SCOPED_TRACE(n);
    ASSERT_NE(sound_entry(n), nullptr);
    EXPECT_EQ(sound_entry_handle(sound_entry(n)), 0);
  }
  EXPECT_STREQ(sound_entry_name(sound_entry(12)), "STEREO.WAV");

  sound_open();
  ASSERT_NE(sound_device_slot.get(), nullptr);
  EXPECT_EQ(used_voices(), 3);
  // The voice is looked up through the entry again, since a reload may hand out different numbers.
  EXPECT_EQ(voice_at(voice_of(12))->buffer->channels, 2u);
  EXPECT_EQ(voice_at(voice_of(30))->buffer->frame_count, 3u);
  EXPECT_EQ(voice_status(voice_of(30)), 0) << "a reloaded sound starts stopped";
  sound_open();  // already open: nothing changes
  EXPECT_EQ(used_voices(), 3);

  sound_shutdown();
  EXPECT_EQ(sound_entry(0), nullptr);
  EXPECT_EQ(sound_entry(30), nullptr);
  EXPECT_EQ(sound_device_slot.get(), nullptr);
  EXPECT_FALSE(audio_is_open());
}

// A reset always empties the table, but opens a device only when the device slot is empty. The
// fake token shows the first half alone; clearing it lets the second reset open a real stream.
TEST_F(GameSound, ResetFreesTheTableAndOpensTheDevice) {
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
  pretend_device_open();
  sound_load(3, "TONE.WAV");  // no stream yet: the voice is made without one
  sound_reset();
  EXPECT_EQ(sound_entry(3), nullptr);
  EXPECT_EQ(used_voices(), 0);
  // The fake token counted as open, so nothing was opened.
  EXPECT_EQ(sound_device_slot.get(), &fake_device);
  sound_device_slot.clear();
  sound_reset();
  EXPECT_NE(sound_device_slot.get(), nullptr);
  EXPECT_TRUE(audio_is_open());
}

TEST_F(GameSound, NoDeviceMeansASilentGameAndOneMessage) {
  // The expected message is put together from two strings in the executable's memory, so the
  // executable has to be loaded before they are read.
  const std::filesystem::path exe = std::filesystem::path(KRV_STANDIN_DIR) / "game" / "KORVAN.EXE";
  ASSERT_EQ(load_game_executable(exe.c_str()), 0);
  const std::string expected = std::string(mem_string(5020)) + ": " + mem_string(4816) + "\n";
  // The separator and line end are 3 characters by themselves, so this demands at least two
  // characters of real text; otherwise the search below could match almost anything.
  ASSERT_GT(expected.size(), 4u);
  set_game_folder(dir.path.c_str());

  // No audio driver SDL could start, so the stream cannot open.
  while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Puts the driver setting back when the test ends, so that later tests in the same process can
  // open a device. An empty earlier value is treated as unset.
  struct NoDriver {
    std::string was = std::getenv("SDL_AUDIO_DRIVER") ? std::getenv("SDL_AUDIO_DRIVER") : "";
    NoDriver() { setenv("SDL_AUDIO_DRIVER", "no-such-driver", 1); }
    ~NoDriver() { was.empty() ? unsetenv("SDL_AUDIO_DRIVER") : setenv("SDL_AUDIO_DRIVER", was.c_str(), 1); }
  } no_driver;
  testing::internal::CaptureStderr();
  sound_open();
  std::string err = testing::internal::GetCapturedStderr();
  // Searched for rather than compared whole, so other lines on stderr do no harm.
  EXPECT_NE(err.find(expected), std::string::npos) << err;
  EXPECT_EQ(sound_device_slot.get(), nullptr);
  EXPECT_EQ(sound_primary_buffer_slot.get(), nullptr);

  // With the display object present the game's message is not written.
  static char display;
  // Only the address matters. The variable is static because the slot keeps pointing at it until
  // TearDown clears it, after the test body has returned.
  display_object_slot.set(&display);
  testing::internal::CaptureStderr();
  sound_open();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find(expected), std::string::npos) << err;

  // After the failed open, loading still keeps the entry with handle 0, and playing it does
  // nothing.
  sound_load(1, "LOOP.WAV");
  EXPECT_EQ(sound_entry_handle(sound_entry(1)), 0);
  sound_play_looped(1, 0, 0, 0);
  EXPECT_EQ(used_voices(), 0);
}

}  // namespace
