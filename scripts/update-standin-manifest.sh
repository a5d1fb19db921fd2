#!/usr/bin/env bash
# Records the digests of the stand-in copy (tools/standin.sha256) after a deliberate change
# to its generators: generates the copy afresh in the build folder (default build/) and lists
# every file of it with its SHA-256, in the form `sha256sum -c` reads.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# A fresh copy, so that no file an older generator wrote is listed.
rm -rf "$build/standin"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target standin >/dev/null
(cd "$build/standin" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum) >tools/standin.sha256
echo "tools/standin.sha256: $(wc -l <tools/standin.sha256) files"
git status --short tools/standin.sha256
