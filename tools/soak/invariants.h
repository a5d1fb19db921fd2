// What the game's rules promise about every turn of a run, checked from outside the
// game logic through the named fields of game memory. Each invariant names the rule it
// comes from; a break is reported by name and never mended here.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace soak {

// Rules behind the invariants, by name:
//  mode-known          the mode machine has five modes, 0 to 4
//  mode-transition     a mode changes only along the transition table: 4->0, 0->1, 0->2,
//                      1/2/3/4->0 (Escape, the ESC menu), 1->3 (game over, set finished)
//  lives-range         a game starts with 3 lives (or a save's 1 to 20); an extra life adds
//                      one and the count is cut to 20 when drawn, so between turns 0..21
//  score-monotonic     within one game the score only grows (brick hits, explosions,
//                      lasers, caught items), but wraps to 0 above 999,999,999
//  ball-count          ball_count is raised for every ball appended and lowered for every
//                      ball lost, so during a serve it equals the balls in the list
//  ball-bounds         a free ball is kept between the walls (x 20 .. 619 - width) and
//                      below the ceiling; one past 479 - height is removed that same step.
//                      A held ball follows the paddle with no wall (held_offset +
//                      paddle_x: caught off the paddle's right end, by the paddle at the
//                      right wall it stands past it), and one launched is still placed on
//                      the paddle in its launch frame: so a ball held at the last turn is
//                      bound from its first step on
//  paddle-bounds       the paddle's centre is kept between 21 + half and 618 - half width
//                      by the frame's paddle step, with the width of that moment: checked
//                      after a play frame whose paddle stands (a new serve moves it, and
//                      a caught item or a key may change the width after the step)
//  brick-count         bricks_left is set from the board at serve start and kept up to
//                      date by every brick change, so it equals count_bricks()
//  shot-limit          lasers fire two shots only while fewer than 6 are in flight, and
//                      bullet_count counts the shots in the list
//  item-limit          an item is released only while none is falling
//  save-readable       a continue save the program wrote is one its own reader accepts; the
//                      score table reads back whole, and as the program held it when it
//                      ended, if its first game frame (which reads the table) had run
struct Observed {
  bool in_play_serve = false;  // mode 1, a serve running, not paused
};

class Checker {
 public:
  // Called once per turn; returns false and fills `broken` and `detail` at the first
  // invariant broken.
  bool check_turn(std::string& broken, std::string& detail);
  // Whether the game memory has been set up by the first game frame.
  bool started() const { return started_; }

 private:
  bool started_ = false;
  int32_t last_mode_ = -1;
  bool last_in_play_ = false;
  uint32_t last_score_ = 0;
  uint64_t last_ticks_ns_ = 0;        // the clock at the last turn
  int32_t last_width_ = 0;            // the paddle's width at the last turn
  std::set<const void*> held_balls_;  // the balls held at the last turn
};

}  // namespace soak
