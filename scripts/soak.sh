#!/usr/bin/env bash
# Random play for longer: ./scripts/soak.sh --hours H [--jobs N]. Fresh seeds, one
# player per usable core (or N), H hours of simulated play in all; failures are kept,
# shrunk, in tests/tools/soak_cases/ (commit them with their fix).
set -euo pipefail
cd "$(dirname "$0")/.."
hours=1
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --hours) hours=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 --hours H [--jobs N]" >&2; exit 64 ;;
  esac
done
for name in $(compgen -e | grep '^KRV_' || true); do unset "$name"; done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target krv_player korvan
# The hours spread over the jobs, at most an hour per seed.
read -r seeds per_seed < <(awk -v h="$hours" -v j="$jobs" 'BEGIN {
  job = h * 3600 / j; n = int(job / 3600 + 0.999); if (n < 1) n = 1;
  s = int(job / n); if (s < 60) s = 60; print n, s }')
base=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
out=$(mktemp -d)
echo "soak: $jobs jobs x $seeds seeds x $per_seed simulated seconds, first seed $base"
pids=()
for ((j = 0; j < jobs; ++j)); do
  SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy build/krv_player build/standin/game \
    --seed $((base + j * seeds)) --runs "$seeds" --sim-seconds "$per_seed" --cases tests/tools/soak_cases \
    --coverage "$out/coverage-$j.txt" > "$out/log-$j.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "$out"/log-*.txt | grep -E '^(seed|kept)' || true
grep -h "failed," "$out"/log-*.txt || true
echo "coverage per job in $out"
exit $status
