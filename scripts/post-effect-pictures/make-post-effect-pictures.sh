#!/usr/bin/env bash
# Makes the pictures of the side displacement and erosion post effects: the
# shading picture "side_dist_shader.png" at the top of the bundle's resources
# and the erosion's default texture in the content library
# (Resources/Content/Textures/Masks/Mask27.jpg). Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-post-effect-pictures"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC "$here/make-post-effect-pictures.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "$root/Resources"
