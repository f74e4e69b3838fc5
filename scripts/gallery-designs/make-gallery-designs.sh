#!/usr/bin/env bash
# Makes the design set the application ships in Resources/Content/Designs
# (or under the resources folder given as the first argument), so that the
# gallery's store is not empty without a network. The designs and their
# previews are written and drawn by the application's own code, so the tool
# is a target of the build: this builds it in the build folder (BUILD_DIR,
# default "build") first. Its 3D design needs the engine, which needs an X
# display: without one the tool runs under xvfb-run. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target gx_gallery_designs -j "${JOBS:-3}"
# The engine's materials and textures come from the same resources.
export GLYPHEX_RESOURCES="${1:-$root/Resources}"
if [ -n "${DISPLAY:-}" ]; then
  "$build/bench/gx_gallery_designs" "${1:-$root/Resources}"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/gx_gallery_designs" "${1:-$root/Resources}"
fi
