#!/usr/bin/env bash
# The Windows program under Wine (./scripts/windows.sh --test runs this):
#   tests/windows/run.sh PROGRAM_FOLDER HOST_BUILD OUT
# PROGRAM_FOLDER holds korvan-re.exe as installed; HOST_BUILD is the desktop build whose
# program gives the Linux answers to compare with; OUT holds the Wine prefix and the runs.
# Only what proves the Windows build runs here: the replay session, the launcher, paths
# with Turkish letters and spaces, the MIDI mapper without a device, a refused save.
set -euo pipefail
cd "$(dirname "$0")/../.."
DIST=$(cd "$1" && pwd)
HOST=$(cd "$2" && pwd)
OUT=$(mkdir -p "$3" && cd "$3" && pwd)

export WINEPREFIX="$OUT/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A KRV_ variable of the caller's would change what the runs record.
for name in $(compgen -e | grep '^KRV_' || true); do unset "$name"; done
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  # The new prefix's services settle first.
  wineserver -w
fi
# Each run of a program under Wine is bounded: a hang fails its check instead of stalling
# the test command (the longest, the replay, takes about 15 s here).

RUNS="$OUT/runs"
rm -rf "$RUNS"
mkdir -p "$RUNS"
failures=0
fail() {
  echo "windows test FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "windows test: $*"; }

HEADLESS=(SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software
  SDL_FRAMEBUFFER_ACCELERATION=0 KRV_SANAL_SAAT=1)
# The program under Wine; its lines and errors to the file named first. Wine reads a
# Linux path in an argument as a path of its Z: drive.
win() {
  local out=$1
  shift
  timeout -k 10 300 wine "$DIST/korvan-re.exe" "$@" >"$out" 2>&1
}
# The lines of a run without Wine's carriage returns and with the program's own path
# (Z:\...\korvan-re.exe or build/korvan) and the run's folders named alike.
normalise() { sed -e 's/\r$//' -e "s|$2|RUN|g" -e 's|\\|/|g' "$1"; }

# --- The replay session: every capture and file byte-identical to the kept outcome ---
session=tests/app/replay/session.txt
script=$(sed -n 's/^script: //p' "$session")
length=$(sed -n 's/^length_ms: //p' "$session")
read -r -a switches <<<"$(sed -n 's/^switches: //p' "$session")"
replay="$RUNS/replay"
mkdir -p "$replay/user" "$replay/kareler"
env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$replay/user" KRV_KAYIT="$replay/kareler" KRV_KAYIT_ARALIK=1000 KRV_SENTEZ=0 \
  KRV_SES_KAYIT="$replay/mix.f32" KRV_MIDI_LOG="$replay/midi.log" KRV_GIRDI="$script" KRV_SURE="$length" \
  timeout -k 10 600 wine "$DIST/korvan-re.exe" "$DIST/game" "${switches[@]}" >"$replay/out.txt" 2>&1 || fail "the replay run ended with $?"
{
  for f in $(cd "$replay/kareler" && ls | LC_ALL=C sort); do echo "$f $(sha256sum "$replay/kareler/$f" | cut -d' ' -f1)"; done
  for f in STANDARD.BDS ayarlar.ini devam.ini midi.log mix.f32 tally.dat; do
    p="$replay/user/$f"
    [ -f "$p" ] || p="$replay/$f"
    if [ -f "$p" ]; then echo "$f $(sha256sum "$p" | cut -d' ' -f1)"; else echo "$f (none)"; fi
  done
} >"$replay/outcome.txt"
if diff <(grep -v '^#' tests/app/replay/outcome.txt) "$replay/outcome.txt" >"$replay/difference.txt"; then
  pass "the replay session gives the kept outcome ($(grep -c '^kare_' "$replay/outcome.txt") captures, the mix, the MIDI log, 4 saved files)"
else
  fail "the replay session differs from its kept outcome:"
  head -n 6 "$replay/difference.txt" >&2
fi

# --- The Windows program's recording of the session's first part, played on Linux ---
# The same frames: the file's packing, its binary writes and its header are the same on both.
recorded="$RUNS/recorded"
mkdir -p "$recorded/user" "$recorded/kareler" "$recorded/played"
env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$recorded/user" KRV_KAYIT="$recorded/kareler" KRV_KAYIT_ARALIK=1000 KRV_SENTEZ=0 \
  KRV_GIRDI="$script" KRV_SURE=12000 timeout -k 10 300 wine "$DIST/korvan-re.exe" "$DIST/game" "${switches[@]}" \
  --oturum-kaydet "$recorded/session.krvo" >"$recorded/out.txt" 2>&1 || fail "the recorded run ended with $?"
env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_SANAL_SAAT=1 KRV_SENTEZ=0 KRV_KAYIT="$recorded/played" \
  KRV_KAYIT_ARALIK=1000 timeout -k 10 300 "$HOST/korvan" "$HOST/standin/game" --oturum-oynat "$recorded/session.krvo" \
  >"$recorded/played.txt" 2>&1 || fail "the Linux playback of the Windows recording ended with $?"
if [ -n "$(ls "$recorded/played")" ] && diff -r "$recorded/kareler" "$recorded/played" >/dev/null; then
  pass "the Windows program's recording plays on Linux with the same $(ls "$recorded/played" | wc -l) captures"
else
  fail "the Linux playback of the Windows recording gives other frames: $(tail -n 1 "$recorded/played.txt")"
fi

# --- The launcher: the Linux program's lines, exit codes and prepared folder ---
# Each input under a folder with Turkish letters and a space, for Windows and Linux alike.
inputs="$RUNS/Girdiler Şölen"
mkdir -p "$inputs"
cp -r "$HOST/standin/game" "$inputs/Oyun Klasörü"
cp "$HOST/standin/korvan.zip" "$inputs/korvan ğüş.zip"
cp "$HOST/standin/korvan19.exe" "$inputs/kurulum İı.exe"
for input in "Oyun Klasörü" "korvan ğüş.zip" "kurulum İı.exe" "yok.zip"; do
  for command in identify prepare; do
    tag="$command-${input%%.*}"
    tag=${tag// /_}
    linux_data="$RUNS/linux $tag/Veri Çğ"
    windows_data="$RUNS/windows $tag/Veri Çğ"
    mkdir -p "$linux_data" "$windows_data"
    set +e
    GAMEDECK_DATA="$linux_data" "$HOST/korvan" "--$command" "--game=$inputs/$input" >"$RUNS/$tag.linux" 2>&1
    linux_status=$?
    GAMEDECK_DATA="$windows_data" win "$RUNS/$tag.windows" "--$command" "--game=$inputs/$input"
    windows_status=$?
    set -e
    if [ "$linux_status" != "$windows_status" ]; then
      fail "--$command on '$input' exits with $windows_status under Wine, $linux_status on Linux"
    elif ! diff <(normalise "$RUNS/$tag.linux" "$inputs") <(normalise "$RUNS/$tag.windows" "$inputs") >/dev/null; then
      fail "--$command on '$input' prints other lines under Wine than on Linux:"
      diff <(normalise "$RUNS/$tag.linux" "$inputs") <(normalise "$RUNS/$tag.windows" "$inputs") | head -n 6 >&2
    elif ! diff -r "$linux_data" "$windows_data" >/dev/null; then
      fail "--$command on '$input' leaves another data folder under Wine than on Linux"
    else
      pass "--$command on '$input': the Linux lines and exit code $linux_status$([ "$command" = prepare ] && [ "$linux_status" = 0 ] && echo ', a byte-identical prepared folder')"
    fi
  done
done
[ -f "$RUNS/windows prepare-Oyun_Klasörü/Veri Çğ/game/KORVAN.EXE" ] || fail "the prepare run left no game folder"

# --- Non-ASCII paths: the prepared folder played, saving into a per-user folder of the same kind ---
# The settings file there is an old one, so the save has to replace an existing file.
prepared="$RUNS/windows prepare-korvan_ğüş/Veri Çğ/game"
user="$RUNS/Kullanıcı Ayşe/Kayıtlar"
mkdir -p "$user"
printf '[eski]\n' >"$user/ayarlar.ini"
env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$user" KRV_SENTEZ=0 KRV_MIDI_LOG="$RUNS/turkish-midi.log" \
  KRV_GIRDI="1000:K0D;1050:U0D;3000:K20;3050:U20" KRV_SURE=5000 \
  timeout -k 10 300 wine "$DIST/korvan-re.exe" "$prepared" --pencere --ingilizce >"$RUNS/turkish.txt" 2>&1 ||
  fail "the run on '$prepared' ended with $?"
if [ -s "$RUNS/turkish-midi.log" ] && grep -q '^tam_ekran' "$user/ayarlar.ini" && ! grep -qa 'kaydedilemedi' "$RUNS/turkish.txt"; then
  pass "game folder, prepared folder and per-user folder with Turkish letters and spaces: played, music logged, old settings replaced"
else
  fail "the run on '$prepared' logged no music or did not replace the settings in '$user': $(tr -d '\r' <"$RUNS/turkish.txt" | head -c 300)"
fi

# --- Music: the MIDI mapper of a prefix without a device neither hangs nor crashes ---
# and the program says what plays the music instead (the fallback's line).
mkdir -p "$RUNS/midi-user"
set +e
env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$RUNS/midi-user" KRV_SURE=4000 KRV_GIRDI="1000:K0D;1050:U0D" \
  timeout 120 wine "$DIST/korvan-re.exe" "$DIST/game" --pencere >"$RUNS/midi-mapper.txt" 2>&1
status=$?
set -e
said=$(grep -a -o 'No system MIDI synthesizer[^(]*' "$RUNS/midi-mapper.txt" | head -n 1 || true)
if [ "$status" = 0 ] && [ -n "$said" ]; then
  pass "the MIDI mapper without a device: the run ends normally and says \"$said\""
else
  fail "with the MIDI mapper of a prefix without a device the run ended with $status, saying: $(tr -d '\r' <"$RUNS/midi-mapper.txt" | head -c 300)"
fi

# --- Music: a SoundFont beside the program without the synthesizer's DLL ---
# The library cannot be loaded: the program says so, as for a SoundFont it cannot load,
# and then what plays the music instead.
nosynth="$RUNS/no-synthesizer"
mkdir -p "$nosynth/user"
cp -r "$DIST" "$nosynth/program"
rm -f "$nosynth/program"/libfluidsynth-3.dll
printf 'RIFF\004\000\000\000sfbkLIST' >"$nosynth/program/GeneralUser-GS.sf2"
set +e
env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$nosynth/user" KRV_SENTEZ=1 KRV_SURE=3000 KRV_GIRDI="1000:K0D;1050:U0D" \
  timeout -k 10 120 wine "$nosynth/program/korvan-re.exe" "$nosynth/program/game" --pencere >"$nosynth/out.txt" 2>&1
status=$?
set -e
if [ "$status" = 0 ] && grep -qa 'the SoundFont .*GeneralUser-GS.sf2 could not be loaded' "$nosynth/out.txt" &&
  grep -qa 'No system MIDI synthesizer' "$nosynth/out.txt"; then
  pass "without libfluidsynth-3.dll the program says the SoundFont could not be loaded, then what plays the music"
else
  fail "without libfluidsynth-3.dll the run ended with $status, saying: $(tr -d '\r' <"$nosynth/out.txt" | grep -av '^ALSA' | head -c 300)"
fi

# --- Durable writes: the Windows replacement's fault points, stale and live temporary files ---
# (windows/checks/replace_check.cpp, beside a copy of SDL3.dll; the tests of tests/ are
# built for Linux)
check="$RUNS/replace-check"
mkdir -p "$check/work"
cp "$OUT/game/krv_replace_check.exe" "$DIST/SDL3.dll" "$check/"
if timeout -k 10 120 wine "$check/krv_replace_check.exe" "$check/work" >"$check/out.txt" 2>&1; then
  pass "file replacement: every fault point leaves the old file and says why; killed writers' temporary files go, live ones stay"
else
  fail "file replacement: $(tr -d '\r' <"$check/out.txt" | head -n 5)"
fi

# --- Durable writes: a save the file system refuses is reported as on Linux ---
# Two refusals that hold for root too (these runs' user): a file where the per-user folder
# should be (the systems name the cause differently: ENOTDIR, ENOENT), and a folder where
# the save's temporary file would go (EISDIR on both).
refused_run() { # NAME PREPARE-COMMAND
  local dir="$RUNS/refused-$1" system
  mkdir -p "$dir"
  for system in linux windows; do
    rm -rf "$dir/user-$system"
    mkdir -p "$dir/user-$system"
    "$2" "$dir/user-$system"
    set +e
    if [ "$system" = linux ]; then
      env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$dir/user-$system/saves" KRV_SENTEZ=0 KRV_MIDI_LOG=/dev/null \
        KRV_GIRDI="1000:K0D;1050:U0D" KRV_SURE=3000 "$HOST/korvan" "$HOST/standin/game" --pencere >"$dir/$system.txt" 2>&1
    else
      env "${HEADLESS[@]}" KRV_KAYIT_DIZIN="$dir/user-$system/saves" KRV_SENTEZ=0 KRV_MIDI_LOG="$dir/midi.log" \
        KRV_GIRDI="1000:K0D;1050:U0D" KRV_SURE=3000 timeout -k 10 300 wine "$DIST/korvan-re.exe" "$DIST/game" --pencere >"$dir/$system.txt" 2>&1
    fi
    set -e
  done
}
file_in_place() { : >"$1/saves"; }
folder_in_place() { mkdir -p "$1/saves/ayarlar.ini.yeni"; }
refused_run file file_in_place
refused_run folder folder_in_place
for kind in file folder; do
  dir="$RUNS/refused-$kind"
  keep='s/\r$//'
  # Only the cause may differ, and only where the systems name it differently.
  [ "$kind" = file ] && keep="$keep;s/(ayarlar.ini: .*)/(ayarlar.ini: CAUSE)/"
  linux_line=$(grep -a 'ayarlar kaydedilemedi' "$dir/linux.txt" | sed "$keep" || true)
  windows_line=$(grep -a 'ayarlar kaydedilemedi' "$dir/windows.txt" | sed "$keep" || true)
  if [ -n "$linux_line" ] && [ "$linux_line" = "$windows_line" ] && [ ! -e "$dir/user-windows/saves/ayarlar.ini" ]; then
    pass "a save refused by a $kind in the way is reported as on Linux: $(grep -a 'ayarlar kaydedilemedi' "$dir/windows.txt" | tr -d '\r')"
  else
    fail "a save refused by a $kind in the way: Linux says '${linux_line}', Wine says '${windows_line}'"
  fi
done

if [ "$failures" != 0 ]; then
  echo "windows tests: $failures FAILED (the runs are in $RUNS)" >&2
  exit 1
fi
echo "windows tests: all passed"
