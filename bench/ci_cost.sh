#!/usr/bin/env bash
# What the test command costs on a small, busy CI machine: a fresh clone of the current
# commit, the whole ./scripts/test.sh (as .ci/run calls it) confined to two processors
# with one spinning loop on each, as another job on the same machine would be. Prints the
# test command's own phase table (wall seconds per phase) and the total.
#   bench/ci_cost.sh [--cpus LIST] [--no-load] [--keep]
#   --cpus 2,3     the processors to confine it to (default 0,1)
#   --no-load      no spinning loops: the same processors, idle
#   --keep         keep the clone (in a temporary folder, printed) afterwards
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=0,1
load=1
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cpus)
      cpus=$2
      shift
      ;;
    --no-load) load=0 ;;
    --keep) keep=1 ;;
    *)
      echo "ci_cost: unknown option $1 (see the top of $0)" >&2
      exit 2
      ;;
  esac
  shift
done

clone=$(mktemp -d "${TMPDIR:-/tmp}/krv-ci-cost-XXXXXX")
spinners=()
cleanup() {
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$keep" = 1 ]; then echo "ci_cost: the clone is in $clone"; else rm -rf "$clone"; fi
}
trap cleanup EXIT
git clone -q "$PWD" "$clone"
git -C "$clone" checkout -q "$(git rev-parse HEAD)"

if [ "$load" = 1 ]; then
  IFS=, read -r -a list <<<"$cpus"
  for cpu in "${list[@]}"; do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    spinners+=($!)
  done
fi
echo "ci_cost: $(git rev-parse --short HEAD) on processors $cpus, $([ "$load" = 1 ] && echo "one spinning loop on each" || echo "no other load"); log in $clone.log"
start=$(date +%s)
status=0
(cd "$clone" && taskset -c "$cpus" env CI=true bash .ci/run) >"$clone.log" 2>&1 || status=$?
grep '^test:' "$clone.log" | grep -v 'SKIPPED' || true
echo "ci_cost: $(($(date +%s) - start)) s wall in all, exit status $status"
exit "$status"
