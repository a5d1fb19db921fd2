#!/usr/bin/env bash
# Records the replay sessions' outcomes (tests/app/replay/, replay_play/, replay_items/) after a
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
# A session planned again keeps its comment lines (and its capture interval) and takes
# the autopilot's plan: seed and simulated seconds as the session's comment names them.
replan() {
  local folder=$1 seed=$2 seconds=$3 planned
  planned=$(mktemp)
  build/krv_player build/standin/game --autopilot "$planned" --seed "$seed" --sim-seconds "$seconds"
  { grep -E '^(#|capture_every_ms:)' "$folder/session.txt"; cat "$planned"; } > "$folder/session.txt.new"
  mv "$folder/session.txt.new" "$folder/session.txt"
  rm -f "$planned"
}
if [ "${1:-}" = "--replan" ]; then
  replan tests/app/replay_play 70 200
  replan tests/app/replay_items 13 2010
fi
env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_REPLAY_UPDATE=1 KRV_REPLAY_LONG=1 \
  build/tests/krv_tests_app --gtest_filter='ReplayEndToEnd.TheSessionMatchesItsKeptOutcome:ReplayPlayEndToEnd.*'
git status --short tests/app/replay tests/app/replay_play tests/app/replay_items
