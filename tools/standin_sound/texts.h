// The default high-score file and the notes that travel with the stand-in copy.
#pragma once

#include "tools/standin_sound/common.h"

inline constexpr int TALLY_ENTRY_BYTES = 44;
inline constexpr int TALLY_NAME_BYTES = 40;

Bytes make_tally();
Bytes make_notes();
