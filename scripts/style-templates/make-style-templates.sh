#!/usr/bin/env bash
# Makes the library's style templates under "Content/Styles" in the
# application's resources (Resources), or under the resources folder given as
# the first argument. The writer is the document's own, so the tool is a
# target of the build: this builds it in the build folder (BUILD_DIR, default
# "build") first. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target gx_style_templates -j "${JOBS:-3}"
QT_QPA_PLATFORM=offscreen "$build/bench/gx_style_templates" "${1:-$root/Resources}"
