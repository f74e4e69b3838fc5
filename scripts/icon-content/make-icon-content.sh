#!/usr/bin/env bash
# Makes the shapes and icons the shapes picker lists: the "Watercolor"
# pictures, the "Badges" outlines and a few folders of icon art, in the
# application's resources (Resources), or under the resources folder given as
# the first argument. Run from anywhere.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tool="$(mktemp -d)/make-icon-content"
trap 'rm -rf "$(dirname "$tool")"' EXIT
c++ -std=c++20 -O2 -fPIC -I"$here/../common" "$here/make-icon-content.cpp" -o "$tool" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tool" "${1:-$root/Resources}"
