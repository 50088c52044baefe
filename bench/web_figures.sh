#!/usr/bin/env bash
# The web page's figures (bench/web_figures.mjs) beside the desktop app's (bench/app_latency.sh at
# 1280x720): the site of build/web/site served by `kalimba account-server --web` on loopback.
# Not part of CI. Usage: bench/web_figures.sh [BUILD_DIR] [SITE_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
site=${2:-build/web/site}
[[ -f $site/index.html ]] || { echo "web_figures: no site in $site (cmake --build --preset web)" >&2; exit 2; }
work=$(mktemp -d)
"$build/bin/kalimba" account-server --web "$site" --db "$work/accounts.db" >"$work/out.txt" 2>/dev/null &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
until grep -q "listening on" "$work/out.txt"; do sleep 0.1; done
origin=$(awk '/listening on/ {print $3}' "$work/out.txt")
echo "== web page (headless chromium, SwiftShader)"
node bench/web_figures.mjs "$origin" "$site"
echo "== desktop app (kalimba-app under Xvfb, 1280x720)"
bash bench/app_latency.sh "$build" 1280x720 | grep -E "touch-to-sound|our code outside GL|audio callback:"
