#!/usr/bin/env bash
# Applies .clang-format to every C++ file of the project (or checks with --check).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
find "$root/src" "$root/tests" "$root/bench" -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print \
    | xargs clang-format "${mode[@]}"
