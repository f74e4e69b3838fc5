#!/usr/bin/env bash
# A styled text layer rendered by us and by an SVG renderer, as whole
# processes that write a PNG of the same picture:
#   ours:  gx_text_effects render ours.png ...   (bench/tools/gx-text-effects.cpp)
#          "Glyphex" in DejaVu Sans Bold, its outline stretched over the
#          picture less a margin, with a linear gradient fill, one stroke, a
#          drop shadow, an outer glow and an inner shadow, rendered through
#          the layer's export image;
#   rsvg:  rsvg-convert on two SVGs written below from the same sizes and
#          colours, each against the same run of ours:
#          text.svg   the text as text, each effect built from filter
#                     primitives: the stroke a dilation of the text's
#                     coverage (feMorphology), the colours floods
#                     (feFlood) composited in, 24 primitives;
#          light.svg  the same picture as lightly as SVG allows: the text's
#                     outline (printed by our tool from the same font) as
#                     one path in the picture's pixels, drawn twice: once
#                     with the stroke as the path's own stroke (round joins,
#                     as our stroke has), once with the gradient fill and
#                     the inner shadow; the glow and the drop shadow of
#                     the two; 10 primitives, the colours and opacities set
#                     by component transfers. The path is in pixels because
#                     the text is stretched more across than down and this
#                     renderer scales strokes with the path (it has no
#                     non-scaling strokes), so a stroke on the stretched
#                     text would be wider across than down.
# All three take their sizes from the one block below (pixels; blurs as
# Gaussian deviations; the widths of the glow and the inner shadow are the
# units' own parameter: the blurred coverage divided by 1 - width / 100).
# Our tool converts them into its units' parameters.
#
# Each picture is made RUNS times (default 3), the three in turn,
# and the best wall time of each counts. The PNGs are kept in OUT_DIR
# (default: compare-rsvg/ in the build folder) to be compared by eye; with
# ImageMagick's compare at hand the script prints how far ours is from each
# (root mean square difference, 0 = the same, 1 = as far as can be). Then
# one ratio per SVG and, last, the larger as "ratio ours/rsvg: X".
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
# Colours as red, green, blue (0-255), as the tool has them
# (bench/tools/TextEffectsLayer.h).
gradient_bottom="200 20 60"
gradient_top="255 210 60"
stroke_color="20 30 90"
shadow_color="0 0 0"; shadow_opacity=0.8
glow_color="255 199 0"
inner_color="0 0 0"; inner_opacity=0.8

rgb() { # "R G B" -> rgb(R,G,B)
    local r g b; read -r r g b <<<"$1"; echo "rgb($r,$g,$b)"
}
paint() { # "R G B" and a slope -> the component transfer functions that paint a coverage in them
    awk -v c="$1" -v o="$2" 'BEGIN { split(c, v, " ")
        printf "<feFuncR type=\"linear\" slope=\"0\" intercept=\"%.6f\"/>", v[1] / 255
        printf "<feFuncG type=\"linear\" slope=\"0\" intercept=\"%.6f\"/>", v[2] / 255
        printf "<feFuncB type=\"linear\" slope=\"0\" intercept=\"%.6f\"/>", v[3] / 255
        printf "<feFuncA type=\"linear\" slope=\"%.6f\"/>", o }'
}

command -v rsvg-convert >/dev/null || { echo "rsvg-convert not found (Debian package librsvg2-bin)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_text_effects)" >&2; exit 1; }
mkdir -p "$out"
cd "$out"

# The text's ink bounds at its font size (y down from the baseline), which
# the SVG stretches over the same rectangle as the layer stretches its outline.
read -r bx by bw bh font_size < <("$tool" bounds 2>/dev/null)
[ -n "$font_size" ] || { echo "$tool gave no text bounds" >&2; exit 1; }
sx=$(awk -v m="$margin" -v w="$width" -v bw="$bw" 'BEGIN { printf "%.6f", (w - 2 * m) / bw }')
sy=$(awk -v m="$margin" -v h="$height" -v bh="$bh" 'BEGIN { printf "%.6f", (h - 2 * m) / bh }')
transform=$(awk -v m="$margin" -v w="$width" -v h="$height" -v bx="$bx" -v by="$by" -v bw="$bw" -v bh="$bh" \
    'BEGIN { printf "translate(%s %s) scale(%.6f %.6f) translate(%s %s)", m, m, (w - 2 * m) / bw, (h - 2 * m) / bh, -bx, -by }')
# The same outline for the lighter SVG, its points moved into the picture's
# pixels by that transform.
outline=$("$tool" outline 2>/dev/null | awk -v m="$margin" -v sx="$sx" -v sy="$sy" -v bx="$bx" -v by="$by" '{
    n = 0
    for (i = 1; i <= NF; ++i) {
        if ($i ~ /^[MLCZ]$/) { printf "%s%s", (i > 1 ? " " : ""), $i; n = 0; continue }
        if (n % 2 == 0) printf " %.3f", m + ($i - bx) * sx; else printf " %.3f", m + ($i - by) * sy
        ++n
    } }')
[ -n "$outline" ] || { echo "$tool gave no text outline" >&2; exit 1; }
glow_k2=$(awk -v p="$glow_width" 'BEGIN { printf "%.6f", 1 / (1 - p / 100) }')
inner_k2=$(awk -v p="$inner_width" 'BEGIN { printf "%.6f", 1 / (1 - p / 100) }')
# The inner shadow's coverage widened and its opacity in one slope: they
# differ from widening, clamping and then the opacity only where the
# widened coverage passes 1, which is outside the fill that clips it.
inner_slope=$(awk -v k="$inner_k2" -v o="$inner_opacity" 'BEGIN { printf "%.6f", k * o }')
gradient_y1=$(awk -v a="$by" -v b="$bh" 'BEGIN { print a + b }')

cat > text.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" width="$width" height="$height" viewBox="0 0 $width $height">
  <defs>
    <linearGradient id="fill" gradientUnits="userSpaceOnUse" x1="0" y1="$gradient_y1" x2="0" y2="$by">
      <stop offset="0" stop-color="$(rgb "$gradient_bottom")"/>
      <stop offset="1" stop-color="$(rgb "$gradient_top")"/>
    </linearGradient>
    <filter id="effects" filterUnits="userSpaceOnUse" x="0" y="0" width="$width" height="$height">
      <!-- the stroke: a ring around the outline, under the fill -->
      <feMorphology in="SourceAlpha" operator="dilate" radius="$stroke" result="dilated"/>
      <feFlood flood-color="$(rgb "$stroke_color")"/>
      <feComposite in2="dilated" operator="in" result="ring"/>
      <!-- the inner shadow: the outside, blurred, widened, inside the fill -->
      <feFlood flood-color="black"/>
      <feComposite in2="SourceAlpha" operator="out" result="outside"/>
      <feGaussianBlur in="outside" stdDeviation="$inner_blur"/>
      <feComposite in2="SourceAlpha" operator="arithmetic" k1="0" k2="$inner_k2" k3="0" k4="0" result="innerMask"/>
      <feFlood flood-color="$(rgb "$inner_color")" flood-opacity="$inner_opacity"/>
      <feComposite in2="innerMask" operator="in"/>
      <feComposite in2="SourceAlpha" operator="in"/>
      <feComposite in2="SourceGraphic" operator="over"/>
      <feComposite in2="ring" operator="over" result="body"/>
      <!-- the drop shadow of the whole body -->
      <feFlood flood-color="$(rgb "$shadow_color")" flood-opacity="$shadow_opacity"/>
      <feComposite in2="body" operator="in"/>
      <feGaussianBlur stdDeviation="$shadow_blur"/>
      <feOffset dx="0" dy="$shadow_distance" result="shadow"/>
      <!-- the outer glow of the whole body -->
      <feGaussianBlur in="body" stdDeviation="$glow_blur"/>
      <feComposite in2="SourceAlpha" operator="arithmetic" k1="0" k2="$glow_k2" k3="0" k4="0" result="glowMask"/>
      <feFlood flood-color="$(rgb "$glow_color")"/>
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

cat > light.svg <<EOF
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="$width" height="$height" viewBox="0 0 $width $height">
  <defs>
    <path id="text" d="$outline"/>
    <linearGradient id="fill" gradientUnits="userSpaceOnUse" x1="0" y1="$((height - margin))" x2="0" y2="$margin">
      <stop offset="0" stop-color="$(rgb "$gradient_bottom")"/>
      <stop offset="1" stop-color="$(rgb "$gradient_top")"/>
    </linearGradient>
    <filter id="innerShadow" filterUnits="userSpaceOnUse" x="0" y="0" width="$width" height="$height">
      <!-- the outside, blurred, widened and painted, over the fill inside it -->
      <feComponentTransfer in="SourceAlpha"><feFuncA type="table" tableValues="1 0"/></feComponentTransfer>
      <feGaussianBlur stdDeviation="$inner_blur"/>
      <feComponentTransfer>$(paint "$inner_color" "$inner_slope")</feComponentTransfer>
      <feComposite in2="SourceGraphic" operator="atop"/>
    </filter>
    <filter id="glowAndShadow" filterUnits="userSpaceOnUse" x="0" y="0" width="$width" height="$height">
      <feGaussianBlur in="SourceAlpha" stdDeviation="$glow_blur"/>
      <feComponentTransfer result="glow">$(paint "$glow_color" "$glow_k2")</feComponentTransfer>
      <feGaussianBlur in="SourceAlpha" stdDeviation="$shadow_blur"/>
      <feOffset dx="0" dy="$shadow_distance"/>
      <feComponentTransfer result="shadow">$(paint "$shadow_color" "$shadow_opacity")</feComponentTransfer>
      <feMerge><feMergeNode in="glow"/><feMergeNode in="shadow"/><feMergeNode in="SourceGraphic"/></feMerge>
    </filter>
  </defs>
  <g filter="url(#glowAndShadow)">
    <use xlink:href="#text" fill="$(rgb "$stroke_color")" stroke="$(rgb "$stroke_color")" stroke-width="$((2 * stroke))" stroke-linejoin="round"/>
    <use xlink:href="#text" fill="url(#fill)" filter="url(#innerShadow)"/>
  </g>
</svg>
EOF

timed() { # wall time of one run of a command, in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>run.log || { cat run.log >&2; echo "failed: $*" >&2; return 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

smaller() { # the smaller of two times; the second alone when the first is empty
    if [ -z "$1" ] || awk -v t="$2" -v b="$1" 'BEGIN { exit !(t < b) }'; then echo "$2"; else echo "$1"; fi
}

# The three in turn, so that a busy moment of the machine falls on all.
ours=""; heavy=""; light=""
for _ in $(seq "$runs"); do
    t=$(timed "$tool" render ours.png "$width" "$height" "$margin" "$stroke" "$shadow_blur" "$shadow_distance" \
        "$glow_blur" "$glow_width" "$inner_blur" "$inner_width") || exit 1
    ours=$(smaller "$ours" "$t")
    t=$(timed rsvg-convert text.svg -o rsvg.png) || exit 1
    heavy=$(smaller "$heavy" "$t")
    t=$(timed rsvg-convert light.svg -o rsvg-light.png) || exit 1
    light=$(smaller "$light" "$t")
done

echo "Styled text \"Glyphex\", ${width}x${height} PNG, best of $runs:"
printf "  ours (gx_text_effects):      %.3f s\n" "$ours"
printf "  rsvg-convert text.svg:       %.3f s\n" "$heavy"
printf "  rsvg-convert light.svg:      %.3f s\n" "$light"
echo "  pictures: $out/ours.png $out/rsvg.png $out/rsvg-light.png"
if command -v compare >/dev/null; then
    for theirs in rsvg.png rsvg-light.png; do
        # compare exits with 1 when the pictures differ at all.
        distance=$(compare -metric RMSE ours.png "$theirs" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p') || true
        echo "  ours against $theirs: RMSE ${distance:-?}"
    done
fi
rm -f run.log
awk -v a="$ours" -v b="$heavy" 'BEGIN { printf "ratio ours/rsvg (text.svg):  %.3f\n", a / b }'
awk -v a="$ours" -v b="$light" 'BEGIN { printf "ratio ours/rsvg (light.svg): %.3f\n", a / b }'
awk -v a="$ours" -v b="$heavy" -v c="$light" 'BEGIN { r = a / b; if (a / c > r) r = a / c; printf "ratio ours/rsvg: %.3f\n", r }'
