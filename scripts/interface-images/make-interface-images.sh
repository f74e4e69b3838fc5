#!/usr/bin/env bash
# Draws the cursor pictures (Resources/Cursors), the stroke-style thumbnails
# and the controls' skin pictures, with the design preview's overlay buttons and
# spinner, at 1x and 2x (Resources/Images). Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-interface-images"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make-interface-images.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "$root/Resources"
