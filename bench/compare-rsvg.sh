#!/usr/bin/env bash
# A styled text layer rendered by us and by an SVG renderer, as whole
# processes that write a PNG of the same picture:
#   ours:  gx_text_effects render ours.png ...   (bench/tools/gx-text-effects.cpp)
#          "Glyphex" in DejaVu Sans Bold, its outline stretched over the
#          picture less a margin, with a linear gradient fill, one stroke, a
#          drop shadow, an outer glow and an inner shadow, rendered through
#          the layer's export image;
#   rsvg:  rsvg-convert text.svg -o rsvg.png
#          an SVG written below with the same text, font, colours and effect
#          sizes, built with feGaussianBlur, feOffset, feComposite and
#          feMorphology (and feFlood for the colours).
# Both take their sizes from the one block below (pixels; blurs as Gaussian
# deviations; the widths of the glow and the inner shadow are the units' own
# parameter: the blurred coverage divided by 1 - width / 100, an arithmetic
# composite in the SVG). Our tool converts them into its units' parameters.
#
# Each side runs RUNS times (default 3) and its best wall time counts. Both
# PNGs are kept in OUT_DIR (default: compare-rsvg/ in the build folder) to be
# compared by eye. The last line is the ratio of the two: "ratio ours/rsvg: X"
# (goal <= 0.1).
#
# Usage: bench/compare-rsvg.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_text_effects"
runs="${RUNS:-3}"
out="${OUT_DIR:-$build/compare-rsvg}"

# ---- The one place of the sizes ----
width=2000
height=700
margin=80            # between the picture's edges and the text's outline
stroke=6             # how far the stroke reaches beyond the outline
shadow_blur=10       # drop shadow deviation
shadow_distance=12   # straight down
glow_blur=20         # outer glow deviation
glow_width=7
inner_blur=8         # inner shadow deviation
inner_width=8
# Colours, as the tool has them (bench/tools/TextEffectsLayer.h).
gradient_bottom="rgb(200,20,60)"
gradient_top="rgb(255,210,60)"
stroke_color="rgb(20,30,90)"
shadow_color="black"; shadow_opacity=0.8
glow_color="rgb(255,199,0)"
inner_color="black"; inner_opacity=0.8

command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (Debian package librsvg2-bin)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_text_effects)" >&2; exit 1; }
mkdir -p "$out"
cd "$out"

# The text's ink bounds at its font size (y down from the baseline), which
# the SVG stretches over the same rectangle as the layer stretches its outline.
read -r bx by bw bh font_size < <("$tool" bounds 2>/dev/null)
[ -n "$font_size" ] || { echo "$tool gave no text bounds" >&2; exit 1; }
transform=$(awk -v m="$margin" -v w="$width" -v h="$height" -v bx="$bx" -v by="$by" -v bw="$bw" -v bh="$bh" \
    'BEGIN { printf "translate(%s %s) scale(%.6f %.6f) translate(%s %s)", m, m, (w - 2 * m) / bw, (h - 2 * m) / bh, -bx, -by }')
glow_k2=$(awk -v p="$glow_width" 'BEGIN { printf "%.6f", 1 / (1 - p / 100) }')
inner_k2=$(awk -v p="$inner_width" 'BEGIN { printf "%.6f", 1 / (1 - p / 100) }')
gradient_y1=$(awk -v a="$by" -v b="$bh" 'BEGIN { print a + b }')

cat > text.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="$width" height="$height" viewBox="0 0 $width $height">
  <defs>
    <linearGradient id="fill" gradientUnits="userSpaceOnUse" x1="0" y1="$gradient_y1" x2="0" y2="$by">
      <stop offset="0" stop-color="$gradient_bottom"/>
      <stop offset="1" stop-color="$gradient_top"/>
    </linearGradient>
    <filter id="effects" filterUnits="userSpaceOnUse" x="0" y="0" width="$width" height="$height">
      <!-- the stroke: a ring around the outline, under the fill -->
      <feMorphology in="SourceAlpha" operator="dilate" radius="$stroke" result="dilated"/>
      <feFlood flood-color="$stroke_color"/>
      <feComposite in2="dilated" operator="in" result="ring"/>
      <!-- the inner shadow: the outside, blurred, widened, inside the fill -->
      <feFlood flood-color="black"/>
      <feComposite in2="SourceAlpha" operator="out" result="outside"/>
      <feGaussianBlur in="outside" stdDeviation="$inner_blur"/>
      <feComposite in2="SourceAlpha" operator="arithmetic" k1="0" k2="$inner_k2" k3="0" k4="0" result="innerMask"/>
      <feFlood flood-color="$inner_color" flood-opacity="$inner_opacity"/>
      <feComposite in2="innerMask" operator="in"/>
      <feComposite in2="SourceAlpha" operator="in"/>
      <feComposite in2="SourceGraphic" operator="over"/>
      <feComposite in2="ring" operator="over" result="body"/>
      <!-- the drop shadow of the whole body -->
      <feFlood flood-color="$shadow_color" flood-opacity="$shadow_opacity"/>
      <feComposite in2="body" operator="in"/>
      <feGaussianBlur stdDeviation="$shadow_blur"/>
      <feOffset dx="0" dy="$shadow_distance" result="shadow"/>
      <!-- the outer glow of the whole body -->
      <feGaussianBlur in="body" stdDeviation="$glow_blur"/>
      <feComposite in2="SourceAlpha" operator="arithmetic" k1="0" k2="$glow_k2" k3="0" k4="0" result="glowMask"/>
      <feFlood flood-color="$glow_color"/>
      <feComposite in2="glowMask" operator="in" result="glow"/>
      <feComposite in="shadow" in2="glow" operator="over" result="under"/>
      <feComposite in="body" in2="under" operator="over"/>
    </filter>
  </defs>
  <g filter="url(#effects)">
    <g transform="$transform">
      <text x="0" y="0" font-family="DejaVu Sans" font-weight="bold" font-size="$font_size" fill="url(#fill)">Glyphex</text>
    </g>
  </g>
</svg>
EOF

best() { # best wall time of RUNS runs of a command, in seconds
    local best="" t
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>run.log || { cat run.log >&2; echo "failed: $*" >&2; return 1; }
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

ours=$(best "$tool" render ours.png "$width" "$height" "$margin" "$stroke" "$shadow_blur" "$shadow_distance" \
    "$glow_blur" "$glow_width" "$inner_blur" "$inner_width") || exit 1
theirs=$(best rsvg-convert text.svg -o rsvg.png) || exit 1

echo "Styled text \"Glyphex\", ${width}x${height} PNG, best of $runs:"
printf "  ours (gx_text_effects): %.3f s\n" "$ours"
printf "  rsvg-convert:           %.3f s\n" "$theirs"
echo "  pictures: $out/ours.png $out/rsvg.png (SVG: $out/text.svg)"
rm -f run.log
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio ours/rsvg: %.3f\n", a / b }'
