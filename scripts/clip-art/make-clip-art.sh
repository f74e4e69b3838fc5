#!/usr/bin/env bash
# Makes the clip art of the pictures page (Backgrounds and Light_effects) in
# the content library (Resources/Content/ClipArt), or under the content
# folder given as the first argument. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-clip-art"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make-clip-art.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "${1:-$root/Resources/Content}"
