#!/usr/bin/env bash
# Thumbnails of 100 photos (3000 × 2000 JPEG files) at the picture grid's box
# (84 × 89), made by us and by vipsthumbnail, as whole processes:
#   ours:  gx_thumbnails thumbnail OUT 84 89 FILES...   (bench/tools/gx-thumbnails.cpp)
#          the pictures page's loader, on the application's shared queue;
#   vips:  vipsthumbnail FILES... -s 84x89 -o OUT/%s.jpg
# Both write each thumbnail as a JPEG file. The photos are made once by
# gx_thumbnails make. Each side runs RUNS times (default 3) and its best wall
# time counts. The last line is the ratio: "ratio ours/vipsthumbnail: X"
# (goal <= 1.0).
#
# Usage: bench/compare-vipsthumbnail.sh [BUILD_DIR]   (default: build/ next to bench/)
# Set TASKSET="taskset -c 0,1" to run both sides on two cores.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_thumbnails"
runs="${RUNS:-3}"
out="${OUT_DIR:-$build/compare-vipsthumbnail}"
pin="${TASKSET:-}"

command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail not found (Debian package libvips-tools)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_thumbnails)" >&2; exit 1; }
mkdir -p "$out"
photos="$out/photos"
if [ "$(ls "$photos" 2>/dev/null | wc -l)" -ne 100 ]; then
  rm -rf "$photos"
  "$tool" make "$photos" 100 3000 2000
fi
files=("$photos"/*.jpg)

best() { # best wall seconds of RUNS runs of the command
  local best_time="" start end t
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best_time" ] || (( $(echo "$t < $best_time" | bc -l) )); then best_time=$t; fi
  done
  echo "$best_time"
}

rm -rf "$out/ours" "$out/vips"; mkdir -p "$out/ours" "$out/vips"
ours=$(best $pin "$tool" thumbnail "$out/ours" 84 89 "${files[@]}")
vips=$(best $pin vipsthumbnail "${files[@]}" -s 84x89 -o "$out/vips/%s.jpg")
cores=$($pin nproc)
printf 'cores: %s\nours (gx_thumbnails): %.3f s\nvipsthumbnail: %.3f s\n' "$cores" "$ours" "$vips"
printf 'ratio ours/vipsthumbnail: %.3f\n' "$(echo "$ours / $vips" | bc -l)"
