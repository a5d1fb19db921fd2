// "ayarlar.ini": defaults, the line rules, the exact saved form, and change_setting's
// steps and their immediate effects.
#include <gtest/gtest.h>

#include "audio/mixer.h"
#include "frontend/settings.h"
#include "platform/crt.h"
#include "tests/frontend/frontend_fixture.h"

namespace {

using frontend_test::FrontendTest;

// Covers the way of a setting from file to effect. settings_load reads "ayarlar.ini" from the user
// folder over a default record, settings_format and settings_save turn a record into the fixed
// text, settings_to_save decides which of a run's values belong in it, and change_setting steps
// one menu row and applies it at once. load() writes a text into the test's user folder and reads
// it back through the real loader, so line tests need no more than a text and the expected field.
class SettingsTest : public FrontendTest {
 protected:
  Settings load(const std::string& text) {
    write_file(user_file("ayarlar.ini"), text);
    Settings s;
    s.tam_ekran = 7;  // loading must start from the defaults, not from what was there
    settings_load(s);
    return s;
  }
};

// Compares field by field, tv_sound and synth included although they are not saved. A field added
// to Settings has to be added here, or a difference in it goes unseen.
bool same(const Settings& a, const Settings& b) {
  return a.tam_ekran == b.tam_ekran && a.turkce == b.turkce && a.yan == b.yan && a.esc == b.esc &&
         a.crt == b.crt && a.ses == b.ses && a.muzik == b.muzik && a.oturum == b.oturum &&
         a.tv_sound == b.tv_sound && a.synth == b.synth;
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  Settings s;
  s.yan = 0;
  s.ses = 3;
  settings_load(s);
  EXPECT_TRUE(same(s, Settings{}));
  EXPECT_EQ(s.tam_ekran, 1);
  EXPECT_EQ(s.turkce, 1);
  EXPECT_EQ(s.yan, 1);
  EXPECT_EQ(s.esc, 1);
  EXPECT_EQ(s.crt, 0);
  EXPECT_EQ(s.ses, 10);
  EXPECT_EQ(s.muzik, 10);
  EXPECT_EQ(s.oturum, 1);
}

TEST(SettingsToSave, OnlyThePlayersChangesReplaceTheFilesValues) {
  // A field takes the menu's value when chosen differs from shown, and keeps the file's otherwise.
  // In the first case the file says tam_ekran=1 while shown and chosen are both 0, so 1 is saved.
  // In the third, muzik goes from 10 to 9 and 9 is saved.
  Settings file;  // the file: full screen, Turkish, copper bars, ESC menu, no CRT, 10, 10
  file.ses = 4;
  struct Case {
    const char* what;
    void (*shown)(Settings&);   // what this run started the menu with
    void (*chosen)(Settings&);  // and what the menu ended with, from the shown record
    const char* saved;          // the saved text's value lines
  } cases[] = {
      {"switches alone: windowed, English, game Escape, CRT",
       [](Settings& s) { s.tam_ekran = 0, s.turkce = 0, s.esc = 0, s.crt = 1; }, [](Settings&) {},
       "tam_ekran=1\nturkce=1\nyan=1\nesc=1\ncrt=0\nses=4\nmuzik=10\noturum=1\n"},
      {"each row changed in the menu",
       [](Settings& s) { s.tam_ekran = 0, s.turkce = 0, s.esc = 0, s.crt = 1; },
       [](Settings& s) {
         s.tam_ekran = 1, s.turkce = 1, s.yan = 2, s.esc = 1, s.crt = 0, s.ses = 5, s.muzik = 0, s.oturum = 0;
       },
       "tam_ekran=1\nturkce=1\nyan=2\nesc=1\ncrt=0\nses=5\nmuzik=0\noturum=0\n"},
      {"a change against the file's value", [](Settings& s) { s.crt = 1; },
       [](Settings& s) { s.crt = 0, s.tam_ekran = 0, s.muzik = 9; },
       "tam_ekran=0\nturkce=1\nyan=1\nesc=1\ncrt=0\nses=4\nmuzik=9\noturum=1\n"},
      {"changed and changed back", [](Settings&) {}, [](Settings&) {},
       "tam_ekran=1\nturkce=1\nyan=1\nesc=1\ncrt=0\nses=4\nmuzik=10\noturum=1\n"},
  };
  for (const Case& c : cases) {
    Settings shown = file;
    // The records build on each other: the run's switches alter a copy of the file's values, and
    // the menu's changes go on top of that.
    c.shown(shown);
    Settings chosen = shown;
    c.chosen(chosen);
    chosen.tv_sound = chosen.synth = 1;  // never saved either way
    char text[256];
    settings_format(settings_to_save(file, shown, chosen), text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("# Korvan recomp ayarlari\n") + c.saved) << c.what;
  }
}

TEST_F(SettingsTest, SavedFormIsExactAndLoadsBack) {
  Settings s;
  s.tam_ekran = 0;
  s.turkce = 0;
  s.yan = 2;
  s.esc = 0;
  s.crt = 1;
  s.ses = 0;
  s.muzik = 7;
  s.oturum = 0;
  s.tv_sound = 1;  // never saved
  s.synth = 1;
  settings_save(s);
  EXPECT_EQ(
      read_file(user_file("ayarlar.ini")),
      "# Korvan recomp ayarlari\ntam_ekran=0\nturkce=0\nyan=2\nesc=0\ncrt=1\nses=0\nmuzik=7\noturum=0\n");
  Settings back;
  settings_load(back);
  Settings expected = s;
  // Loading starts from the defaults and the file has no line for these two, so they come back as
  // 0.
  expected.tv_sound = 0;
  expected.synth = 0;
  EXPECT_TRUE(same(back, expected));
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(user->path)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, SavingReplacesALongerOldFileWhole) {
  // Overwriting only the start would leave the old tail, and its ses=3 would then be read as the
  // last valid value.
  write_file(user_file("ayarlar.ini"), std::string(4000, 'x') + "\nses=3\n");
  settings_save(Settings{});
  EXPECT_EQ(
      read_file(user_file("ayarlar.ini")),
      "# Korvan recomp ayarlari\ntam_ekran=1\nturkce=1\nyan=1\nesc=1\ncrt=0\nses=10\nmuzik=10\noturum=1\n");
}

struct LineCase {
  const char* text;
  int32_t Settings::*field;
  int32_t expected;
};

TEST_F(SettingsTest, LineRules) {
  // yan, ses and muzik refuse a number out of range and keep what they had, while crt turns any
  // non-zero number that fits into 1. 4294967296 is 2 to the 32nd, too large for int32_t, so crt
  // keeps its default 0 and is not switched on.
  const LineCase cases[] = {
      {"yan=3\n", &Settings::yan, 1},  // out of range: default stays
      {"yan=-1\n", &Settings::yan, 1},
      {"yan=0\n", &Settings::yan, 0},
      {"yan=2\nyan=9\n", &Settings::yan, 2},  // the last valid value
      {"ses=-1\n", &Settings::ses, 10},
      {"ses=11\n", &Settings::ses, 10},
      {"ses=4\nses=11\n", &Settings::ses, 4},
      {"ses=  +6\n", &Settings::ses, 6},  // spaces and a sign before the digits
      {"ses=0", &Settings::ses, 0},       // no line end
      {"muzik=0\n", &Settings::muzik, 0},
      {"muzik=10\nmuzik=3\n", &Settings::muzik, 3},
      {"crt=5\n", &Settings::crt, 1},  // any non-zero is on
      {"crt=-2\n", &Settings::crt, 1},
      {"tam_ekran=0\n", &Settings::tam_ekran, 0},
      {"turkce=0\r\n", &Settings::turkce, 0},  // a carriage return after the number
      {"esc=0\n", &Settings::esc, 0},
      {" ses=3\n", &Settings::ses, 10},  // the key must start the line
      {"ses =3\n", &Settings::ses, 10},
      {"SES=3\n", &Settings::ses, 10},
      {"ses=x3\n", &Settings::ses, 10},
      {"ses=\n3\n", &Settings::ses, 10},
      {"# ses=3\n", &Settings::ses, 10},
      {"ses=99999999999999999999\n", &Settings::ses, 10},  // does not fit: refused
      {"crt=99999999999999999999\n", &Settings::crt, 0},
      {"crt=4294967296\n", &Settings::crt, 0},
      {"sesx=3\n", &Settings::ses, 10},
      {"\n\n\nses=2\n", &Settings::ses, 2},
      // Recording: a file from before the row had no such line and keeps the default.
      {"oturum=0\n", &Settings::oturum, 0},
      {"oturum=1\n", &Settings::oturum, 1},
      {"oturum=3\n", &Settings::oturum, 1},
      {"oturum=kapali\n", &Settings::oturum, 1},
      {"oturum=\n", &Settings::oturum, 1},
      {"oturum=99999999999999999999\n", &Settings::oturum, 1},
      {"oturum=0\noturum=x\n", &Settings::oturum, 0},
      {"tam_ekran=1\nturkce=1\nyan=2\nesc=1\ncrt=1\nses=7\nmuzik=3\n", &Settings::oturum, 1},
  };
  for (const LineCase& c : cases) {
    const Settings s = load(c.text);
    EXPECT_EQ(s.*c.field, c.expected) << c.text;
  }
}

TEST_F(SettingsTest, ALongLineIsReadInPiecesOf127) {
  // The piece after the first 127 characters starts a line of its own.
  EXPECT_EQ(load(std::string(127, 'x') + "ses=2\n").ses, 2);
  // One x less and the first piece ends with the s of ses; the next starts with "es=2", which is
  // no key.
  EXPECT_EQ(load(std::string(126, 'x') + "ses=2\n").ses, 10);
}

TEST_F(SettingsTest, AMalformedLineDoesNotStopTheOthers) {
  // yan=7 and ses=abc leave the defaults of 1 and 10, and the control bytes before crt=1 do not
  // end the reading.
  const Settings s = load("# Korvan recomp ayarlari\ngarbage\nyan=7\nses=abc\nmuzik=4\n\x01\x02\ncrt=1\n");
  EXPECT_EQ(s.yan, 1);
  EXPECT_EQ(s.ses, 10);
  EXPECT_EQ(s.muzik, 4);
  EXPECT_EQ(s.crt, 1);
}

struct ChangeCase {
  const char* name;
  // Menu rows by number: 0 display, 1 language, 2 sides, 3 CRT filter, 4 Escape, 5 sound, 6 music,
  // 7 recording.
  int row;
  // Just the sign counts: below zero steps back, zero and above step forwards, so -5 takes yan
  // from 1 to 0, a single step.
  int direction;
  // When 0, the language row leaves turkce as it is.
  int turkish_available;
  Settings before;
  Settings after;
};

// The other fields keep their defaults, so comparing two such records also shows that a step
// touched just its own field.
Settings with(int32_t Settings::*field, int32_t value) {
  Settings s;
  s.*field = value;
  return s;
}

TEST_F(SettingsTest, ChangeSettingSteps) {
  // yan runs round 0, 1, 2: left from 0 gives 2, right from 2 gives 0. ses and muzik stop at 0 and
  // 10, and the on/off rows flip whichever way the key goes. A stray yan of 9 ends at 1, as a step
  // from 0 would.
  const ChangeCase cases[] = {
      {"sides off, left", 2, -1, 1, with(&Settings::yan, 0), with(&Settings::yan, 2)},
      {"sides ambient, right", 2, 1, 1, with(&Settings::yan, 2), with(&Settings::yan, 0)},
      {"sides copper, right", 2, 1, 1, with(&Settings::yan, 1), with(&Settings::yan, 2)},
      {"sides copper, direction 0 is forwards", 2, 0, 1, with(&Settings::yan, 1), with(&Settings::yan, 2)},
      {"sides copper, -5 is backwards", 2, -5, 1, with(&Settings::yan, 1), with(&Settings::yan, 0)},
      {"sides out of range restarts", 2, 1, 1, with(&Settings::yan, 9), with(&Settings::yan, 1)},
      {"sound 0, left", 5, -1, 1, with(&Settings::ses, 0), with(&Settings::ses, 0)},
      {"sound 0, right", 5, 1, 1, with(&Settings::ses, 0), with(&Settings::ses, 1)},
      {"sound 10, right", 5, 1, 1, with(&Settings::ses, 10), with(&Settings::ses, 10)},
      {"sound 5, left", 5, -1, 1, with(&Settings::ses, 5), with(&Settings::ses, 4)},
      {"music 10, forwards", 6, 1, 1, with(&Settings::muzik, 10), with(&Settings::muzik, 10)},
      {"music 1, backwards", 6, -1, 1, with(&Settings::muzik, 1), with(&Settings::muzik, 0)},
      {"crt toggles either way", 3, -1, 1, with(&Settings::crt, 0), with(&Settings::crt, 1)},
      {"crt off", 3, 1, 1, with(&Settings::crt, 1), with(&Settings::crt, 0)},
      {"esc toggles", 4, -1, 1, with(&Settings::esc, 1), with(&Settings::esc, 0)},
      {"language toggles with Turkish", 1, 1, 1, with(&Settings::turkce, 0), with(&Settings::turkce, 1)},
      {"language stays without Turkish", 1, 1, 0, with(&Settings::turkce, 0), with(&Settings::turkce, 0)},
      {"display toggles", 0, -1, 1, with(&Settings::tam_ekran, 0), with(&Settings::tam_ekran, 1)},
      {"recording off", 7, 1, 1, Settings{}, with(&Settings::oturum, 0)},
      {"recording on, either way", 7, -1, 1, with(&Settings::oturum, 0), Settings{}},
      {"row 8 does nothing", 8, 1, 1, Settings{}, Settings{}},
      {"row -1 does nothing", -1, 1, 1, Settings{}, Settings{}},
  };
  for (const ChangeCase& c : cases) {
    Settings s = c.before;
    change_setting(s, c.row, c.direction, c.turkish_available);
    EXPECT_TRUE(same(s, c.after)) << c.name;
  }
  // The display case turned full screen on, since changes act at once; this goes back to a window
  // for later tests.
  set_fullscreen(0);
}

TEST_F(SettingsTest, ChangesTakeEffectAtOnce) {
  Settings s;
  s.yan = 0;
  change_setting(s, 2, 1, 1);
  EXPECT_EQ(side_style(), 1);
  change_setting(s, 3, 1, 1);
  EXPECT_EQ(crt_filter(), 1);
  EXPECT_EQ(tv_filter_is_on(), 1);
  change_setting(s, 3, 1, 1);
  EXPECT_EQ(crt_filter(), 0);
  EXPECT_EQ(tv_filter_is_on(), 0);
  s.ses = 1;
  change_setting(s, 5, -1, 1);
  // Volume 0 must be exact silence, not a small gain; steps 1 and 2 then have to rise strictly.
  EXPECT_EQ(effects_gain(), 0.0f);
  change_setting(s, 5, 1, 1);
  EXPECT_GT(effects_gain(), 0.0f);
  const float one = effects_gain();
  change_setting(s, 5, 1, 1);
  EXPECT_GT(effects_gain(), one);
  s.ses = 10;
  // The mixer's volume outlives this test, so it is put back to full for those that follow.
  set_effects_volume(10);
}

}  // namespace
