#!/usr/bin/env bash
# Applies .clang-format to every C++ file of the project (or checks with --check).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
# One version of the formatter for everyone (scripts/install-deps.sh installs it): another version
# formats some code differently.
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "format: $formatter is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
fi
find "$root/src" "$root/tests" "$root/bench" -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print \
    | xargs "$formatter" "${mode[@]}"
