#!/usr/bin/env bash
# Makes the content the texture browser opens on and a few spray presets in the
# content library (Resources/Content), or under the content
# folder given as the first argument. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-texture-browser-content"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make-texture-browser-content.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "${1:-$root/Resources/Content}"
