// The replay session's first serve played four ways in virtual time: by the mouse (the
// kept session's own entries), by gamepad entries only, by the same entries sent through
// SDL's virtual joystick (KRV_SANAL_KOL) and by touch entries only. From the start of
// play on, every capture of the four runs is the same picture: the start menu, the
// credits and the title were passed at the same moments and the paddle stood at the
// same places. The ball lost at the end shakes the virtual joystick through SDL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/test_support.h"
#include "tests/support/whole_program.h"

namespace {

constexpr int RUN_MS = 12400;  // before the session's next click
constexpr uint32_t PLAY_FROM_MS = 6000;

// The session's entries up to RUN_MS (tests/app/replay/session.txt).
const char* const MOUSE =
    "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:M400,240;5600:L;5650:l;7800:L;7850:l;8300:M300,240;"
    "8800:M200,240;9300:M100,240;9800:M20,240";

// A on the start menu is Return; A elsewhere the left button. The stick at full speed
// (a pixel a millisecond) takes the pointer to the right edge and back to 400; stick
// and d-pad move it as the mouse's jumps did, each within the 100 ms after the jump.
const char* const PAD =
    "1000:P0;1050:p0;3000:P0;3050:p0;4000:A0,32767;4700:A0,0;4800:A0,-32767;5039:A0,0;5600:P0;5650:p0;"
    "7800:P0;7850:p0;8300:A0,-32767;8400:A0,0;8800:P13;8900:p13;9300:A0,-32767;9400:A0,0;9800:P13;9880:p13";

// Taps at the start menu's first button, on the credits and the title, then a finger held
// from 8300 on (no tap) and dragged: fractions of the 640 x 480 window.
const char* const TOUCH =
    "950:T0,0.5,0.8;1000:t0;2950:T0,0.5,0.5;3000:t0;5550:T0,0.625,0.5;5600:t0;7750:T0,0.625,0.5;7800:t0;"
    "8300:T0,0.46875,0.5;8800:D0,0.3125,0.5;9300:D0,0.15625,0.5;9800:D0,0.03125,0.5;10000:t0";

std::vector<whole_program::Capture> play(const std::string& tag, const char* script, const char* env = "",
                                         std::string* output = nullptr) {
  whole_program::RunFolders run(tag);
  whole_program::Launch launch = run.launch();
  launch.capture_every = 500;
  launch.script = script;
  launch.quit_ms = RUN_MS;
  launch.switches = "--pencere --ingilizce";
  launch.unset = whole_program::unset_caller_variables();
  launch.extra_env = std::string("KRV_PENCERE=640x480 ") + env;
  const whole_program::Finished finished = whole_program::run(launch, run.dir.path / "out.txt");
  EXPECT_EQ(finished.status, 0) << finished.output;
  if (output) *output = finished.output;
  std::vector<whole_program::Capture> shots =
      whole_program::read_captures(run.captures, whole_program::game_sized);
  std::erase_if(shots, [](const whole_program::Capture& c) { return c.ms < PLAY_FROM_MS; });
  return shots;
}

// Game pixels where two captures differ.
int differing(const whole_program::Capture& a, const whole_program::Capture& b) {
  int n = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) n += a.at(x, y) != b.at(x, y) ? 1 : 0;
  return n;
}

TEST(PadAndTouchEndToEnd, FirstServeByGamepadOrTouchMatchesTheMouse) {
  const std::vector<whole_program::Capture> mouse = play("pad-touch-mouse", MOUSE);
  ASSERT_GE(mouse.size(), 12u);
  // The mouse run really moved the paddle: the first and the last picture of play differ.
  EXPECT_GT(differing(mouse.front(), mouse.back()), 0);
  // The same gamepad entries once more through SDL's virtual joystick: its buttons and
  // stick come back as SDL's gamepad events.
  const struct {
    const char* name;
    const char* script;
    const char* env;
  } others[] = {{"gamepad", PAD, ""}, {"touch", TOUCH, ""}, {"sdl-gamepad", PAD, "KRV_SANAL_KOL=1"}};
  for (const auto& [name, script, env] : others) {
    SCOPED_TRACE(name);
    std::string output;
    const std::vector<whole_program::Capture> other =
        play(std::string("pad-touch-") + name, script, env, &output);
    // The ball is lost after 9800: the virtual gamepad, and only it, is shaken.
    const bool rumbled = output.find("virtual gamepad rumble 49152 32768") != std::string::npos;
    EXPECT_EQ(rumbled, std::string(name) == "sdl-gamepad") << output;
    ASSERT_EQ(other.size(), mouse.size());
    for (size_t i = 0; i < mouse.size(); ++i) {
      SCOPED_TRACE(mouse[i].ms);
      EXPECT_EQ(other[i].ms, mouse[i].ms);
      EXPECT_EQ(differing(other[i], mouse[i]), 0);
    }
  }
}

// The ESC menu opened and used by each alone: Start, the d-pad down to "save and quit"
// and A; a two-finger tap and a tap on that entry, which a finger's opening lays out
// larger (at 216, where the mouse's layout has it at 270). The continue save is written,
// which the run's own end at its time limit does not do.
TEST(PadAndTouchEndToEnd, EscMenuSaveAndQuitByGamepadOrTouch) {
  const std::string serve_by_pad = "1000:P0;1050:p0;3000:P0;3050:p0;5600:P0;5650:p0;7800:P0;7850:p0;";
  const std::string serve_by_touch =
      "950:T0,0.5,0.8;1000:t0;2950:T0,0.5,0.5;3000:t0;5550:T0,0.5,0.5;5600:t0;7750:T0,0.5,0.5;7800:t0;";
  const struct {
    const char* name;
    std::string script;
    const char* env = "";
  } cases[] = {
      {"gamepad", serve_by_pad + "9000:P6;9050:p6;9200:P12;9250:p12;9400:P0;9450:p0"},
      {"sdl gamepad", serve_by_pad + "9000:P6;9050:p6;9200:P12;9250:p12;9400:P0;9450:p0", "KRV_SANAL_KOL=1"},
      {"touch", serve_by_touch + "9000:T0,0.3,0.3;9020:T1,0.6,0.3;9080:t1;9100:t0;9400:T0,0.5,0.45;9450:t0"},
      // Without the menu's last step nothing is saved: the check below can fail.
      {"gamepad, no A", serve_by_pad + "9000:P6;9050:p6;9200:P12;9250:p12"},
      // Opened by a finger, the mouse's place of the entry is the next one's: no A.
      {"touch, the mouse's place, no A",
       serve_by_touch + "9000:T0,0.3,0.3;9020:T1,0.6,0.3;9080:t1;9100:t0;9400:T0,0.5,0.5625;9450:t0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    whole_program::RunFolders run(std::string("pad-touch-esc-") + (c.name[0] == 't' ? "t" : "p"));
    whole_program::Launch launch = run.launch();
    launch.capture_every = 100000;
    launch.script = c.script;
    launch.quit_ms = 20000;
    launch.switches = "--pencere --ingilizce";
    launch.unset = whole_program::unset_caller_variables();
    launch.extra_env = std::string("KRV_PENCERE=640x480 ") + c.env;
    const whole_program::Finished finished = whole_program::run(launch, run.dir.path / "out.txt");
    EXPECT_EQ(finished.status, 0) << finished.output;
    const bool saved = fs::exists(run.user / "devam.ini");
    EXPECT_EQ(saved, std::string(c.name).find("no A") == std::string::npos);
  }
}

// A continued game with one life played to its end by the virtual gamepad alone: A
// passes the start menu and the credits, Start on the title starts the game (it does not
// quit), the paddle stays put and the ball is lost, which rumbles; the name is picked
// letter by letter and Start enters it.
TEST(PadAndTouchEndToEnd, AGameToItsEndAndANamePickedByTheVirtualGamepad) {
  whole_program::RunFolders run("pad-name");
  write_file(run.user / "devam.ini", "# Korvan recomp devam kaydi\nbolum=0\nskor=5000\ncan=1\n");
  std::string script = "1000:P0;1050:p0;3000:P0;3050:p0;5800:P6;5850:p6;7800:P0;7850:p0;";
  // Up to B, taken; down from B to 9, taken; rubbed out; down from 9 to 8; entered.
  uint64_t t = 15000;
  for (int button : {11, 11, 0, 12, 12, 12, 12, 0, 1, 12, 12, 6}) {
    script += std::to_string(t) + ":P" + std::to_string(button) + ";" + std::to_string(t + 50) + ":p" +
              std::to_string(button) + ";";
    t += 100;
  }
  whole_program::Launch launch = run.launch();
  launch.captures.clear();
  launch.script = script;
  launch.quit_ms = 17000;
  launch.switches = "--pencere --ingilizce";
  launch.unset = whole_program::unset_caller_variables();
  launch.extra_env = "KRV_PENCERE=640x480 KRV_SANAL_KOL=1";
  const whole_program::Finished finished = whole_program::run(launch, run.dir.path / "out.txt");
  ASSERT_EQ(finished.status, 0) << finished.output;
  EXPECT_NE(finished.output.find("virtual gamepad rumble"), std::string::npos) << finished.output;
  const std::string tally = read_file(run.user / "tally.dat");
  ASSERT_EQ(tally.size(), 660u) << "no high-score table written\n" << finished.output;
  EXPECT_EQ(std::string(tally.c_str()), "B8");
}

}  // namespace

// The board editor by finger, from the title (Ctrl+F1): a tap on the palette picks a
// brick, a tap on a cell puts it there, a finger held still on a cell empties it as the
// right button does, and S saves the set. A hold shorter than a long press is neither a
// tap nor a right click: the brick stays.
TEST(PadAndTouchEndToEnd, TheBoardEditorByFinger) {
  // Board 0's cells (5, 2) and (8, 3) as fractions of the 640 x 480 window; the palette's
  // third brick.
  const std::string editor = "1000:K0D;1050:U0D;3000:K20;3050:U20;5500:K11;5520:K70;5570:U70;5600:U11;";
  const std::string put =
      "7000:T0,0.13906,0.8125;7060:t0;7300:T0,0.28906,0.18125;7360:t0;"
      "7600:T0,0.42969,0.2125;7660:t0;";
  const struct {
    const char* name;
    std::string script;
    int cell_a;  // what (5, 2) holds in the saved set
  } cases[] = {
      {"held 700 ms", editor + put + "8000:T0,0.28906,0.18125;8700:t0;9000:K53;9050:U53", 0},
      {"held 400 ms", editor + put + "8000:T0,0.28906,0.18125;8400:t0;9000:K53;9050:U53", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    whole_program::RunFolders run("touch-editor");
    whole_program::Launch launch = run.launch();
    launch.capture_every = 100000;
    launch.script = c.script;
    launch.quit_ms = 10000;
    launch.switches = "--pencere --ingilizce";
    launch.unset = whole_program::unset_caller_variables();
    launch.extra_env = "KRV_PENCERE=640x480";
    const whole_program::Finished finished = whole_program::run(launch, run.dir.path / "out.txt");
    EXPECT_EQ(finished.status, 0) << finished.output;
    const std::string set = read_file(run.user / "STANDARD.BDS");
    ASSERT_EQ(set.size(), 20000u) << "the set was not saved";
    EXPECT_EQ(set[5 + 20 * 2], c.cell_a);
    EXPECT_EQ(set[8 + 20 * 3], 3);
  }
}
