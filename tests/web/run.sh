#!/usr/bin/env bash
# Runs the browser test of the HTML directory: installs the npm packages when they are missing,
# writes the two pages and drives the system Chromium over them.
# Usage: run.sh KINFOLIO_CLI HTML_FIXTURE_PAGE WORK_DIR
set -euo pipefail
cli="$1" fixture="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# playwright-core never downloads a browser on its own; this keeps it so whatever else changes.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if ! (cd "$here" && npm ls playwright-core >/dev/null 2>&1); then
    (cd "$here" && npm ci --no-audit --no-fund)
fi
mkdir -p "$work"
"$fixture" "$work/fixture.html"
# --org keeps the real user's saved settings out of the test.
"$cli" --sample html --regionwise --org "Sample Parish" -o "$work/sample.html"
node "$here/test.mjs" "$work/fixture.html" "$work/sample.html"
