#!/usr/bin/env bash
# Touch to sound in kalimba-app, with its frame and sound-card times (--timing): 200 scripted
# mouse strikes on the 17-tine model in a virtual display, at each window size given. The script's
# input is put in on the wall clock, so a strike lands at any moment of a frame, as a person's
# does; each is timed from its event's timestamp to the start of the callback that first mixes
# its note. Under Xvfb there is no sound card: unless SDL_AUDIODRIVER names a driver, or a real
# one opens, SDL's "dummy" driver is used, a thread that pulls a 256-frame buffer every 5 ms of
# real time into nothing. What is measured then is the app's share of the latency; a card adds
# its own output delay on top. Not part of CI.
# Usage: bench/app_latency.sh [BUILD_DIR] [WIDTHxHEIGHT ...]   (sizes 1280x720 960x540 640x360)
# APP_OPTIONS adds options of kalimba-app to every run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(1280x720 960x540 640x360)
app=$build/bin/kalimba-app
strikes=$build/bin/app_strikes
for exe in "$app" "$strikes"; do
  [[ -x $exe ]] || { echo "app_latency: no $exe (build kalimba-app and app_strikes)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # size, then options of the app
  local size=$1
  shift
  xvfb-run -a -s "-screen 0 1280x720x24" "$app" --script "$work/$size.txt" --timing "$@" \
    2>"$work/err.txt"
}

if [[ -z ${SDL_AUDIODRIVER:-} ]]; then
  "$strikes" 640 360 1 >"$work/probe.txt"
  run probe --quit-after 0.5 >/dev/null || true
  if grep -q "no audio" "$work/err.txt"; then
    echo "no sound card here: SDL's dummy driver (a real-time thread, no device) pulls the buffers"
    export SDL_AUDIODRIVER=dummy
  fi
fi

for size in "${sizes[@]}"; do
  "$strikes" "${size%x*}" "${size#*x}" 200 >"$work/$size.txt"
  echo "== window $size"
  # shellcheck disable=SC2086
  run "$size" --quit-after 25 ${APP_OPTIONS:-} | grep '^timing'
  grep -v '^$' "$work/err.txt" >&2 || true
done
