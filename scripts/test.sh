#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build in build/, the release packages'
# cheap checks (scripts/release.sh --check, where lintian is installed), then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, then the
# fuzz harnesses' short CI run (scripts/fuzz.sh, in build-fuzz/), and the browser tests
# where the web tool chain is installed (scripts/web.sh --test).
# KRV_TEST_FAST=1 skips the sanitizer and fuzz passes.
set -euo pipefail
cd "$(dirname "$0")/.."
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

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRV_WERROR=ON -DKRV_TESTS=ON -DKRV_BENCH=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600
}

run_suite build

# --- Release packages: the cheap checks (no root, no download) ---
# The Debian package and the Linux archive built in build-release/, their contents, lintian,
# and the archive played from a folder with spaces. The clean-system test is
# ./scripts/release.sh --test's.
if command -v lintian >/dev/null; then
  ./scripts/release.sh --check
else
  echo "test: release checks SKIPPED: lintian is not installed (./scripts/release.sh installs it)"
fi
# --- end of the release checks ---
if [ "${KRV_TEST_FAST:-0}" != "1" ]; then
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-asan -DKRV_SANITIZE=ON -DKRV_BENCH=OFF
  ./scripts/fuzz.sh
fi
# The browser tests, where the web tool chain is installed; setting it up is
# ./scripts/web.sh's work, not this script's.
if command -v emcc >/dev/null && command -v chromium >/dev/null && command -v node >/dev/null; then
  KRV_HOST_BUILD=build ./scripts/web.sh --test
else
  echo "test: web tests SKIPPED: emscripten, Chromium or node is not installed (./scripts/web.sh installs them)"
fi
echo "test: all passed"
