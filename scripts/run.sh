#!/usr/bin/env bash
# Installs what Kinfolio needs, builds it and starts the application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
app="${KINFOLIO_BUILD_DIR:-$root/build}/src/gui/kinfolio"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Kinfolio is built, but this session has no graphical display (DISPLAY is not set)."
    echo "Start it from a desktop session with:  $app"
    echo "or on a virtual display with:          xvfb-run -a $app"
    exit 0
fi
exec "$app" "$@"
