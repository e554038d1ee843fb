#!/usr/bin/env bash
# Renders every screen of the application, in the light and the dark theme, to PNG files, offscreen
# and on the sample organisation (no display needed).
#
#   bash scripts/screenshots.sh [OUTDIR] [WIDTHxHEIGHT] [SCREEN...]
#
# OUTDIR defaults to ./screenshots/out; files are named <screen>-light.png and <screen>-dark.png.
# Builds the tool first (into ./build, or $KINFOLIO_BUILD_DIR). The screens are listed in
# src/gui/tools/screenshots_main.cpp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KINFOLIO_BUILD_DIR:-$root/build}"
out="${1:-$root/screenshots/out}"
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target kinfolio-screenshots --parallel "$(nproc)"
QT_QPA_PLATFORM=offscreen "$build/src/gui/kinfolio-screenshots" "$out" "$@"
