#!/usr/bin/env bash
# Installs what building and playing need from Debian's packages, and builds SDL3 from
# Debian's own source package into a cache outside the repository when the
# distribution offers no binary package. `setup.sh --test` adds the test tools.
# Idempotent; quiet when all is present.
set -euo pipefail

WITH_TESTS=0
if [ "${1:-}" = "--test" ]; then WITH_TESTS=1; fi

SDL_VERSION=3.2.10
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/korvan/deps"
SDL_PREFIX="$CACHE_ROOT/sdl3-$SDL_VERSION"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

# Building and playing: the compilers, the libraries, the icon renderers, the box
# font and a General MIDI SoundFont for systems without a MIDI synthesizer.
PACKAGES=(
  build-essential cmake ninja-build pkgconf xz-utils
  libfluidsynth-dev zlib1g-dev libssl-dev libasound2-dev
  libfreetype-dev fonts-dejavu-core librsvg2-bin imagemagick timgm6mb-soundfont
)
# Testing: the test and benchmark libraries, formatting, the fuzzing tool chain, a virtual
# display, sound analysis and the desktop-file validators.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-format clang-14 libclang-rt-14-dev
  xvfb xauth sox desktop-file-utils appstream man-db
)
SDL_BUILD_DEPS=(
  libx11-dev libxext-dev libxcursor-dev libxi-dev libxrandr-dev libxss-dev libxfixes-dev
  libxkbcommon-dev libwayland-dev wayland-protocols libegl-dev libgl-dev libgles-dev
  libdrm-dev libgbm-dev libpulse-dev libasound2-dev libpipewire-0.3-dev libdbus-1-dev
  libudev-dev libdecor-0-dev
)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

install_packages() {
  local need
  need=$(missing_packages "$@")
  [ -z "$need" ] && return 0
  echo "setup: installing $(echo $need | tr '\n' ' ')"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $need >/dev/null
}

install_packages "${PACKAGES[@]}"
if [ "$WITH_TESTS" = "1" ]; then install_packages "${TEST_PACKAGES[@]}"; fi

# SDL3: the distribution's package when there is one.
if pkg-config --exists 'sdl3 >= 3.2' 2>/dev/null; then exit 0; fi
if [ -f "$SDL_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ]; then exit 0; fi
if apt-cache show libsdl3-dev >/dev/null 2>&1; then
  install_packages libsdl3-dev
  exit 0
fi

# No binary package: fetch Debian's trixie source package with a private apt
# configuration (the system's apt sources stay untouched) and build it.
install_packages "${SDL_BUILD_DEPS[@]}"
echo "setup: building SDL3 $SDL_VERSION into $SDL_PREFIX"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
src=$("$(dirname "$0")/debian-source.sh" libsdl3 trixie "$WORK" "$SDL_VERSION+ds-1" 2>/dev/null)
cmake -S "$src" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
  -DSDL_INSTALL_TESTS=OFF -DSDL_X11=ON -DSDL_WAYLAND=ON -DSDL_PULSEAUDIO=ON -DSDL_PIPEWIRE=ON \
  -DSDL_ALSA=ON -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX.tmp" >/dev/null
cmake --build "$WORK/build" -j"$(nproc)" >/dev/null
rm -rf "$SDL_PREFIX.tmp"
cmake --install "$WORK/build" >/dev/null
mkdir -p "$CACHE_ROOT"
rm -rf "$SDL_PREFIX"
mv "$SDL_PREFIX.tmp" "$SDL_PREFIX"
echo "setup: SDL3 ready in $SDL_PREFIX"
