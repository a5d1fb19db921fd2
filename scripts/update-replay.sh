#!/usr/bin/env bash
# Records the replay session's outcome (tests/app/replay/) after a deliberate change to
# the game's behaviour: builds, runs the session once and writes its digests and frames.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target krv_tests_app
env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_REPLAY_UPDATE=1 \
  build/tests/krv_tests_app --gtest_filter='ReplayEndToEnd.TheSessionMatchesItsKeptOutcome'
git status --short tests/app/replay
