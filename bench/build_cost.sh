#!/usr/bin/env bash
# The processor time a build takes, by part (the program's libraries, the stand-in
# generators, the tests, the benchmarks), measured per compile and link so the figure
# holds on a loaded machine too: the wall time of a build depends on the machine, its
# processor seconds much less.
#   bench/build_cost.sh [BUILD_DIR] [cmake options...]   (default: build-cost, the normal build)
#   bench/build_cost.sh build-cost-asan -DKRV_SANITIZE=ON -DKRV_BENCH=OFF
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-cost}
shift || true
log=$PWD/$dir/cpu.log
rm -rf "$dir"
mkdir -p "$dir"
launcher=$PWD/$dir/measure.sh
cat >"$launcher" <<'INNER'
#!/bin/sh
# Runs one compile or link and adds its processor seconds to the log.
out=""
prev=""
for a in "$@"; do
  if [ "$prev" = "-o" ]; then out=$a; fi
  prev=$a
done
exec /usr/bin/time -a -o "$KRV_COST_LOG" -f "%U %S $out" "$@"
INNER
chmod +x "$launcher"
export KRV_COST_LOG=$log
: >"$log"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_WERROR=ON -DKRV_TESTS=ON -DKRV_BENCH=ON \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" -DCMAKE_C_LINKER_LAUNCHER="$launcher" "$@" >/dev/null
start=$(date +%s.%N)
cmake --build "$dir" -j"$(nproc)" >/dev/null
end=$(date +%s.%N)
awk -v wall="$(echo "$end - $start" | bc)" -v jobs="$(nproc)" '
  NF >= 3 {
    t = $1 + $2
    part = "program"
    if ($3 ~ /(^|\/)tests\//) part = "tests"
    else if ($3 ~ /(^|\/)tools\//) part = "stand-in generators"
    else if ($3 ~ /(^|\/)bench\//) part = "benchmarks"
    sum[part] += t
    total += t
  }
  END {
    for (p in sum) printf "build cost: %-20s %8.1f processor-s\n", p, sum[p]
    printf "build cost: %-20s %8.1f processor-s, %.1f s wall on %d processors\n", "total", total, wall, jobs
  }' "$log" | sort
