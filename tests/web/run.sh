#!/usr/bin/env bash
# Runs the browser test of the HTML directory: installs the npm packages when they are missing,
# writes the pages (plain and locked) and drives the system Chromium over them.
# Usage: run.sh KINFOLIO_CLI HTML_FIXTURE_PAGE WORK_DIR
set -euo pipefail
cli="$1" fixture="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# playwright-core never downloads a browser on its own; this keeps it so whatever else changes.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if ! (cd "$here" && npm ls playwright-core axe-core >/dev/null 2>&1); then
    (cd "$here" && npm ci --no-audit --no-fund)
fi
mkdir -p "$work"
printf 'harbour lights at dusk\n' > "$work/passphrase.txt"
"$fixture" "$work/fixture.html" "$work/fixture-locked.html" "$work/passphrase.txt"
# --org keeps the real user's saved settings out of the test.
"$cli" --sample html --regionwise --org "Sample Parish" -o "$work/sample.html"
"$cli" --sample html --org "Sample Parish" --omit dob,address --noindex --passphrase-file - \
    -o "$work/sample-locked.html" < "$work/passphrase.txt"
node "$here/test.mjs" "$work/fixture.html" "$work/sample.html" "$work/fixture-locked.html" \
    "$work/sample-locked.html" "$work/passphrase.txt"
