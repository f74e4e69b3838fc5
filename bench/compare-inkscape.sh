#!/usr/bin/env bash
# Start-up to first paint of a design of 30 styled texts, by us and by a
# vector editor, as whole programs on a private X server (1920 x 1080):
#   ours:      glyphex "Thirty styled layers.gyx4"
#   inkscape:  inkscape thirty.svg
# Both files are written by "gx_startup_document" (bench/tools): 30 text
# layers "Glyphex 1" to "Glyphex 30", each with a solid fill, a stroke, an
# outer glow and a drop shadow (in the SVG: filters of feMorphology,
# feGaussianBlur and feOffset). gx_first_paint (bench/tools) starts each
# program and times, from its start, the first screen that shows at least
# 90 % of the fill colour's final pixels.
#
# Each program starts once untimed in its own home folder (first launches
# write settings and caches), then RUNS times (default 5) in turn; the
# medians count. The last line is "ratio ours/inkscape: X" (goal <= 0.2).
#
# Usage: bench/compare-inkscape.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${RUNS:-5}"
out="${OUT_DIR:-$build/compare-inkscape}"
timer="$build/bench/gx_first_paint"
writer="$build/bench/gx_startup_document"
program="$build/Sources/glyphex"

command -v inkscape >/dev/null || { echo "inkscape not found (Debian package inkscape)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run not found (Debian package xvfb)" >&2; exit 1; }
for tool in "$timer" "$writer" "$program"; do
  [ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_first_paint gx_startup_document glyphex)" >&2; exit 1; }
done

# On a private X server of our own, started once for all runs.
if [ -z "${GX_COMPARE_INKSCAPE_XVFB:-}" ]; then
  GX_COMPARE_INKSCAPE_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build"
fi

mkdir -p "$out/home-ours/run"
chmod 700 "$out/home-ours/run"
cd "$out"
XDG_RUNTIME_DIR="$out/home-ours/run" "$writer" "Thirty styled layers.gyx4" thirty.svg >/dev/null

# first_paint NAME PROGRAM ARGS...: seconds to the first paint, in NAME's home.
first_paint() {
  local name="$1"; shift
  local home="$out/home-$name"
  mkdir -p "$home/run"; chmod 700 "$home/run"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
  XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
    "$timer" --timeout 120 -- "$@" 2>>"$out/$name.log" | awk '$1 == "first-paint" { print $2 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rm -f ours.times inkscape.times ours.log inkscape.log
first_paint ours "$program" "Thirty styled layers.gyx4" >/dev/null
first_paint inkscape inkscape thirty.svg >/dev/null
for i in $(seq "$runs"); do
  # Turn about, so that both see the same load.
  if [ $((i % 2)) -eq 1 ]; then order="ours inkscape"; else order="inkscape ours"; fi
  for side in $order; do
    if [ "$side" = ours ]; then t=$(first_paint ours "$program" "Thirty styled layers.gyx4")
    else t=$(first_paint inkscape inkscape thirty.svg); fi
    [ -n "$t" ] || { echo "no first paint from $side (see $out/$side.log)" >&2; exit 1; }
    echo "$t" >> "$side.times"
  done
done

ours=$(median < ours.times)
theirs=$(median < inkscape.times)
echo "Start-up to first paint, 30 styled text layers, median of $runs:"
printf "  ours (glyphex):  %.3f s   (%s)\n" "$ours" "$(tr '\n' ' ' < ours.times)"
printf "  inkscape:        %.3f s   (%s)\n" "$theirs" "$(tr '\n' ' ' < inkscape.times)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio ours/inkscape: %.3f\n", a / b }'
