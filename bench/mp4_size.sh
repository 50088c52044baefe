#!/usr/bin/env bash
# Compares our MP4 picture track with the ffmpeg command line's on the same raw pictures of a
# lesson (bench/lesson_frames, 1280 x 720 at 30 a second): x264 veryfast at constant quality
# (CRF 23), key frames every 3 s, no sound. Prints each one's video stream bytes and its SSIM
# against the raw pictures, and the ratio of the bytes (the target is at most 1.5 at an SSIM of
# at least 0.99). ffmpeg only measures here; nothing builds or tests with it.
# Usage: bench/mp4_size.sh [SECONDS] [LESSON_FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
frames=${2:-build/default/bin/lesson_frames}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
raw=(-f rawvideo -pix_fmt rgba -s 1280x720 -r 30)

"$frames" "$seconds" "$out/ours.mp4" >/dev/null
"$frames" "$seconds" | ffmpeg -v error -y "${raw[@]}" -i pipe: -an -c:v libx264 -preset veryfast \
  -crf 23 -g 90 -keyint_min 90 -sc_threshold 0 -pix_fmt yuv420p "$out/theirs.mp4"

video_bytes() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
    awk '{ s += $1 } END { print s }'
}
ssim() {
  "$frames" "$seconds" | ffmpeg -v info -nostats "${raw[@]}" -i pipe: -i "$1" \
    -lavfi '[0:v]format=yuv420p[ref];[1:v]format=yuv420p[enc];[enc][ref]ssim' -f null - 2>&1 |
    sed -n 's/.*SSIM .* All:\([0-9.]*\).*/\1/p'
}
ours=$(video_bytes "$out/ours.mp4")
theirs=$(video_bytes "$out/theirs.mp4")
printf '%d s of a lesson, 1280 x 720 at 30 a second\n' "$seconds"
printf 'ours:   %10d video bytes, SSIM %s\n' "$ours" "$(ssim "$out/ours.mp4")"
printf 'ffmpeg: %10d video bytes, SSIM %s\n' "$theirs" "$(ssim "$out/theirs.mp4")"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:  %.2f (target <= 1.50)\n", a / b }'
