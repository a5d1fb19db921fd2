#!/usr/bin/env bash
# Builds synth_probe natively against FluidSynth and for the web against fluid_bridge (with
# the game's link settings), runs both (the web one under node, FluidSynth's wasm module
# loaded first as on the page) and compares what they rendered; then, where Chromium is
# installed, runs the web one on a page too. Exits non-zero when a check fails.
#
# Usage: web/synth/test/run.sh [BUILD_DIR]   (default: build-websynth/ at the top of the tree)
# Needs: g++, pkg-config, libfluidsynth-dev, em++, node, npm, python3, timgm6mb-soundfont;
# chromium if the page is to be tried.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
SYNTH=$(dirname "$HERE")
BUILD=${1:-$(git -C "$HERE" rev-parse --show-toplevel)/build-websynth}
SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2
mkdir -p "$BUILD/native" "$BUILD/web"
BUILD=$(cd "$BUILD" && pwd)

if [ ! -f "$SOUNDFONT" ]; then
  echo "run.sh: no $SOUNDFONT (Debian: apt-get install timgm6mb-soundfont)" >&2
  exit 1
fi

paths=$("$SYNTH/fetch.sh" "$BUILD/deps")
INCLUDE=$(awk '$1 == "include" {print $2}' <<<"$paths")
MODULE=$(awk '$1 == "module" {print $2}' <<<"$paths")

# emcc's JS optimizer needs acorn; Debian's (node-acorn) is where only Debian's own node looks.
if ! node -e 'require("acorn")' >/dev/null 2>&1 && [ -d /usr/share/nodejs/acorn ]; then
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
fi

echo "run.sh: building the native probe"
g++ -std=c++20 -O2 -Wall -Wextra -Werror "$HERE/synth_probe.cpp" \
  $(pkg-config --cflags --libs fluidsynth) -o "$BUILD/native/synth_probe"

echo "run.sh: building the web probe"
em++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$INCLUDE" \
  "$HERE/synth_probe.cpp" "$SYNTH/fluid_bridge.cpp" --js-library "$SYNTH/fluid_bridge.js" \
  --embed-file "$SOUNDFONT@$SOUNDFONT" \
  -sASYNCIFY -sALLOW_MEMORY_GROWTH -sEXIT_RUNTIME=1 \
  -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency \
  -o "$BUILD/web/synth_probe.js"

# Each part ends on "NAME: N passed, N failed"; one that ends otherwise, or exits
# non-zero with no failure counted, counts as one failure more.
passed=0
failed=0
tally() {
  local output=$1 code=$2 line p=0 f=1
  line=$(grep -E '^[a-z]+: [0-9]+ passed, [0-9]+ failed$' "$output" | tail -n 1 || true)
  if [ -n "$line" ]; then
    p=$(awk '{print $2}' <<<"$line")
    f=$(awk '{print $4}' <<<"$line")
  fi
  if [ "$code" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
}

echo "run.sh: native probe"
code=0
"$BUILD/native/synth_probe" "$SOUNDFONT" "$BUILD/native" "$BUILD/native/samples.f32" \
  >"$BUILD/native/output.txt" 2>&1 || code=$?
grep -v '^log ' "$BUILD/native/output.txt" || true
tally "$BUILD/native/output.txt" "$code"

echo "run.sh: web probe"
rm -f "$BUILD/web/samples.f32"
code=0
node "$HERE/run_web.js" "$MODULE" "$BUILD/web/synth_probe.js" "$BUILD/web/samples.f32" \
  -- "$SOUNDFONT" /tmp /tmp/samples.f32 >"$BUILD/web/output.txt" 2>&1 || code=$?
grep -v '^log ' "$BUILD/web/output.txt" | cut -c1-400 || true
tally "$BUILD/web/output.txt" "$code"

echo "run.sh: native and web side by side"
code=0
node "$HERE/compare.js" "$BUILD/native/output.txt" "$BUILD/native/samples.f32" \
  "$BUILD/web/output.txt" "$BUILD/web/samples.f32" >"$BUILD/compare.txt" 2>&1 || code=$?
cat "$BUILD/compare.txt"
tally "$BUILD/compare.txt" "$code"

# The same probe on a page in headless Chromium, served from this machine only: the
# loader's page path, which must give the very numbers node gave.
if command -v chromium >/dev/null 2>&1; then
  echo "run.sh: web probe in Chromium"
  PAGE="$BUILD/page"
  rm -rf "$PAGE"
  mkdir -p "$PAGE"
  cp "$HERE/probe.html" "$PAGE/index.html"
  cp "$SYNTH/synth_loader.js" "$BUILD/web/synth_probe.js" "$BUILD/web/synth_probe.wasm" "$PAGE/"
  cp "$MODULE" "$PAGE/libfluidsynth.js"
  python3 -m http.server 0 --bind 127.0.0.1 --directory "$PAGE" >"$BUILD/http.txt" 2>&1 &
  server=$!
  port=""
  for _ in $(seq 50); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$BUILD/http.txt" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  code=0
  timeout 120 chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=30000 \
    --dump-dom "http://127.0.0.1:$port/index.html" >"$BUILD/page.html" 2>"$BUILD/chromium.txt" || code=$?
  kill "$server"
  wait "$server" 2>/dev/null || true
  sed -n '/<pre id="out">/,/<\/pre>/p' "$BUILD/page.html" | sed 's/<[^>]*>//g' >"$BUILD/browser.txt"
  cat "$BUILD/browser.txt"
  tally "$BUILD/browser.txt" "$code"
  if diff <(grep '^stat ' "$BUILD/web/output.txt") <(grep '^stat ' "$BUILD/browser.txt") >/dev/null; then
    echo "ok the page measured what node measured"
    passed=$((passed + 1))
  else
    echo "FAIL the page measured otherwise than node"
    failed=$((failed + 1))
  fi
else
  echo "run.sh: no chromium: the page is not tried"
fi

echo "websynth: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
