#!/usr/bin/env bash
# Installs what Kinfolio needs, builds it and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The browser test of the HTML directory drives the system Chromium through playwright-core (npm);
# it never downloads a browser of its own.
(cd "$root/tests/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
bash "$root/scripts/build.sh"
build="${KINFOLIO_BUILD_DIR:-$root/build}"
# Tests never see the real user's settings or documents: they run in a throw-away home.
export HOME="$(mktemp -d)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)"
