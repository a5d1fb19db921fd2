#!/usr/bin/env bash
# Sets up what building and playing need, builds, and plays: on the generated stand-in
# copy, or on the game folder given as the first argument that is not a switch.
set -euo pipefail
# A folder is given as the player typed it, relative to where they typed it.
typed_in=$PWD
args=()
for arg in "$@"; do
  case "$arg" in
  -* | /*) args+=("$arg") ;;
  *) args+=("$typed_in/$arg") ;;
  esac
done
set -- ${args[@]+"${args[@]}"}
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=OFF -DKRV_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
# A folder among the arguments takes the stand-in's place (the program takes the first).
folder=build/standin/game
for arg in "$@"; do
  case "$arg" in
  -*) ;;
  *)
    folder=""
    break
    ;;
  esac
done
# Without a system MIDI synthesizer the program itself plays the music through the
# SoundFont synthesizer with the distribution's General MIDI SoundFont.
exec ./build/korvan ${folder:+"$folder"} "$@"
