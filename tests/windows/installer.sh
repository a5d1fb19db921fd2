#!/usr/bin/env bash
# The installer under Wine (./scripts/windows.sh --package runs this):
#   tests/windows/installer.sh SETUP.EXE OUT
# Installs silently into a fresh Wine prefix in OUT, plays the installed stand-in copy
# with the installed program (virtual time, one capture, the saves in the per-user
# folder SDL names), then uninstalls: what was installed goes, the saves stay.
set -euo pipefail
SETUP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
OUT=$(mkdir -p "$2" && cd "$2" && pwd)
export WINEPREFIX="$OUT/wine-install" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for name in $(compgen -e | grep '^KRV_' || true); do unset "$name"; done
rm -rf "$WINEPREFIX" "$OUT/install-run"
wineboot -i >/dev/null 2>&1
# The new prefix's services settle first.
wineserver -w
user_dir=""
for dir in "$WINEPREFIX/drive_c/users"/*/; do
  [ "$(basename "$dir")" = Public ] || user_dir=$dir
done
installed="${user_dir}AppData/Local/Programs/Korvan RE"
menu="${user_dir}AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Korvan RE.lnk"
saves="${user_dir}AppData/Roaming/Korvan-Recomp/Korvan"
failures=0
fail() {
  echo "installer test FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "installer test: $*"; }
uninstall_key() { grep -c 'CurrentVersion\\\\Uninstall\\\\KorvanRE\]' "$WINEPREFIX/user.reg" || true; }

timeout -k 10 300 wine "$SETUP" /S
wineserver -w
if [ -f "$installed/korvan-re.exe" ] && [ -f "$installed/game/KORVAN.EXE" ] && [ -f "$installed/uninstall.exe" ] &&
  [ -f "$menu" ] && [ "$(uninstall_key)" = 1 ]; then
  pass "/S installed the program, the stand-in copy, the Start-menu entry and the uninstaller (listed for this user)"
else
  fail "/S left: program $([ -f "$installed/korvan-re.exe" ] && echo yes || echo no), menu entry $([ -f "$menu" ] && echo yes || echo no), uninstall key $(uninstall_key)"
fi

mkdir -p "$OUT/install-run/kareler"
env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  KRV_SANAL_SAAT=1 KRV_SENTEZ=0 KRV_MIDI_LOG="$OUT/install-run/midi.log" KRV_KAYIT="$OUT/install-run/kareler" \
  KRV_KAYIT_ARALIK=2500 KRV_GIRDI="1000:K0D;1050:U0D;3000:K20;3050:U20" KRV_SURE=5000 \
  timeout -k 10 300 wine "$installed/korvan-re.exe" "$installed/game" --pencere >"$OUT/install-run/out.txt" 2>&1 || fail "the installed program ended with $?"
captures=$(find "$OUT/install-run/kareler" -name 'kare_*.bmp' | wc -l)
if [ "$captures" -ge 1 ] && [ -s "$OUT/install-run/midi.log" ] && [ -f "$saves/ayarlar.ini" ]; then
  pass "the installed program played the installed stand-in copy ($captures captures, music logged, settings saved in %APPDATA%\\Korvan-Recomp\\Korvan)"
else
  fail "the installed program left $captures captures, saves: $( (find "$saves" -type f 2>/dev/null || true) | tr '\n' ' ')"
fi

timeout -k 10 300 wine "$installed/uninstall.exe" /S
wineserver -w
left=$( (find "$installed" 2>/dev/null || true) | head -n 5 | tr "\n" " ")
if [ -z "$left" ] && [ ! -e "$menu" ] && [ "$(uninstall_key)" = 0 ] && [ -f "$saves/ayarlar.ini" ]; then
  pass "the uninstaller removed the program, the menu entry and its listing, and left the per-user saves"
else
  fail "after the uninstaller: left '$left', menu entry $([ -e "$menu" ] && echo kept || echo gone), uninstall key $(uninstall_key), saves $([ -f "$saves/ayarlar.ini" ] && echo kept || echo gone)"
fi
wineserver -k || true
if [ "$failures" != 0 ]; then exit 1; fi
echo "installer tests: all passed"
