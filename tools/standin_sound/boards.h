// The 50 boards of the stand-in board set, and the 20,000-byte file made of them.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "tools/standin_sound/common.h"

inline constexpr int BOARD_COUNT = 50;
inline constexpr int BOARD_SIZE = 20;

// One board as rows of 20 characters, top row first; rows left out are empty.
// Legend: '.' empty; a lower-case letter is a one-hit brick whose code is its
// place in the alphabet (a 1, e 5, f 6, i 9 ... t 20, v 22); the upper-case
// letters and signs are the bricks that behave differently:
//   '#' 2 indestructible   'C' 3 three hits   'D' 4 two hits
//   'G' 7 glass (hidden in play, two hits)   '*' 8 explosive
//   'U' 21 hardens into an indestructible brick when hit
struct BoardDesign {
  std::string_view title;
  std::vector<std::string_view> rows;
};

const std::vector<BoardDesign>& board_designs();
int brick_code(char c);  // -1 for a character outside the legend
Bytes make_board_set();
