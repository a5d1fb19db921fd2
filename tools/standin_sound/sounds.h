// The 26 synthesized sound effects, as RIFF WAVE files (8-bit unsigned mono PCM).
#pragma once

#include <string>
#include <vector>

#include "tools/standin_sound/common.h"

struct SoundFile {
  std::string name;
  Bytes bytes;
};

Bytes wav_from_samples(const std::vector<double>& samples, int rate);
std::vector<SoundFile> make_sounds();
