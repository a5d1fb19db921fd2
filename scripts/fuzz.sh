#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang-14, AddressSanitizer + UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs them. The build directory is kept, so repeat runs only rebuild
# what changed; new corpus entries accumulate in build-fuzz/fuzz/corpus/.
#
#   scripts/fuzz.sh                  CI mode: every harness replays its seeds, saved corpus
#                                    and past findings (fuzz/regressions/), then fuzzes for
#                                    KRV_FUZZ_SECONDS (60) seconds; all harnesses at once.
#   scripts/fuzz.sh --long SECONDS   the same for SECONDS per harness, KRV_FUZZ_JOBS
#                                    harnesses at a time (default: the core count).
#   ... NAME...                      only the named harnesses (pcx, tally, ...).
#
# A harness that crashes, breaks one of its checks, leaks, runs out of memory or spends
# more than 25 s on one input fails the run; the input is saved in build-fuzz/fuzz/findings/.
# Inputs of findings still being fixed live in fuzz/pending/ and are not replayed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${KRV_FUZZ_SECONDS:-60}
parallel=0  # 0: every harness at once
if [ "${1:-}" = "--long" ]; then
  seconds=${2:?"--long needs a number of seconds"}
  parallel=${KRV_FUZZ_JOBS:-$(nproc)}
  shift 2
fi

build=build-fuzz
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_WERROR=ON -DKRV_FUZZ=ON \
    -DKRV_TESTS=OFF -DKRV_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
fi
cmake --build "$build" -j"$jobs" --target krv_fuzz
# The stand-in copy this clang build generated must be the kept one, as gcc's is in the tests.
if ! (cd "$build/standin" && sha256sum --check --quiet ../../tools/standin.sha256); then
  echo "fuzz: the stand-in copy in $build/standin differs from tools/standin.sha256" >&2
  exit 1
fi

out=$build/fuzz
rm -rf "$out/seeds" "$out/logs"
mkdir -p "$out/logs" "$out/findings" "$out/corpus"
"$out/krv_fuzz_seeds" "$out/seeds"

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for bin in "$out"/bin/fuzz_*; do harnesses+=("${bin##*/fuzz_}"); done
fi

# A small quarantine keeps the harnesses' memory modest when they all run at once.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Generous enough for a slow, busy machine on any legitimate input; a hang still trips it.
options=(-timeout=25 -rss_limit_mb=2048 -print_final_stats=0)

run_harness() {
  local name=$1 bin=$out/bin/fuzz_$1 log=$out/logs/$1.log
  local corpus=$out/corpus/$name
  mkdir -p "$corpus"
  local inputs=("$out/seeds/$name")
  [ -d "fuzz/regressions/$name" ] && inputs+=("fuzz/regressions/$name")
  if [ ! -x "$bin" ]; then
    echo "$name no-harness" >"$out/logs/$name.result"
    return 1
  fi
  # Seeds and past findings first, so a finding fails on its own input rather than by
  # chance; the fuzzing run then starts by running the saved corpus too.
  if ! "$bin" -runs=0 "${options[@]}" -artifact_prefix="$out/findings/$name-" "${inputs[@]}" >"$log" 2>&1; then
    echo "$name replay-failed" >"$out/logs/$name.result"
    return 1
  fi
  if ! "$bin" -max_total_time="$seconds" "${options[@]}" -artifact_prefix="$out/findings/$name-" \
    "$corpus" "${inputs[@]}" >>"$log" 2>&1; then
    echo "$name finding" >"$out/logs/$name.result"
    return 1
  fi
  echo "$name $(awk '/^Done [0-9]+ runs/ {n = $2} END {print n + 0}' "$log")" >"$out/logs/$name.result"
}

echo "fuzz: ${#harnesses[@]} harnesses, $seconds s each"
pids=()
running=0
for name in "${harnesses[@]}"; do
  run_harness "$name" &
  pids+=($!)
  running=$((running + 1))
  if [ "$parallel" -gt 0 ] && [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

failed=0
printf '%-22s %s\n' harness executions
for name in "${harnesses[@]}"; do
  read -r _ result <"$out/logs/$name.result" || result=missing
  printf '%-22s %s\n' "$name" "$result"
  case $result in
    '' | *[!0-9]*)
      failed=1
      echo "--- $out/logs/$name.log (end)" >&2
      tail -n 40 "$out/logs/$name.log" >&2 || true
      ;;
  esac
done
if [ "$failed" != 0 ]; then
  echo "fuzz: findings; inputs in $out/findings/" >&2
  exit 1
fi
echo "fuzz: no findings"
