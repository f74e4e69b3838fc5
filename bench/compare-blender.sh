#!/usr/bin/env bash
# One lit 2000 x 700 frame of a bevelled, extruded 3D text, rendered and read
# back into memory, by us and by Blender's Workbench engine:
#   ours:     gx_frame3d ours.png 2000 700 FRAMES   (bench/tools/gx-frame3d.cpp)
#             "Glyphex" in DejaVu Sans Bold as a 3D layer with the data
#             provider's bevel, one spot and the wall shadow on, through the
#             layer's export image (the path of a user's export of a 3D
#             layer: the export texture, its read-back, the composition
#             over a clear picture);
#   blender:  blender -b --factory-startup --python bench/tools/blender-frame.py
#             the same text in the same font as an extruded, bevelled text
#             object in front of a wall, a spot, Workbench with its studio
#             light and cast shadow, anti-aliasing off, transparent film,
#             rendered into its render result.
# Both sides time the frame the same way, inside their own process: one
# frame first, untimed (programs, mesh, render targets), then FRAMES frames
# (default 5), each timed from the call that renders it to the pixels in
# memory, in wall time and in CPU time of the whole process (every thread,
# the software rasteriser's too). The PNG of the last frame is written after
# the timing. Process start-up and scene set-up count on neither side.
#
# The two programs run alternately RUNS times each (default 3); the medians
# of all their timed frames count. Both PNGs stay in OUT_DIR (default:
# compare-blender/ in the build folder). Needs an X server for the OpenGL of
# both (one private Xvfb is started when DISPLAY is not set). The last line
# is "ratio ours/blender: X" (wall time; goal <= 0.3).
#
# Usage: bench/compare-blender.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_frame3d"
script="$here/tools/blender-frame.py"
font="$here/../Tests/Data/Fonts/DejaVuSans-Bold.ttf"
runs="${RUNS:-3}"
frames="${FRAMES:-5}"
out="${OUT_DIR:-$build/compare-blender}"
width=2000
height=700

command -v blender >/dev/null || { echo "blender not found (Debian package blender)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_frame3d)" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run not found (Debian package xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build"
fi
mkdir -p "$out/home"
cd "$out"

# frames NAME COMMAND...: runs the command, appends its "frame WALL CPU"
# lines to NAME.frames.
frames_of() {
  local name="$1"; shift
  "$@" >run.log 2>&1 || { cat run.log >&2; echo "failed: $*" >&2; return 1; }
  local got
  got=$(grep -c '^frame ' run.log || true)
  [ "$got" -eq "$frames" ] || { cat run.log >&2; echo "$name gave $got timed frames of $frames" >&2; return 1; }
  grep '^frame ' run.log >>"$name.frames"
}

median() { # median of column $2 of file $1
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

rm -f ours.frames blender.frames
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
  frames_of ours "$tool" ours.png "$width" "$height" "$frames"
  # Blender's settings and caches stay in a home of its own.
  frames_of blender env HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_CACHE_HOME="$out/home/.cache" \
    blender -b --factory-startup --python "$script" -- "$out/blender.png" "$width" "$height" "$frames" "$font"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

ours_wall=$(median ours.frames 2)
ours_cpu=$(median ours.frames 3)
blender_wall=$(median blender.frames 2)
blender_cpu=$(median blender.frames 3)
echo "One lit ${width}x${height} 3D frame read back, median of $((runs * frames)) frames in $runs alternated runs of each:"
printf "  ours (gx_frame3d):      %8.1f ms wall, %8.1f ms CPU\n" "$ours_wall" "$ours_cpu"
printf "  blender (Workbench):    %8.1f ms wall, %8.1f ms CPU\n" "$blender_wall" "$blender_cpu"
echo "  load average before: $load_before, after: $load_after ($(nproc) processors)"
echo "  pictures: $out/ours.png $out/blender.png"
awk -v a="$ours_cpu" -v b="$blender_cpu" 'BEGIN { printf "  CPU ratio ours/blender: %.3f\n", a / b }'
rm -f run.log
awk -v a="$ours_wall" -v b="$blender_wall" 'BEGIN { printf "ratio ours/blender: %.3f\n", a / b }'
