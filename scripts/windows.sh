#!/usr/bin/env bash
# The game on 64-bit Windows, cross-built on Debian: installs Debian's MinGW-w64 tool
# chain, Wine and NSIS, builds SDL3 for Windows from Debian's own source package into the
# cache, builds the program into build-win/ with the DLLs it needs beside it, and tests
# it under Wine or packs it.
#   ./scripts/windows.sh --build     build only; the program is build-win/dist/korvan-re.exe
#   ./scripts/windows.sh --test      build, then play and check it under Wine
#   ./scripts/windows.sh --package   build, then the zip and the installer in build-win/
# KRV_HOST_BUILD=DIR reuses a desktop build folder for the stand-in copy and the files
# derived from it (default: build-win/host, built here).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

mode=build
case ${1:-} in
  --build | "") mode=build ;;
  --test) mode="test" ;;
  --package) mode=package ;;
  *)
    echo "windows: unknown option $1 (see the top of $0)" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
# The POSIX-threads compilers (std::thread), the resource compiler, zlib for Windows;
# Wine for the tests and NSIS for the installer.
wanted="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev"
wanted="$wanted binutils-mingw-w64-x86-64 cmake ninja-build zip"
if [ "$mode" != build ]; then wanted="$wanted wine wine64"; fi
if [ "$mode" = package ]; then wanted="$wanted nsis"; fi
missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "windows: installing$missing"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
./scripts/setup.sh >/dev/null

# nproc respects the CPU affinity; the machine is shared, so at most four jobs.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/korvan/deps"
OUT="$ROOT/build-win"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$OUT" "$CACHE_ROOT"

# The cached builds are named by the compiler's package version and the tool-chain
# file's digest, so either one changing builds them again.
MINGW_VERSION=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix | tr -c 'A-Za-z0-9.\n' '_')
KEY="gcc$MINGW_VERSION-$(sha256sum "$TOOLCHAIN" | cut -c1-12)"

# SDL3 for Windows, from the source package the Linux build uses. Debian's source
# leaves out the compiled Direct3D and Vulkan shaders (and its MinGW headers are older
# than SDL's Direct3D 12 code): the OpenGL and software renderers remain, which are the
# ones the program chooses between, and the program uses no GPU API.
SDL_VERSION=3.2.10
SDL_WIN="$CACHE_ROOT/sdl3-$SDL_VERSION-win64-$KEY"
if [ ! -f "$SDL_WIN/bin/SDL3.dll" ]; then
  echo "windows: building SDL3 $SDL_VERSION for Windows into $SDL_WIN"
  work=$(mktemp -d)
  src=$(./scripts/debian-source.sh libsdl3 trixie "$work" "$SDL_VERSION+ds-1" 2>/dev/null)
  rm -rf "$SDL_WIN.tmp"
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF \
    -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF -DSDL_RENDER_VULKAN=OFF -DSDL_GPU=OFF \
    -DCMAKE_INSTALL_PREFIX="$SDL_WIN.tmp" >/dev/null
  cmake --build "$work/build" -j"$jobs" >/dev/null
  cmake --install "$work/build" >/dev/null
  rm -rf "$SDL_WIN" "$work"
  mv "$SDL_WIN.tmp" "$SDL_WIN"
  # The installed package names its own prefix; it moved.
  grep -rl "$SDL_WIN.tmp" "$SDL_WIN" | xargs -r sed -i "s|$SDL_WIN.tmp|$SDL_WIN|g"
fi

# The desktop build's tools make the stand-in copy and what is derived from it.
HOST=${KRV_HOST_BUILD:-$OUT/host}
if [ ! -f "$HOST/generated/release_data.cpp" ] || [ "$HOST" = "$OUT/host" ]; then
  cmake -S . -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=OFF -DKRV_BENCH=OFF >/dev/null
  cmake --build "$HOST" -j"$jobs" --target korvan >/dev/null
fi
HOST=$(cd "$HOST" && pwd)

# The SoundFont synthesizer for Windows, where its own script is there to build it: it
# prints the folder holding libfluidsynth-3.dll and the DLLs that library needs.
# The tests take it only when it is already built (they fetch and build nothing); a build
# or a package tries to build it, and goes on without it, saying why, where it cannot.
SYNTH_DLLS=""
if [ -x scripts/windows-fluidsynth.sh ]; then
  if [ "$mode" = test ]; then
    SYNTH_DLLS=$(./scripts/windows-fluidsynth.sh --print 2>/dev/null | tail -n 1) || SYNTH_DLLS=""
  else
    SYNTH_DLLS=$(./scripts/windows-fluidsynth.sh 2>"$OUT/fluidsynth.log" | tail -n 1) || {
      SYNTH_DLLS=""
      echo "windows: the SoundFont synthesizer is not built, so the system synthesizer plays the music:" \
        "$(grep -v '^$' "$OUT/fluidsynth.log" | tail -n 1)"
    }
  fi
  [ -f "$SYNTH_DLLS/libfluidsynth-3.dll" ] || SYNTH_DLLS=""
fi

# The program for Windows.
cmake -S windows -B "$OUT/game" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DKRV_HOST_BUILD="$HOST" \
  -DKRV_SDL3_WIN="$SDL_WIN" >/dev/null
if ! cmake --build "$OUT/game" -j"$jobs" >"$OUT/game-build.log" 2>&1; then
  tail -n 30 "$OUT/game-build.log" >&2
  echo "windows: the program's Windows build failed (the whole log: $OUT/game-build.log)" >&2
  exit 1
fi

# The program's folder as it is installed: the program and its DLLs, the stand-in copy
# and the translation source beside it, and the synthesizer's DLLs where they were built.
DIST="$OUT/dist"
rm -rf "$DIST.tmp"
mkdir -p "$DIST.tmp/tr"
cp "$OUT/game/korvan-re.exe" "$SDL_WIN/bin/SDL3.dll" "$DIST.tmp/"
cp -r "$HOST/standin/game" "$DIST.tmp/game"
cp "$HOST/tr/METINLER.TXT" "$DIST.tmp/tr/"
# (A SoundFont for it is not shipped yet: the program looks for one in Linux's places only.)
if [ -n "$SYNTH_DLLS" ]; then cp "$SYNTH_DLLS"/*.dll "$DIST.tmp/"; fi
rm -rf "$DIST"
mv "$DIST.tmp" "$DIST"
echo "windows: the program is in $DIST"

case $mode in
  build) ;;
  test)
    cmake --build "$OUT/game" -j"$jobs" --target krv_replace_check >>"$OUT/game-build.log" 2>&1 || {
      tail -n 30 "$OUT/game-build.log" >&2
      exit 1
    }
    exec ./tests/windows/run.sh "$DIST" "$HOST" "$OUT"
    ;;
  package)
    ./scripts/windows-package.sh "$DIST" "$OUT"
    VERSION=$(sed -n 's/^project(korvan_re VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
    exec ./tests/windows/installer.sh "$OUT/korvan-re-$VERSION-win64-setup.exe" "$OUT"
    ;;
esac
