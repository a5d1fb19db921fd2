#!/usr/bin/env bash
# Sets up, builds, and plays the game on the generated stand-in copy.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec ./build/korvan build/standin/game "$@"
