#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG source (rsvg-convert, from librsvg2-bin).
# Run it after changing org.kinfolio.Kinfolio.svg and commit the PNGs with it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$here/org.kinfolio.Kinfolio.svg" -o "$here/${size}x${size}/org.kinfolio.Kinfolio.png"
done
