#!/usr/bin/env bash
# debian-source.sh PACKAGE SUITE DEST [VERSION]: fetches Debian's source package
# PACKAGE from SUITE with a private apt configuration (the system's apt sources stay
# untouched) and unpacks its upstream tarball into DEST; prints the source folder.
set -euo pipefail
package=$1
suite=$2
dest=$3
version=${4:-}

uri=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
  uri=$(awk '$1 == "deb" && $2 !~ /security/ {print ($2 ~ /^\[/ ? $3 : $2); exit}' /etc/apt/sources.list)
fi
if [ -z "$uri" ]; then
  echo "setup: no Debian package address found in the apt sources" >&2
  exit 1
fi

mkdir -p "$dest"
chmod 755 "$dest"
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
cat >"$work/src.sources" <<SRC
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
APT_OPTS=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
apt-get "${APT_OPTS[@]}" -qq update
(cd "$dest" && { [ -n "$version" ] && apt-get "${APT_OPTS[@]}" -qq source --download-only "$package=$version" \
  >/dev/null 2>&1 || apt-get "${APT_OPTS[@]}" -qq source --download-only "$package" >/dev/null; })
orig=$(ls "$dest"/"${package}"_*.orig.tar.* | head -n 1)
top=$( (tar -tf "$orig" || true) | head -n 1 | cut -d/ -f1)
tar -C "$dest" -xf "$orig"
echo "$dest/$top"
