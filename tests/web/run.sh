#!/usr/bin/env bash
# run.sh SITE HOST_BUILD: the browser tests. Serves the built page, runs the desktop
# program of HOST_BUILD on the same scripts, and drives headless Chromium (through
# puppeteer-core from npm, against the system's Chromium) over the page.
# run.sh --bench SITE [OPTIONS]: the page's size and speed instead (bench/web_page.mjs
# and its options, such as --cases full).
# Skipped, with a line that says why, where the browser or node is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
bench=0
if [ "${1:-}" = "--bench" ]; then
  bench=1
  shift
fi
site=$1
host=${2:-}
shift
# The measurement's own options (bench/web_page.mjs) follow the site.
bench_options=("$@")
chromium=${KRV_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$chromium" ] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "web tests: SKIPPED, no Chromium or node on this machine (./scripts/web.sh installs them)"
  exit 0
fi

# The test's one npm package, pinned, outside the source tree.
npm_dir=build-web/npm
if [ ! -f "$npm_dir/node_modules/puppeteer-core/package.json" ]; then
  mkdir -p "$npm_dir"
  [ -f "$npm_dir/package.json" ] || echo '{"name":"korvan-web-tests","private":true}' >"$npm_dir/package.json"
  npm install --prefix "$npm_dir" --no-audit --no-fund --silent puppeteer-core@25.16.0 >/dev/null
fi

log=$(mktemp)
python3 web/serve.py "$site" --port 0 --quiet >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do
  url=$(head -n 1 "$log")
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "web tests: the page server did not start:" >&2
  cat "$log" >&2
  exit 1
fi
if [ "$bench" = "1" ]; then
  # The full screen also in a browser window on an X server, where there is one to start.
  if command -v Xvfb >/dev/null; then
    xlog=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$xlog" 2>/dev/null &
    xserver=$!
    trap 'kill $server $xserver 2>/dev/null; rm -f "$log" "$xlog"' EXIT
    for _ in $(seq 100); do
      [ -s "$xlog" ] && break
      sleep 0.1
    done
    [ -s "$xlog" ] && bench_options+=(--xdisplay ":$(head -n 1 "$xlog")")
  fi
  node bench/web_page.mjs --npm "$PWD/$npm_dir" --url "$url" --site "$site" --chromium "$chromium" "${bench_options[@]}"
  exit
fi
status=0
node tests/web/browser_test.mjs --npm "$PWD/$npm_dir" --url "$url" --chromium "$chromium" \
  --program "$host/korvan" --game "$host/standin/game" --zip "$host/standin/korvan.zip" \
  --session tests/app/replay/session.txt || status=1
# The page on a phone, by touch (KRV_TOUCH_SHOT=FILE keeps a screenshot of its ESC menu).
node tests/web/touch_test.mjs --npm "$PWD/$npm_dir" --url "$url" --chromium "$chromium" || status=1
exit $status
