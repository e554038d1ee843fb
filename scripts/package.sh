#!/usr/bin/env bash
# Builds the Debian package kinfolio_<version>_amd64.deb and puts it in the top folder of the source
# tree (or in $KINFOLIO_PACKAGE_DIR). Install it with:  apt install ./kinfolio_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KINFOLIO_BUILD_DIR:-$root/build}"
out="${KINFOLIO_PACKAGE_DIR:-$root}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# Only what the package holds: the two programs, the manual pages and the changelog.
cmake --build "$build" --parallel "$(nproc)" --target kinfolio kinfolio-cli kinfolio-manpages kinfolio-changelog

staging="$build/package"
rm -rf "$staging"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$staging"
debs=("$staging"/kinfolio_*_amd64.deb)
mkdir -p "$out"
cp "${debs[0]}" "$out/"
deb="$out/$(basename "${debs[0]}")"

# Debian's package checker: errors fail the build, warnings are shown.
lintian --fail-on error --allow-root "$deb"
echo "package: $deb"
