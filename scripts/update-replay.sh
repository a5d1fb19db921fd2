#!/usr/bin/env bash
# Records the replay sessions' outcomes (tests/app/replay/, tests/app/replay_play/) after a
# deliberate change to the game's behaviour: builds, runs each session once and writes its
# digests (and the menu session's frames). With --replan, the play session's input is
# first planned again by krv_player's autopilot, for a change that moves the ball.
set -euo pipefail
cd "$(dirname "$0")/.."
# A KRV_ variable of the caller's shell (a renderer, a window size) would be recorded
# into the outcome.
for name in $(compgen -e | grep '^KRV_' || true); do unset "$name"; done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target krv_tests_app krv_player
if [ "${1:-}" = "--replan" ]; then
  planned=$(mktemp)
  build/krv_player build/standin/game --autopilot "$planned" --sim-seconds 200
  { sed -n '1,3p' tests/app/replay_play/session.txt; cat "$planned"; } > tests/app/replay_play/session.txt.new
  mv tests/app/replay_play/session.txt.new tests/app/replay_play/session.txt
  rm -f "$planned"
fi
env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_REPLAY_UPDATE=1 \
  build/tests/krv_tests_app --gtest_filter='ReplayEndToEnd.TheSessionMatchesItsKeptOutcome:ReplayPlayEndToEnd.*'
git status --short tests/app/replay tests/app/replay_play
