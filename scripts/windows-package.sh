#!/usr/bin/env bash
# windows-package.sh PROGRAM_FOLDER OUT: the Windows packages of the program folder that
# ./scripts/windows.sh built (it runs this for --package): OUT/korvan-re-VERSION-win64.zip
# and the per-user NSIS installer OUT/korvan-re-VERSION-win64-setup.exe. The same commit
# gives the same bytes: every time is the commit's, every list sorted.
set -euo pipefail
cd "$(dirname "$0")/.."
DIST=$(cd "$1" && pwd)
OUT=$(cd "$2" && pwd)
VERSION=$(sed -n 's/^project(korvan_re VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
NAME=korvan-re-$VERSION-win64
ZIP=$NAME.zip
SETUP=$NAME-setup.exe

# The package's folder: the program folder, the README and the licence as Windows
# editors read them (CRLF line ends).
stage="$OUT/package/$NAME"
rm -rf "$OUT/package"
mkdir -p "$stage"
cp -r "$DIST"/. "$stage/"
sed 's/$/\r/' README.md >"$stage/README.txt"
sed 's/$/\r/' COPYING >"$stage/COPYING.txt"
chmod -R u+rwX,go+rX,go-w "$stage"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

rm -f "$OUT/$ZIP"
(cd "$OUT/package" && find "$NAME" | LC_ALL=C sort | zip -q -X -9 -@ "$OUT/$ZIP")

# The installer's file lists, sorted: what it installs is what its uninstaller removes.
lists="$OUT/package/lists"
mkdir -p "$lists"
: >"$lists/install.nsh"
: >"$lists/uninstall.nsh"
(cd "$stage" && find . -type d | LC_ALL=C sort) | while read -r dir; do
  rel=${dir#./}
  win=${rel//\//\\}
  if [ "$dir" = . ]; then echo "SetOutPath \"\$INSTDIR\"" >>"$lists/install.nsh"; else
    echo "SetOutPath \"\$INSTDIR\\$win\"" >>"$lists/install.nsh"
  fi
  (cd "$stage/$dir" && find . -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
    file=${file#./}
    src=$([ "$dir" = . ] && echo "$file" || echo "$rel/$file")
    echo "File \"$stage/$src\"" >>"$lists/install.nsh"
    echo "Delete \"\$INSTDIR\\${src//\//\\}\"" >>"$lists/uninstall.nsh"
  done
done
(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r dir; do
  rel=${dir#./}
  echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$lists/uninstall.nsh"
done

makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DLISTS="$lists" -DOUTFILE="$OUT/$SETUP" \
  -DLICENCE="$stage/COPYING.txt" -DICON="$OUT/game/korvan-re.ico" windows/installer.nsi >"$OUT/package/makensis.log" || {
  cat "$OUT/package/makensis.log" >&2
  exit 1
}
touch -d "@$SOURCE_DATE_EPOCH" "$OUT/$ZIP" "$OUT/$SETUP"
for f in "$OUT/$ZIP" "$OUT/$SETUP"; do
  echo "windows: $(basename "$f"): $(stat -c %s "$f") bytes, sha256 $(sha256sum "$f" | cut -d' ' -f1)"
done
