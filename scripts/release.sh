#!/usr/bin/env bash
# Builds every package this machine can build into dist/, with a SHA256SUMS file:
# the Debian package, the relocatable Linux archive and, where the web tool chain is
# installed, the web site as a zip. (The Windows packages need a tool chain this
# script does not set up.) Two runs from the same commit give byte-identical packages:
# SOURCE_DATE_EPOCH is the commit's time, archive entries are sorted, owners and times fixed.
#   ./scripts/release.sh          build the packages
#   ./scripts/release.sh --check  build the Debian package and the archive, check their
#                                 contents, lintian, and play the archive moved into a
#                                 folder with spaces (no root, no download; for test.sh)
#   ./scripts/release.sh --test   --check, then as root: the same archive run as a
#                                 non-root user, the Debian package installed, played
#                                 and removed on a clean Debian 12 made with debootstrap
#                                 (cached in ~/.cache/korvan/), and a second build from
#                                 scratch (the web zip too) that must give the same bytes
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

mode=build
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  --test) mode=test ;;
  *)
    echo "release: unknown option $1 (see the top of $0)" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
need=""
wanted="dpkg-dev fakeroot xz-utils zip"
if [ "$mode" != build ]; then wanted="$wanted lintian"; fi
if [ "$mode" = test ]; then wanted="$wanted debootstrap"; fi
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  echo "release: installing$need"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $need >/dev/null
fi
./scripts/setup.sh >/dev/null

VERSION=$(sed -n 's/^project(korvan_re VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
DEB_VERSION=$VERSION-1
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release: the work tree has uncommitted changes; the packages are not those of $(git rev-parse --short HEAD)" >&2
fi
OUT=$ROOT/build-release
DIST=$ROOT/dist
DEB=korvan-re_${DEB_VERSION}_amd64.deb
TAR=korvan-re-$VERSION-linux-x86_64.tar.gz
WEBZIP=korvan-re-$VERSION-web.zip
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi

# Debian's hardening (all of it) and path-mapping flags, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS CXXFLAGS LDFLAGS CPPFLAGS
CFLAGS=$(dpkg-buildflags --get CFLAGS)
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$CFLAGS $CPPFLAGS"
CXXFLAGS="$CXXFLAGS $CPPFLAGS"

configure_and_build() {
  local dir=$1
  shift
  # The flags given each time: a build folder keeps the ones it was first configured with.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=OFF -DKRV_BENCH=OFF \
    -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
    -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs" >/dev/null
}

# Owners and permissions as a package has them; every time the commit's.
normalise_tree() {
  chmod -R u+rwX,go+rX,go-w "$1"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# One build folder serves both packages: between them only the install folders differ,
# which the program's data lookup is compiled with, so the second build recompiles that
# library alone.
BUILD=$OUT/build

build_deb() {
  local build=$BUILD stage=$OUT/deb-src/debian/korvan-re
  configure_and_build "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
    -DCMAKE_INSTALL_DATADIR=share/games
  rm -rf "$OUT/deb-src"
  DESTDIR=$stage cmake --install "$build" --strip >/dev/null
  local doc=$stage/usr/share/doc/korvan-re
  # Debian's own licence texts stand in for the copy; the news are the upstream changelog.
  rm "$doc/COPYING"
  gzip -9n "$stage/usr/share/man/man6/korvan-re.6"
  gzip -9nc NEWS.md >"$doc/changelog.gz"
  rm "$doc/NEWS.md"
  {
    printf 'korvan-re (%s) bookworm; urgency=medium\n\n' "$DEB_VERSION"
    printf '  * Release %s; what it brings is in changelog.gz.\n\n' "$VERSION"
    printf ' -- Korvan RE developers <korvan-re@korvanre.org>  %s\n' "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$doc/changelog.Debian.gz"
  strip --remove-section=.comment --remove-section=.note "$stage/usr/games/korvan-re"
  for lib in "$stage"/usr/lib/korvan-re/*.so.*; do
    [ -e "$lib" ] && strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib"
  done
  for path in usr/games/korvan-re usr/lib/korvan-re/libSDL3.so.0 usr/share/games/korvan-re/game/KORVAN.EXE \
    usr/share/games/korvan-re/tr/METINLER.TXT usr/share/applications/org.korvanre.KorvanRE.desktop \
    usr/share/metainfo/org.korvanre.KorvanRE.metainfo.xml usr/share/icons/hicolor/scalable/apps/korvan-re.svg \
    usr/share/man/man6/korvan-re.6.gz usr/share/doc/korvan-re/copyright usr/share/doc/korvan-re/changelog.gz; do
    if [ ! -f "$stage/$path" ]; then
      echo "release: the Debian package lacks /$path" >&2
      exit 1
    fi
  done
  if [ -e "$stage/usr/share/games/applications" ] || [ -e "$stage/usr/share/games/icons" ]; then
    echo "release: desktop files under /usr/share/games, where no desktop looks" >&2
    exit 1
  fi

  # Dependencies from the distribution's libraries; SDL3 is the package's own.
  mkdir -p "$OUT/deb-src/debian"
  printf 'Source: korvan-re\n\nPackage: korvan-re\nArchitecture: amd64\n' >"$OUT/deb-src/debian/control"
  local depends
  depends=$(cd "$OUT/deb-src" && dpkg-shlibdeps -O -l"$stage/usr/lib/korvan-re" \
    debian/korvan-re/usr/games/korvan-re debian/korvan-re/usr/lib/korvan-re/libSDL3.so.0 2>&1 |
    sed -n 's/^shlibs:Depends=//p')
  if [ -z "$depends" ]; then
    echo "release: dpkg-shlibdeps found no dependencies" >&2
    exit 1
  fi
  mkdir -p "$stage/DEBIAN"
  normalise_tree "$stage"
  (cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\n' | sort | xargs -d '\n' md5sum) \
    >"$stage/DEBIAN/md5sums"
  # SDL3 opens the display, sound and graphics libraries it finds at run time.
  cat >"$stage/DEBIAN/control" <<EOF
Package: korvan-re
Version: $DEB_VERSION
Architecture: amd64
Maintainer: Korvan RE developers <korvan-re@korvanre.org>
Installed-Size: $(du -sk --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends, timgm6mb-soundfont
Recommends: libx11-6, libxext6, libxcursor1, libxi6, libxrandr2, libxss1, libxfixes3, libxkbcommon0, libwayland-client0, libwayland-cursor0, libwayland-egl1, libdecor-0-0, libegl1, libgl1, libpulse0
Section: games
Priority: optional
Homepage: https://korvanre.org/
Description: 1990s brick-breaker game on today's desktop
 Korvan RE plays the 1990s brick-breaker Korvan from the player's own copy of
 the game (release 1.07 or 1.09): a paddle, balls, bricks, power-ups, a board
 editor and a high-score table, with a start menu, an in-game menu with a
 continue save, a Turkish translation and an optional CRT filter.
 .
 A free stand-in copy made by the project is installed with it, so that it can
 be played at once.
EOF
  normalise_tree "$stage"
  chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -Zxz -z9 --build "$stage" "$DIST/$DEB" >/dev/null
}

build_tar() {
  local build=$BUILD stage=$OUT/tar-stage
  configure_and_build "$build" -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_BINDIR=bin \
    -DCMAKE_INSTALL_DATADIR=share
  rm -rf "$stage"
  cmake --install "$build" --prefix "$stage/korvan-re" --strip >/dev/null
  strip --remove-section=.comment --remove-section=.note "$stage/korvan-re/bin/korvan-re"
  for lib in "$stage"/korvan-re/lib/korvan-re/*.so.*; do
    [ -e "$lib" ] && strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib"
  done
  normalise_tree "$stage"
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime -cf - korvan-re | gzip -9n >"$DIST/$TAR"
}

build_web_zip() {
  if ! command -v emcc >/dev/null; then
    echo "release: the web site SKIPPED: emscripten is not installed (./scripts/web.sh installs it)"
    return 0
  fi
  # The page is built with its own flags, not the desktop packages' Debian ones.
  env -u CFLAGS -u CXXFLAGS -u LDFLAGS -u CPPFLAGS KRV_HOST_BUILD="$BUILD" ./scripts/web.sh --build \
    >"$OUT/web.log" 2>&1 || {
    cat "$OUT/web.log" >&2
    exit 1
  }
  local stage=$OUT/web-stage
  rm -rf "$stage"
  mkdir -p "$stage"
  cp -a build-web/site "$stage/korvan-re-web"
  # (web.sh gives the data package the data's own hash as its id: the same bytes each build.)
  normalise_tree "$stage"
  rm -f "$DIST/$WEBZIP"
  (cd "$stage" && find korvan-re-web | sort | zip -q -X -9 -@ "$DIST/$WEBZIP")
}

build_all() {
  rm -rf "$DIST"
  mkdir -p "$DIST" "$OUT"
  build_deb
  build_tar
  if [ "$mode" != check ]; then build_web_zip; fi
  (cd "$DIST" && sha256sum -- * >SHA256SUMS)
}

# Plays the stand-in copy from the archive in a folder with spaces in its name, as the
# given user (empty: as whoever runs this), with a capture of the frames.
play_archive() {
  local user=$1 where=$OUT/archive\ run
  rm -rf "$where"
  mkdir -p "$where/unpacked here" "$where/user" "$where/frames"
  tar -C "$where/unpacked here" -xzf "$DIST/$TAR"
  local program=$where/unpacked\ here/korvan-re/bin/korvan-re run=()
  if [ -n "$user" ]; then
    chmod 0777 "$where/user" "$where/frames"
    chmod o+x "$OUT" "$where"
    run=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
  fi
  (cd / && env -i PATH=/usr/bin:/bin HOME=/nonexistent SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy \
    KRV_SANAL_SAAT=1 KRV_OTO=1 KRV_SURE=3000 KRV_KAYIT_ARALIK=1000 KRV_KAYIT="$where/frames" KRV_KAYIT_DIZIN="$where/user" \
    timeout 300 ${run[@]+"${run[@]}"} "$program" "$where/unpacked here/korvan-re/share/korvan-re/game" --hemen \
    >"$where/output.txt" 2>&1) || {
    cat "$where/output.txt" >&2
    echo "release: the archive's program did not play" >&2
    exit 1
  }
  if ! ls "$where/frames"/kare_*.bmp >/dev/null 2>&1 || [ ! -f "$where/user/tr/LOBBY.PCX" ]; then
    echo "release: the archive's program played no frames or found no translation" >&2
    exit 1
  fi
  echo "release: the archive plays from '$where/unpacked here'${user:+ as user $user}" \
    "($(ls "$where/frames" | wc -l) frames)"
}

run_lintian() {
  local report=$OUT/lintian.txt
  lintian --fail-on error --info "$DIST/$DEB" >"$report" 2>&1 || {
    cat "$report" >&2
    echo "release: lintian finds errors" >&2
    exit 1
  }
  echo "release: lintian: $(grep -c '^E:' "$report" || true) errors, $(grep -c '^W:' "$report" || true) warnings," \
    "$(grep -c '^I:' "$report" || true) notes (the list: build-release/lintian.txt)"
}

# A clean Debian 12 (debootstrap, cached), the package installed with apt, the stand-in
# played as a user, the package removed: nothing of it may stay.
clean_system_test() {
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvan/debian12-root
  local mirror
  mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  mirror=${mirror:-http://deb.debian.org/debian}
  if [ ! -f "$cache/.complete" ]; then
    echo "release: making a clean Debian 12 with debootstrap into $cache"
    rm -rf "$cache"
    mkdir -p "$(dirname "$cache")"
    debootstrap --variant=minbase bookworm "$cache" "$mirror" >"$OUT/debootstrap.log" 2>&1 || {
      tail -20 "$OUT/debootstrap.log" >&2
      exit 1
    }
    touch "$cache/.complete"
  fi
  local sys=$OUT/clean-debian12
  rm -rf "$sys"
  cp -a "$cache" "$sys"
  cp /etc/resolv.conf "$sys/etc/resolv.conf"
  mount -t proc proc "$sys/proc"
  trap 'umount "'"$sys"'/proc" 2>/dev/null || true' EXIT
  cp "$DIST/$DEB" "$sys/tmp/"
  in_sys() { chroot "$sys" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
  list_files() {
    in_sys find / -xdev \( -path /proc -o -path /tmp -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \
      -o -path /var/log -o -path /home -o -path /etc/ld.so.cache \) -prune -o -print | sort
  }
  list_files >"$OUT/files-before.txt"
  in_sys apt-get update -qq >/dev/null
  in_sys apt-get install -y -qq "/tmp/$DEB" >"$OUT/apt-install.log" 2>&1 || {
    cat "$OUT/apt-install.log" >&2
    exit 1
  }
  # Every package that came from somewhere other than Debian's archive would show here.
  if in_sys apt list --installed 2>/dev/null | grep -v '^Listing' | grep -v 'korvan-re' | grep -q ',local\]\|\[installed,local'; then
    echo "release: packages from outside Debian's archive were installed" >&2
    exit 1
  fi
  in_sys dpkg -L korvan-re >"$OUT/dpkg-L.txt"
  in_sys useradd -m player
  mkdir -p "$sys/home/player/frames"
  in_sys chown player "/home/player/frames"
  in_sys runuser -u player -- env HOME=/home/player SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy \
    KRV_SANAL_SAAT=1 KRV_OTO=1 KRV_SURE=3000 KRV_KAYIT_ARALIK=1000 KRV_KAYIT=/home/player/frames \
    /usr/games/korvan-re /usr/share/games/korvan-re/game --hemen >"$OUT/clean-play.log" 2>&1 || {
    cat "$OUT/clean-play.log" >&2
    echo "release: the installed program did not play on the clean system" >&2
    exit 1
  }
  local frames
  frames=$(ls "$sys/home/player/frames" | wc -l)
  [ "$frames" -gt 0 ] || {
    echo "release: the installed program captured no frames" >&2
    exit 1
  }
  in_sys apt-get remove -y -qq korvan-re >/dev/null
  list_files >"$OUT/files-after.txt"
  local left=""
  while read -r path; do
    [ -d "$sys$path" ] && continue
    if [ -e "$sys$path" ] || [ -L "$sys$path" ]; then left="$left $path"; fi
  done <"$OUT/dpkg-L.txt"
  if [ -n "$left" ] || grep -q 'korvan' "$OUT/files-after.txt"; then
    echo "release: the removed package left:$left $(grep korvan "$OUT/files-after.txt" | tr '\n' ' ')" >&2
    exit 1
  fi
  umount "$sys/proc"
  trap - EXIT
  echo "release: clean Debian 12: installed ($(grep -c . "$OUT/dpkg-L.txt") paths), played as a user" \
    "($frames frames), removed without a trace"
}

build_all
if [ "$mode" = build ]; then
  echo "release: packages in dist/:"
  (cd "$DIST" && ls -l -- *)
  exit 0
fi

run_lintian
play_archive ""
if [ "$mode" = check ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "release: --test needs root for the clean system (debootstrap, chroot)" >&2
  exit 1
fi
play_archive 65534
clean_system_test
mkdir -p "$OUT/first"
cp "$DIST"/* "$OUT/first/"
rm -rf "$BUILD" build-web/game
build_all
for f in "$OUT/first"/*; do
  if ! cmp -s "$f" "$DIST/$(basename "$f")"; then
    echo "release: $(basename "$f") differs between two builds of the same commit" >&2
    exit 1
  fi
done
echo "release: a second build from scratch gave byte-identical packages"
