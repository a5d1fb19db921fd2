#!/usr/bin/env bash
# The game in a web browser: installs the web tool chain from Debian's and npm's
# packages, builds SDL3 and zlib for the web from Debian's own source packages into the
# cache, builds the game and the stand-in copy for the page, and serves the page on
# localhost.
#   ./scripts/web.sh              build, then serve on http://127.0.0.1:8080/korvan.html
#   ./scripts/web.sh --build      build only; the page is in build-web/site
#   ./scripts/web.sh --test       build, then run the browser tests (tests/web)
#   ./scripts/web.sh --bench      build, then measure the page's size and speed
#   --port N                      serve on another port
# KRV_HOST_BUILD=DIR reuses a desktop build folder for the stand-in copy and the files
# derived from it (default: build-web/host, built here).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

mode=serve
port=8080
while [ $# -gt 0 ]; do
  case $1 in
    --build) mode=build ;;
    --test) mode=test ;;
    --bench) mode=bench ;;
    --port)
      port=$2
      shift
      ;;
    *)
      echo "web: unknown option $1 (see the top of $0)" >&2
      exit 2
      ;;
  esac
  shift
done

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
missing=""
wanted="emscripten python3"
# The browser only for the tests and measurements: a page is played in the player's own.
if [ "$mode" = test ] || [ "$mode" = bench ]; then wanted="$wanted chromium"; fi
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
command -v npm >/dev/null || missing="$missing npm"
if [ -n "$missing" ]; then
  echo "web: installing$missing"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
./scripts/setup.sh >/dev/null

# emcc's own JavaScript tools need Debian's node modules, also under another node.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
EM_VERSION=$(emcc -dumpversion)
# nproc respects the CPU affinity; the machine is shared, so at most four jobs.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
# emcmake echoes the command it runs; only the configure's own complaints matter here.
emcmake_quiet() { emcmake "$@" 2> >(grep -v '^configure: ' >&2); }
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/korvan/deps"
OUT="$ROOT/build-web"
mkdir -p "$OUT" "$CACHE_ROOT"

# The desktop build's tools make the stand-in copy and what is derived from it.
HOST=${KRV_HOST_BUILD:-$OUT/host}
if [ ! -f "$HOST/generated/release_data.cpp" ] || [ "$HOST" = "$OUT/host" ]; then
  cmake -S . -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=OFF -DKRV_BENCH=OFF >/dev/null
  cmake --build "$HOST" -j"$jobs" --target korvan >/dev/null
fi
HOST=$(cd "$HOST" && pwd)

# SDL3 for the web, with the changes this emscripten needs (web/sdl3-patch.sh).
SDL_VERSION=3.2.10
# The cache is named by the tool chain and the changes applied, so either one changing
# builds it again.
PATCH_ID=$(sha256sum web/sdl3-patch.sh | cut -c1-12)
SDL_WEB="$CACHE_ROOT/sdl3-$SDL_VERSION-web-em$EM_VERSION-$PATCH_ID"
FORCED="$SDL_WEB/em_js_deps.h"
if [ ! -f "$SDL_WEB/lib/libSDL3.a" ]; then
  echo "web: building SDL3 $SDL_VERSION for the web into $SDL_WEB"
  work=$(mktemp -d)
  src=$(./scripts/debian-source.sh libsdl3 trixie "$work" "$SDL_VERSION+ds-1" 2>/dev/null)
  rm -rf "$SDL_WEB.tmp"
  mkdir -p "$SDL_WEB.tmp"
  web/sdl3-patch.sh "$src" "$SDL_WEB.tmp/em_js_deps.h"
  emcmake_quiet cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DCMAKE_C_FLAGS="-include $SDL_WEB.tmp/em_js_deps.h" \
    -DCMAKE_INSTALL_PREFIX="$SDL_WEB.tmp" >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$SDL_WEB" "$work"
  mv "$SDL_WEB.tmp" "$SDL_WEB"
  # The installed package names its own prefix; it moved.
  grep -rl "$SDL_WEB.tmp" "$SDL_WEB" | xargs -r sed -i "s|$SDL_WEB.tmp|$SDL_WEB|g"
fi

# zlib for the web, from Debian's source package.
ZLIB_WEB="$CACHE_ROOT/zlib-web-em$EM_VERSION"
if [ ! -f "$ZLIB_WEB/lib/libz.a" ]; then
  echo "web: building zlib for the web into $ZLIB_WEB"
  work=$(mktemp -d)
  src=$(./scripts/debian-source.sh zlib bookworm "$work" 2>/dev/null)
  (cd "$src" && emconfigure ./configure --static --prefix="$ZLIB_WEB.tmp" >/dev/null &&
    emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null 2>&1)
  rm -rf "$ZLIB_WEB" "$work"
  mv "$ZLIB_WEB.tmp" "$ZLIB_WEB"
fi

# The music's SoundFont synthesizer for the page: FluidSynth built for wasm, from npm.
synth_files=$(web/synth/fetch.sh "$OUT/npm")
synth_file() { echo "$synth_files" | awk -v k="$1" '$1 == k {print $2}'; }

# The game for the page. SDL's folder is named outright: the one found at the first
# configure stays in the cache, and a build of SDL with other changes would go unused.
emcmake_quiet cmake -S web -B "$OUT/game" -G Ninja -DKRV_HOST_BUILD="$HOST" -DKRV_SDL3_WEB="$SDL_WEB" \
  -DSDL3_DIR="$SDL_WEB/lib/cmake/SDL3" -DKRV_ZLIB_WEB="$ZLIB_WEB" -DKRV_SDL_FORCED_HEADER="$FORCED" >/dev/null
if ! cmake --build "$OUT/game" -j"$jobs" >"$OUT/game-build.log" 2>&1; then
  tail -n 30 "$OUT/game-build.log" >&2
  echo "web: the game's web build failed (the whole log: $OUT/game-build.log)" >&2
  exit 1
fi

SITE="$OUT/site"
rm -rf "$SITE.tmp"
mkdir -p "$SITE.tmp"
cp "$OUT/game"/korvan.{html,js,wasm,data} "$OUT/game/page.js" "$OUT/game/synth_loader.js" "$SITE.tmp/"
cp "$(synth_file module)" "$SITE.tmp/"
cp "$HOST/icons/64x64/korvan-re.png" "$SITE.tmp/"
[ -f "$OUT/game/soundfont.sf2" ] && cp "$OUT/game/soundfont.sf2" "$SITE.tmp/"
mkdir -p "$SITE.tmp/licences"
cp "$(synth_file license-module)" "$SITE.tmp/licences/fluidsynth.txt"
[ -f /usr/share/doc/timgm6mb-soundfont/copyright ] &&
  cp /usr/share/doc/timgm6mb-soundfont/copyright "$SITE.tmp/licences/soundfont.txt"
# The file packager names the data package with a random id; the data's own hash, in the
# same form, still changes whenever the data does, and the same build gives the same files.
id=$(sha256sum "$SITE.tmp/korvan.data" | sed 's/^\(.\{8\}\)\(.\{4\}\)\(.\{4\}\)\(.\{4\}\)\(.\{12\}\).*/\1-\2-\3-\4-\5/')
sed -i "s/\"package_uuid\":\"[0-9a-f-]*\"/\"package_uuid\":\"$id\"/" "$SITE.tmp/korvan.js"
grep -q "\"package_uuid\":\"$id\"" "$SITE.tmp/korvan.js"
# Named by their digest, for browsers to keep for ever; then compressed beforehand,
# once, for the page's server (web/serve.py) to send as they are.
python3 web/digest_names.py "$SITE.tmp"
for f in "$SITE.tmp"/*.{data,wasm,js,html,sf2}; do gzip -9 -n -k "$f"; done
rm -rf "$SITE"
mv "$SITE.tmp" "$SITE"
echo "web: the page is in $SITE"

case $mode in
  build) ;;
  test)
    web/synth/test/run.sh "$OUT/synth-test"
    exec ./tests/web/run.sh "$SITE" "$HOST"
    ;;
  bench) exec ./tests/web/run.sh --bench "$SITE" ;;
  serve)
    echo "web: serving; open the address below, Ctrl+C stops"
    exec python3 web/serve.py "$SITE" --port "$port" --quiet
    ;;
esac
