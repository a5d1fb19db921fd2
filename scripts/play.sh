#!/usr/bin/env bash
# Sets up, builds, and plays the game on the generated stand-in copy.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# Desktop Linux rarely has a system MIDI synthesizer: unless a SoundFont of the program's
# own name is already beside it, lend it the distribution's General MIDI SoundFont and
# play the music through the SoundFont synthesizer.
if [ ! -e build/GeneralUser-GS.sf2 ] && [ -f /usr/share/sounds/sf2/default-GM.sf2 ]; then
  ln -s /usr/share/sounds/sf2/default-GM.sf2 build/GeneralUser-GS.sf2
fi
export KRV_SENTEZ="${KRV_SENTEZ:-1}"
exec ./build/korvan build/standin/game "$@"
