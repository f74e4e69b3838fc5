#!/usr/bin/env bash
# Makes the default ball, the shipped colour balls and the picture "circle"
# in the application's resources (Resources), or under the resources folder
# given as the first argument. The writer is the application's own, so the
# tool is a target of the build: this builds it in the build folder
# (BUILD_DIR, default "build") first. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target gx_shading_balls -j "${JOBS:-3}"
"$build/bench/gx_shading_balls" "${1:-$root/Resources}"
