#!/usr/bin/env bash
# The same Gaussian blur through our imaging engine and through libvips, as
# whole processes that read the same file and write their result to a file:
#   ours:  gx_blur blur IN.v OUT.v 20      (bench/tools/gx-blur.cpp)
#   vips:  vips gaussblur IN.v OUT.v 20 --precision float --min-ampl 0.004
# on a 4096 x 4096 RGBA float image in the vips native format (.v), made by
# vips itself: a zone plate, a hard-edged checkerboard, noise and sines, one
# per band. Both continue the image past its edges with its edge pixels.
#
# Then: our result against an exact Gaussian (must be within 1/255), and the
# peak memory of rendering the benchmark's ten-filter chain over the same
# image (bench/tools/TenFilterChain.h: CIColorControls, CIHueAdjust,
# CIGaussianBlur 8, CIToneCurve, CIColorMatrix, CIAffineTransform,
# CIOverlayBlendMode, CIGaussianBlur 1.5, CIColorMonochrome, CICrop), which
# must stay below two full-size float buffers above the process's baseline
# with its input and output.
#
# Each side runs RUNS times (default 3) and its best wall time counts.
# The last line is the ratio of the two: "ratio ours/vips: X" (goal <= 0.15).
#
# Usage: bench/compare-vips.sh [BUILD_DIR]   (default: build/ next to bench/)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
tool="$build/bench/gx_blur"
runs="${RUNS:-3}"
size=4096
sigma=20

command -v vips >/dev/null || { echo "vips not found (Debian package libvips-tools)" >&2; exit 1; }
[ -x "$tool" ] || { echo "$tool not built (cmake --build $build --target gx_blur)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/compare-vips.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# The input, made by vips.
vips zone zone.v "$size" "$size"
vips linear zone.v red.v 0.5 0.5
vips xyz xy.v "$size" "$size"
vips linear xy.v cells.v 0.00390625 0 # 256-pixel cells
vips cast cells.v cellsi.v int
vips extract_band cellsi.v cx.v 0
vips extract_band cellsi.v cy.v 1
vips add cx.v cy.v csum.v
vips remainder_const csum.v green.v 2
vips gaussnoise blue.v "$size" "$size" --mean 0.5 --sigma 0.2
vips sines sines.v "$size" "$size" --hfreq 3 --vfreq 2
vips linear sines.v alpha.v 0.5 0.5
vips bandjoin "red.v green.v blue.v alpha.v" joined.v
vips cast joined.v in.v float
rm -f zone.v red.v xy.v cells.v cellsi.v cx.v cy.v csum.v green.v blue.v sines.v alpha.v joined.v
cat in.v >/dev/null # both sides read it from the page cache

best() { # best wall time of RUNS runs of a command, in seconds
    local best="" t
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

ours=$(best "$tool" blur in.v ours.v "$sigma") || exit 1
theirs=$(best vips gaussblur in.v vips.v "$sigma" --precision float --min-ampl 0.004) || exit 1

echo "Gaussian blur, sigma $sigma, ${size}x${size} RGBA float, best of $runs:"
printf "  ours (gx_blur): %.3f s\n" "$ours"
printf "  vips gaussblur: %.3f s\n" "$theirs"
/usr/bin/time -f "  ours: peak resident %M kB (input and output are 262144 kB each)" "$tool" blur in.v ours.v "$sigma"

echo "Accuracy against an exact Gaussian (edges continued):"
printf "  ours: "; "$tool" check in.v ours.v "$sigma"
printf "  vips: "; "$tool" check in.v vips.v "$sigma" || true

echo "Memory of the ten-filter chain:"
printf "  "; "$tool" chain in.v chain.v

awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio ours/vips: %.3f\n", a / b }'
