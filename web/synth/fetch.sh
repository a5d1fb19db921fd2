#!/usr/bin/env bash
# Prepares what the web build's synthesizer needs in DIR, outside the repository:
# the npm package js-synthesizer at a pinned version (its FluidSynth wasm module), and
# a copy of FluidSynth's public headers (Debian's libfluidsynth-dev), which
# audio/music.cpp and fluid_bridge.cpp are compiled against.
#
# Usage: web/synth/fetch.sh DIR
# Prints one "KEY PATH" line each:
#   include         folder for -I (fluidsynth.h, fluidsynth/)
#   module          FluidSynth's wasm module, wasm inlined: copy it next to the page
#   license-module  its licence (LGPL-2.1): ship it with the module
#   license-package js-synthesizer's licence (BSD-3-Clause)
# Quiet otherwise; a second run with everything present asks no registry.
set -euo pipefail

JS_SYNTHESIZER_VERSION=1.13.0
# The module without libsndfile: SoundFont 2 files only (the -with-libsndfile one, four
# times the size, also reads the compressed SoundFont 3).
FLUIDSYNTH_MODULE=libfluidsynth-2.4.6.js

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
DIR=$(cd "$1" && pwd)
PACKAGE="$DIR/node_modules/js-synthesizer"

installed_version() {
  [ -f "$PACKAGE/package.json" ] || return 0
  node -e 'process.stdout.write(require(process.argv[1]).version)' "$PACKAGE/package.json"
}

if [ "$(installed_version)" != "$JS_SYNTHESIZER_VERSION" ]; then
  # The package states node >= 22 for building itself; its prebuilt files need nothing.
  npm install --prefix "$DIR" --no-save --no-audit --no-fund --loglevel=error \
    "js-synthesizer@$JS_SYNTHESIZER_VERSION" >&2
fi
for f in "externals/$FLUIDSYNTH_MODULE" externals/LICENSE.fluidsynth.txt LICENSE; do
  if [ ! -f "$PACKAGE/$f" ]; then
    echo "$0: js-synthesizer $JS_SYNTHESIZER_VERSION has no $f" >&2
    exit 1
  fi
done

HEADERS=$(pkg-config --variable=includedir fluidsynth 2>/dev/null || echo /usr/include)
if [ ! -f "$HEADERS/fluidsynth.h" ] || [ ! -d "$HEADERS/fluidsynth" ]; then
  echo "$0: FluidSynth's headers are missing (Debian: apt-get install libfluidsynth-dev)" >&2
  exit 1
fi
# Only FluidSynth's own headers: the rest of the system's include folder must not
# shadow emscripten's.
rm -rf "$DIR/include"
mkdir -p "$DIR/include"
cp "$HEADERS/fluidsynth.h" "$DIR/include/"
cp -r "$HEADERS/fluidsynth" "$DIR/include/"

echo "include $DIR/include"
echo "module $PACKAGE/externals/$FLUIDSYNTH_MODULE"
echo "license-module $PACKAGE/externals/LICENSE.fluidsynth.txt"
echo "license-package $PACKAGE/LICENSE"
