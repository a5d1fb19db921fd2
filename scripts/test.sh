#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build in build/, the release packages'
# cheap checks (scripts/release.sh --check, where lintian is installed), then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, then the
# fuzz harnesses' short CI run (scripts/fuzz.sh, in build-fuzz/), the browser tests
# where the web tool chain is installed (scripts/web.sh --test), and the Windows program
# under Wine where the MinGW-w64 tool chain and Wine are (scripts/windows.sh --test).
# KRV_TEST_FAST=1 skips the sanitizer and fuzz passes.
set -euo pipefail
cd "$(dirname "$0")/.."

# nproc counts the processors this process may use (a taskset or a container's cpuset),
# not the machine's.
jobs=$(nproc)

# Each phase's wall time, printed at the end (also when a phase fails), so that a change
# that makes the test command slower is seen where it happens.
phase_names=()
phase_times=()
phase_started=0
phase_name=""
phase() {
  local now
  now=$(date +%s)
  if [ -n "$phase_name" ]; then
    phase_names+=("$phase_name")
    phase_times+=($((now - phase_started)))
  fi
  phase_name=${1:-}
  phase_started=$now
}
report_phases() {
  local status=$? i total=0
  phase
  echo "test: phase times on $jobs processors (wall seconds):"
  for i in "${!phase_names[@]}"; do
    printf 'test:   %-28s %5d\n' "${phase_names[$i]}" "${phase_times[$i]}"
    total=$((total + phase_times[i]))
  done
  printf 'test:   %-28s %5d\n' "total" "$total"
  exit "$status"
}
trap report_phases EXIT

phase "set-up and checks"
./scripts/setup.sh --test

# Standing rules the compiler cannot see.
if grep -rlE '#\s*include\s*[<"]SDL' game/ >/dev/null 2>&1; then
  echo "test: files under game/ include an SDL header:" >&2
  grep -rlE '#\s*include\s*[<"]SDL' game/ >&2
  exit 1
fi
unformatted=$(git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run 2>&1 | grep -c warning: || true)
if [ "$unformatted" != "0" ]; then
  echo "test: clang-format finds $unformatted places to reformat:" >&2
  git ls-files '*.cpp' '*.h' | xargs -r clang-format --dry-run 2>&1 | grep warning: | head -20 >&2
  exit 1
fi

run_suite() {
  local dir=$1 label=$2
  shift 2
  phase "build ($label)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_WERROR=ON -DKRV_TESTS=ON -DKRV_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  phase "tests ($label)"
  # Each test has its own time limit, well above its time on a busy two-processor
  # machine (tests/CMakeLists.txt).
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

run_suite build normal

# --- Release packages: the cheap checks (no root, no download) ---
# The Debian package and the Linux archive built in build-release/, their contents, lintian,
# and the archive played from a folder with spaces. The clean-system test is
# ./scripts/release.sh --test's.
if command -v lintian >/dev/null; then
  phase "release packages"
  ./scripts/release.sh --check
else
  echo "test: release checks SKIPPED: lintian is not installed (./scripts/release.sh installs it)"
fi
# --- end of the release checks ---
if [ "${KRV_TEST_FAST:-0}" != "1" ]; then
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-asan sanitizers -DKRV_SANITIZE=ON -DKRV_BENCH=OFF
  phase "fuzzing"
  ./scripts/fuzz.sh
fi
# The browser tests, where the web tool chain is installed; setting it up is
# ./scripts/web.sh's work, not this script's.
if command -v emcc >/dev/null && command -v chromium >/dev/null && command -v node >/dev/null; then
  phase "web page"
  KRV_HOST_BUILD=build ./scripts/web.sh --test
else
  echo "test: web tests SKIPPED: emscripten, Chromium or node is not installed (./scripts/web.sh installs them)"
fi
# The Windows program under Wine, where the MinGW-w64 tool chain and Wine are installed;
# setting them up is ./scripts/windows.sh's work.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  phase "windows program"
  KRV_HOST_BUILD=build ./scripts/windows.sh --test
else
  echo "test: Windows tests SKIPPED: the MinGW-w64 tool chain or Wine is not installed (./scripts/windows.sh installs them)"
fi
echo "test: all passed"
