#!/usr/bin/env bash
# Makes the environment map, normal map, material templates and preview
# sample glyph that the 3D material unit names by default, in the
# application's resources (Resources), or under the resources folder given
# as the first argument. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-material-content"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make-material-content.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "${1:-$root/Resources}"
