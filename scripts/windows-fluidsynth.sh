#!/usr/bin/env bash
# FluidSynth for 64-bit Windows, cross-built on Debian from Debian's source packages with
# only what a synthesizer rendering into the game's own mixer needs: no audio or MIDI
# drivers, no libsndfile, OpenMP, readline or SDL. Its GLib comes from Debian's glib2.0,
# built with Meson (cmake/windows-deps-cross.ini) on libffi, pcre2 and libintl (gettext)
# from their Debian source packages and zlib from libz-mingw-w64-dev.
#   ./scripts/windows-fluidsynth.sh           build what is missing; the last line is the
#                                             folder holding libfluidsynth-3.dll and every
#                                             DLL it needs
#   ./scripts/windows-fluidsynth.sh --print   build nothing; print that folder (exit 1 if
#                                             it is not built yet)
#   ./scripts/windows-fluidsynth.sh --check   build, then check the result under Wine
#                                             (tests/windows)
# GLib gets Debian's patches. It and its libraries are cached on their own
# (glib-VERSION-win64-KEY), so a FluidSynth that cannot be had does not cost their build
# again. Both keys digest the tool chain's versions and the files that decide the build
# (this script and its cross files).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

mode=build
case ${1:-} in
  "") ;;
  --print) mode=print ;;
  --check) mode=check ;;
  *)
    echo "windows-fluidsynth: unknown option $1 (see the top of $0)" >&2
    exit 2
    ;;
esac

HOST=x86_64-w64-mingw32
CC_WIN=$HOST-gcc-posix
MINGW_LIB=/usr/$HOST/lib
CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/korvan/deps"

# The versions: the FluidSynth the Linux build links, and bookworm's GLib and its helpers.
FS_DEBIAN_VERSION=$(dpkg-query -W -f='${Version}' libfluidsynth-dev 2>/dev/null || true)
FS_DEBIAN_VERSION=${FS_DEBIAN_VERSION:-2.3.1-2}
FS_VERSION=${FS_DEBIAN_VERSION%-*}
GLIB_VERSION=2.74.6

tool_versions() {
  "$CC_WIN" --version 2>/dev/null | head -n 1
  dpkg-query -W -f='${Package} ${Version}\n' mingw-w64-x86-64-dev libz-mingw-w64-dev meson 2>/dev/null || true
}
KEY=$({
  tool_versions
  cat "$ROOT/scripts/windows-fluidsynth.sh" "$ROOT/cmake/windows-deps-cross.ini" \
    "$ROOT/cmake/windows-deps-toolchain.cmake"
} | sha256sum | cut -c1-12)
GLIB_OUT="$CACHE_ROOT/glib-$GLIB_VERSION-win64-$KEY"
FS_OUT="$CACHE_ROOT/fluidsynth-$FS_VERSION-win64-$KEY"
FS_DLL_GLOB="libfluidsynth-*.dll"

if [ "$mode" = print ]; then
  # shellcheck disable=SC2086
  if ! ls "$FS_OUT"/bin/$FS_DLL_GLOB >/dev/null 2>&1; then
    echo "windows-fluidsynth: not built yet ($FS_OUT); run $0" >&2
    echo "$FS_OUT/bin"
    exit 1
  fi
  echo "$FS_OUT/bin"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
wanted="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev \
  meson ninja-build pkgconf cmake make libfluidsynth-dev"
[ "$mode" = check ] && wanted="$wanted wine wine64 timgm6mb-soundfont gcc"
missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "windows-fluidsynth: installing$missing" >&2
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# nproc respects the CPU affinity; the machine is shared, so at most four jobs.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
mkdir -p "$CACHE_ROOT"
# Build folders go when the script ends, whichever way; a failed build's log stays beside
# the cache folder it was for.
work=""
CHECK=""
cleanup() {
  # Wine's server for the check's prefix still holds files there for a moment.
  if [ -n "$CHECK" ] && [ -d "$CHECK/wine" ]; then WINEPREFIX="$CHECK/wine" wineserver -k 2>/dev/null || true; fi
  rm -rf "$work" "$CHECK"
}
trap cleanup EXIT

# Runs a build step quietly into LOG; on failure shows the log's end and stops.
step() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "windows-fluidsynth: failed: $* (the whole log: $log)" >&2
    exit 1
  fi
}

fetch() { ./scripts/debian-source.sh "$1" bookworm "$2" ${3:+"$3"} 2>/dev/null; }

# Copies into DEST every DLL that FILE needs, and theirs, found among the built libraries,
# Debian's zlib1.dll and the tool chain's runtime; the rest are Windows' own.
GCC_RUNTIME=/usr/lib/gcc/$HOST/$($CC_WIN -dumpversion 2>/dev/null || echo none)
copy_needed_dlls() {
  local file=$1 dest=$2 name dir
  for name in $($HOST-objdump -p "$file" | awk '/DLL Name:/ {print $3}'); do
    [ -f "$dest/$name" ] && continue
    for dir in "$GLIB_OUT/bin" "$MINGW_LIB" "$GCC_RUNTIME"; do
      if [ -f "$dir/$name" ]; then
        cp "$dir/$name" "$dest/"
        copy_needed_dlls "$dest/$name" "$dest"
        break
      fi
    done
  done
}

# Applies, in their series' order, the patches of the Debian source package PACKAGE
# (its debian tarball in FOLDER) to its unpacked upstream source SRC.
debian_patches() {
  local log=$1 src=$2 folder=$3 package=$4 patch opt
  tar -C "$src" -xf "$(find "$folder" -maxdepth 1 -name "${package}_*.debian.tar.*" | head -n 1)"
  [ -f "$src/debian/patches/series" ] || return 0
  while read -r patch opt; do
    case $patch in '' | '#'*) continue ;; esac
    # shellcheck disable=SC2086
    step "$log" patch -d "$src" ${opt:--p1} --batch -s -i "debian/patches/$patch"
  done <"$src/debian/patches/series"
}

# GLib and the libraries it needs. libffi, pcre2 and libintl are built static and end up
# inside GLib's DLLs; zlib stays Debian's zlib1.dll. GLib 2.74 links libintl whatever its
# nls option says (without it, Meson would download a stand-in subproject).
build_glib() {
  local prefix log="$GLIB_OUT.log" src
  work=$(mktemp -d)
  prefix="$GLIB_OUT.tmp"
  : >"$log"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  echo "windows-fluidsynth: building GLib $GLIB_VERSION and its libraries into $GLIB_OUT" >&2
  local conf=(--host="$HOST" --prefix="$prefix" --disable-shared --enable-static CC="$CC_WIN")

  src=$(fetch libffi "$work/libffi")
  step "$log" sh -c "cd '$src' && ./configure ${conf[*]} --disable-docs --disable-multi-os-directory"
  step "$log" make -C "$src" -j"$jobs" install

  src=$(fetch pcre2 "$work/pcre2")
  step "$log" sh -c "cd '$src' && ./configure ${conf[*]} --disable-pcre2grep-jit --disable-jit"
  step "$log" make -C "$src" -j"$jobs" install-libLTLIBRARIES install-nodist_includeHEADERS \
    install-includeHEADERS install-pkgconfigDATA

  src=$(fetch gettext "$work/gettext")
  step "$log" sh -c "cd '$src/gettext-runtime' && ./configure ${conf[*]} --disable-libasprintf \
    --disable-java --disable-csharp --disable-c++ --disable-openmp --without-libiconv-prefix \
    --without-libintl-prefix --with-included-gettext"
  step "$log" make -C "$src/gettext-runtime/intl" -j"$jobs" install

  src=$(fetch glib2.0 "$work/glib")
  if [ "${src##*/}" != "glib-$GLIB_VERSION" ]; then
    echo "windows-fluidsynth: bookworm's GLib is now ${src##*/}, not $GLIB_VERSION; update GLIB_VERSION" >&2
    exit 1
  fi
  # Debian's changes to libffi, pcre2 and gettext touch only their own build and installed
  # layout, not the code linked here; GLib's carry security fixes.
  debian_patches "$log" "$src" "$work/glib" glib2.0
  cat >"$work/where.ini" <<INI
[properties]
pkg_config_libdir = ['$prefix/lib/pkgconfig', '$MINGW_LIB/pkgconfig']

[built-in options]
c_args = ['-I$prefix/include']
cpp_args = ['-I$prefix/include']
c_link_args = ['-L$prefix/lib']
cpp_link_args = ['-L$prefix/lib']
INI
  step "$log" meson setup "$work/glib-build" "$src" --cross-file "$ROOT/cmake/windows-deps-cross.ini" \
    --cross-file "$work/where.ini" --prefix "$prefix" --buildtype release --wrap-mode nodownload \
    --default-library shared -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false \
    -Dgtk_doc=false -Dlibelf=disabled -Dsysprof=disabled -Dxattr=false -Dselinux=disabled
  step "$log" ninja -C "$work/glib-build" -j"$jobs"
  step "$log" meson install -C "$work/glib-build" --strip
  rm -rf "$GLIB_OUT"
  mv "$prefix" "$GLIB_OUT"
  # The installed pkg-config files name the folder they were built in; it moved.
  grep -rlI "$prefix" "$GLIB_OUT/lib/pkgconfig" | xargs -r sed -i "s|$prefix|$GLIB_OUT|g"
  rm -rf "$work" "$log"
}

build_fluidsynth() {
  local prefix log="$FS_OUT.log" src off=()
  work=$(mktemp -d)
  prefix="$FS_OUT.tmp"
  : >"$log"
  echo "windows-fluidsynth: building FluidSynth $FS_VERSION into $FS_OUT" >&2
  if ! src=$(fetch fluidsynth "$work/fluidsynth" "$FS_DEBIAN_VERSION"); then
    rm -f "$log"
    echo "windows-fluidsynth: Debian's fluidsynth $FS_VERSION source package cannot be fetched" \
      "from this machine's Debian archive; GLib is ready in $GLIB_OUT" >&2
    exit 1
  fi
  debian_patches "$log" "$src" "$work/fluidsynth" fluidsynth
  rm -rf "$prefix"
  # The synthesizer renders into the game's own mixer: every driver and extra off.
  for o in alsa aufile dbus dsound ipv6 jack ladspa lash libinstpatch libsndfile midishare network \
    oboe opensles openmp oss pipewire portaudio pulseaudio readline sdl2 systemd wasapi waveout winmidi \
    coreaudio coremidi framework dart kai; do
    off+=("-Denable-$o=OFF")
  done
  step "$log" env PKG_CONFIG_LIBDIR="$GLIB_OUT/lib/pkgconfig:$MINGW_LIB/pkgconfig" \
    cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/windows-deps-toolchain.cmake" -DKRV_WIN_PREFIX="$GLIB_OUT" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON "${off[@]}"
  step "$log" cmake --build "$work/build" -j"$jobs"
  step "$log" cmake --install "$work/build" --strip
  local dll
  for dll in "$prefix"/bin/$FS_DLL_GLOB; do copy_needed_dlls "$dll" "$prefix/bin"; done
  rm -rf "$FS_OUT"
  mv "$prefix" "$FS_OUT"
  rm -rf "$work" "$log"
}

# The checks under Wine, in a prefix of their own inside CHECK (removed afterwards).
wine_run() { WINEPREFIX="$CHECK/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@"; }
win_path() { WINEPREFIX="$CHECK/wine" WINEDEBUG=-all winepath -w "$1" 2>/dev/null; }
SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2

check_glib() {
  local dir="$CHECK/glib"
  mkdir -p "$dir" "$CHECK/scratch"
  # shellcheck disable=SC2046
  "$CC_WIN" -std=c11 -O2 -Wall -Wextra -Werror "$ROOT/tests/windows/glib_check.c" -o "$dir/glib_check.exe" \
    $(PKG_CONFIG_LIBDIR="$GLIB_OUT/lib/pkgconfig:$MINGW_LIB/pkgconfig" pkg-config --cflags --libs glib-2.0)
  copy_needed_dlls "$dir/glib_check.exe" "$dir"
  wine_run "$dir/glib_check.exe" "$(win_path "$SOUNDFONT")" "$(win_path "$CHECK/scratch")" | tr -d '\r'
}

# The same note from the Windows DLL under Wine and from Debian's Linux library: their
# RMS must agree within 5 %.
check_synth() {
  local dir="$CHECK/synth" dll linux windows
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  dll=$(find "$FS_OUT/bin" -maxdepth 1 -name "$FS_DLL_GLOB" | head -n 1)
  "$CC_WIN" -std=c11 -O2 -Wall -Wextra -Werror "$ROOT/tests/windows/synth_render.c" -o "$dir/synth_render.exe"
  gcc -std=c11 -O2 -Wall -Wextra -Werror "$ROOT/tests/windows/synth_render.c" -o "$dir/synth_render" -ldl -lm
  linux=$("$dir/synth_render" libfluidsynth.so.3 "$SOUNDFONT" | awk '{print $2}')
  windows=$(wine_run "$dir/synth_render.exe" "$(win_path "$dll")" "$(win_path "$SOUNDFONT")" | tr -d '\r' |
    awk '{print $2}')
  echo "windows-fluidsynth: the note's RMS: Linux $linux, Windows $windows"
  awk -v l="$linux" -v w="$windows" 'BEGIN { d = w - l; if (d < 0) d = -d; exit !(l > 0 && d <= 0.05 * l) }'
}

[ -f "$GLIB_OUT/lib/pkgconfig/glib-2.0.pc" ] || build_glib
if [ "$mode" = check ]; then
  [ -f "$SOUNDFONT" ] || { echo "windows-fluidsynth: $SOUNDFONT is missing" >&2; exit 1; }
  CHECK=$(mktemp -d)
  check_glib >&2
fi
# shellcheck disable=SC2086
ls "$FS_OUT"/bin/$FS_DLL_GLOB >/dev/null 2>&1 || build_fluidsynth
if [ "$mode" = check ] && ! check_synth >&2; then
  echo "windows-fluidsynth: the Windows synthesizer's note differs from Linux's by more than 5 %" >&2
  exit 1
fi
echo "$FS_OUT/bin"
