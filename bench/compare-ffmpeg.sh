#!/usr/bin/env bash
# 150 PNG frames (5 s at 30 fps, 1920 × 1080: the styled text layer of
# bench/tools/TextEffectsLayer.h moving across the picture, rendered once by
# "gx_movie_frames frames") encoded to an MP4 movie, as whole processes, by:
#   ours:    gx_movie_frames mp4 ours.mp4 30 BITRATE frame*.png
#            (Platform/Media's MovieWriter: libx264, preset medium, BT.709)
#   ffmpeg:  ffmpeg -framerate 30 -i frame%03d.png -c:v libx264 -preset medium
#            -b:v BITRATE -pix_fmt yuv420p (BT.709 tags)
# BITRATE is what the export asks for at quality 0.8: 3 × 1920 × 1080 × 30 ×
# 0.07 = 13063680 bits per second. Both read the same PNGs.
#
# Each side runs RUNS times (default 3) and its best wall time counts. The
# frames and both movies stay in OUT_DIR (default: compare-ffmpeg/ in the
# build folder). The last line is "ratio ours/ffmpeg: X" (goal <= 1.15).
#
# Usage: bench/compare-ffmpeg.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_movie_frames"
runs="${RUNS:-3}"
out="${OUT_DIR:-$build/compare-ffmpeg}"
fps=30
frames=150
width=1920
height=1080
bitrate=13063680

command -v ffmpeg >/dev/null || { echo "ffmpeg not found (Debian package ffmpeg)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_movie_frames)" >&2; exit 1; }
mkdir -p "$out/frames"
cd "$out"
last=$(printf 'frames/frame%03d.png' $((frames - 1)))
if [ ! -f "$last" ] || [ -f "frames/frame$(printf '%03d' "$frames").png" ]; then
  rm -f frames/frame*.png
  "$tool" frames frames "$frames" "$fps" "$width" "$height"
fi

now() { date +%s.%N; }
best() { # best wall time of RUNS runs of the command
  local best_time="" start end t
  for _ in $(seq "$runs"); do
    start=$(now); "$@"; end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best_time" ] || awk -v t="$t" -v b="$best_time" 'BEGIN { exit !(t < b) }'; then best_time=$t; fi
  done
  echo "$best_time"
}

ours=$(best "$tool" mp4 ours.mp4 "$fps" "$bitrate" frames/frame*.png)
theirs=$(best ffmpeg -loglevel error -y -framerate "$fps" -i frames/frame%03d.png -c:v libx264 -preset medium \
  -b:v "$bitrate" -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 ffmpeg.mp4)
echo "ours:   ${ours} s ($(stat -c %s ours.mp4) bytes)"
echo "ffmpeg: ${theirs} s ($(stat -c %s ffmpeg.mp4) bytes)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio ours/ffmpeg: %.3f\n", a / b }'
