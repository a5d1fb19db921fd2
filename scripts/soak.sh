#!/usr/bin/env bash
# Random play for longer: ./scripts/soak.sh --hours H [--jobs N] [--coverage]. Fresh
# seeds, one player per usable core (or N), H hours of simulated play in all; failures
# are kept, shrunk, in tests/tools/soak_cases/ (commit them with their fix). With
# --coverage the program is built for line counts in build-cov/ (its counts start from
# zero) and the soak's line coverage of game/ and frontend/ is written by gcovr; without
# it, the long kept replay (tests/app/replay_items/) plays after the soak.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=1
jobs=$(nproc)
coverage=0
while [ $# -gt 0 ]; do
  case "$1" in
    --hours) hours=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --coverage) coverage=1; shift ;;
    *) echo "usage: $0 --hours H [--jobs N] [--coverage]" >&2; exit 64 ;;
  esac
done
for name in $(compgen -e | grep '^KRV_' || true); do unset "$name"; done
tree=build
if [ $coverage = 1 ]; then
  command -v gcovr >/dev/null || { echo "soak: --coverage needs gcovr (apt-get install gcovr)" >&2; exit 69; }
  tree=build-cov
  # The children end by _exit: KRV_GCOV makes them write their counts first.
  cmake -S . -B $tree -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=OFF -DKRV_BENCH=OFF \
    -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS="--coverage -DKRV_GCOV" \
    -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
  cmake --build $tree -j "$jobs" --target krv_player korvan
  find $tree -name '*.gcda' -delete
else
  cmake -S . -B $tree -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_TESTS=ON >/dev/null
  cmake --build $tree -j "$jobs" --target krv_player korvan krv_tests_app
fi
# The hours spread over the jobs, at most an hour per seed, rounded up so that the
# seeds together give no less than the hours asked for.
read -r seeds per_seed < <(awk -v h="$hours" -v j="$jobs" 'BEGIN {
  job = h * 3600 / j; n = int(job / 3600); if (n * 3600 < job) n++; if (n < 1) n = 1;
  s = int(job / n); if (s * n < job) s++; if (s < 60) s = 60; print n, s }')
start=$(date +%s)
base=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
out=$(mktemp -d)
echo "soak: $jobs jobs x $seeds seeds x $per_seed simulated seconds, first seed $base"
pids=()
for ((j = 0; j < jobs; ++j)); do
  SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy $tree/krv_player $tree/standin/game \
    --seed $((base + j * seeds)) --runs "$seeds" --sim-seconds "$per_seed" --cases tests/tools/soak_cases \
    --coverage "$out/coverage-$j.txt" > "$out/log-$j.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$out"/log-*.txt | grep -E '^(seed|kept)' || true
grep -h "failed," "$out"/log-*.txt || true
# The jobs' simulated time together (each job's total is its sim_ms line), beside the wall time.
cat "$out"/coverage-*.txt 2>/dev/null | awk -v wall=$(($(date +%s) - start)) '
  $1 == "sim_ms" { sim += $2 } $1 == "play_ms" { play += $2 }
  $1 == "modes" || $1 == "items" { for (i = 2; i <= NF; i++) seen[$1, $i] = 1 }
  $1 == "max_board" && $2 > board { board = $2 }
  $1 == "editor_inputs" || $1 == "saves" || $1 == "lasers" { sum[$1] += $2 }
  END {
    printf "soak: %.2f simulated hours (%.2f in play) in %.1f minutes of wall time\n",
      sim / 3600000, play / 3600000, wall / 60
    m = ""; n = 0
    for (i = 0; i <= 4; i++) if (seen["modes", i]) m = m " " i
    for (i = 0; i <= 18; i++) if (seen["items", i]) n++
    printf "soak: screens (modes)%s; item kinds caught %d of 18; highest board %d; editor inputs %d; saves %d; lasers %d\n",
      m, n, board, sum["editor_inputs"], sum["saves"], sum["lasers"] }'
echo "coverage per job in $out"
if [ $coverage = 0 ]; then
  # The long kept replay, too long for the test command: every item kind caught.
  env SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy KRV_REPLAY_LONG=1 $tree/tests/krv_tests_app \
    --gtest_filter=ReplayPlayEndToEnd.TheItemSessionMatchesItsKeptOutcome || status=1
fi
if [ $coverage = 1 ]; then
  gcovr -r . --object-directory $tree --filter 'game/' --filter 'frontend/' --txt "$out/lines.txt" \
    --print-summary
  echo "line coverage per file in $out/lines.txt"
fi
exit $status
