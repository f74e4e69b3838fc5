#!/usr/bin/env bash
# Makes the design set the application ships in Resources/Content/Designs
# (or under the resources folder given as the first argument), so that the
# gallery's store is not empty without a network. The designs are written by
# the application's own document writer, so the tool is a target of the
# build: this builds it in the build folder (BUILD_DIR, default "build")
# first. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target gx_gallery_designs -j "${JOBS:-3}"
QT_QPA_PLATFORM=offscreen "$build/bench/gx_gallery_designs" "${1:-$root/Resources}"
