#!/usr/bin/env bash
# Times, from outside, the headless render of a 60 s lesson to a WAV file by the main job (the
# target is under 3 s). Prints the best of five runs. Usage: bench/render_lesson.sh [KALIMBA]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/default/bin/kalimba}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
best=
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$exe" --song amazing_grace --seconds 60 --out "$out" >/dev/null
  took=$(($(date +%s%N) - start))
  if [[ -z $best ]] || ((took < best)); then best=$took; fi
done
wav=$(ls "$out"/*.wav | head -1)
printf 'render of a 60 s lesson to %s: best of 5 runs %d ms (target < 3000 ms)\n' \
  "$(soxi -d "$wav")" $((best / 1000000))
