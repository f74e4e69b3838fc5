#!/usr/bin/env bash
# 51 PNG frames (2 s at 25 fps, 960 × 540: the styled text layer of
# bench/tools/TextEffectsLayer.h moving across the picture, rendered once by
# "gx_movie_frames frames") written as a looping animated GIF of delay 4, as
# whole processes, by:
#   ours:     gx_movie_frames gif ours.gif 4 frame*.png
#             (Platform/Media's AnimatedGIFWriter: a palette per frame from
#             FFmpeg's palettegen and paletteuse, giflib)
#   convert:  convert -delay 4 -loop 0 frame*.png convert.gif   (ImageMagick)
# Each side runs RUNS times (default 3) and its best wall time counts; then
# both GIFs are read back and their mean colour error against the PNGs is
# printed (0 to 255 over R, G and B of every pixel; ours should be no
# worse). The last line is "ratio ours/convert: X" (goal <= 0.5).
#
# Usage: bench/compare-convert.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_movie_frames"
runs="${RUNS:-3}"
out="${OUT_DIR:-$build/compare-convert}"
frames=51
# ImageMagick's own program (Debian names it so), not a wrapper of that name.
convert="${CONVERT:-$(command -v convert-im6.q16 || command -v magick || command -v convert || true)}"

[ -n "$convert" ] || { echo "convert not found (Debian package imagemagick)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_movie_frames)" >&2; exit 1; }
mkdir -p "$out/frames"
cd "$out"
last=$(printf 'frames/frame%03d.png' $((frames - 1)))
if [ ! -f "$last" ] || [ -f "frames/frame$(printf '%03d' "$frames").png" ]; then
  rm -f frames/frame*.png
  "$tool" frames frames "$frames" 25 960 540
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

ours=$(best "$tool" gif ours.gif 4 frames/frame*.png)
theirs=$(best "$convert" -delay 4 -loop 0 frames/frame*.png convert.gif)
echo "ours:    ${ours} s ($(stat -c %s ours.gif) bytes)"
echo "convert: ${theirs} s ($(stat -c %s convert.gif) bytes)"
echo "mean colour error ours:    $("$tool" error ours.gif frames/frame*.png)"
echo "mean colour error convert: $("$tool" error convert.gif frames/frame*.png)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio ours/convert: %.3f\n", a / b }'
