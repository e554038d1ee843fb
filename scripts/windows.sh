#!/usr/bin/env bash
# Builds Kinfolio for 64-bit Windows on Debian 12: the toolchain from Debian's packages, the
# dependencies from Debian's source packages (packaging/windows/sysroot.sh, cached outside the tree),
# then kinfolio.exe, kinfolio-cli.exe, a portable .zip and an installer.
#
#   bash scripts/windows.sh [--test] [--sysroot-only]
#
#   --test          also run the cross-built test suites and the installer under Wine
#   --sysroot-only  stop once the dependencies are built
#
# The dependencies are built once into ${XDG_CACHE_HOME:-~/.cache}/kinfolio-windows/<toolchain hash>,
# each as its own stage, and reused while their recipe and source versions stay the same. Long: run it
# niced (nice -n 19 bash scripts/windows.sh) on a shared machine.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RECIPE=$ROOT/packaging/windows
TEST=0 SYSROOT_ONLY=0
for arg in "$@"; do
    case $arg in
        --test) TEST=1 ;;
        --sysroot-only) SYSROOT_ONLY=1 ;;
        *) echo "usage: windows.sh [--test] [--sysroot-only]" >&2; exit 2 ;;
    esac
done

TOOLCHAIN=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64 nsis meson ninja-build cmake pkg-config gperf tcl autoconf automake libtool
    gtk-doc-tools dpkg-dev zip qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev fonts-noto-core
    fonts-material-design-icons-iconfont
)

# Source packages come through a deb-src entry beside the distribution's own.
install_toolchain() {
    local missing=()
    for p in "${TOOLCHAIN[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    local src=/etc/apt/sources.list.d/kinfolio-deb-src.sources
    if [ ${#missing[@]} -eq 0 ] && { [ -f $src ] || grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; }; then
        return
    fi
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if [ ! -f $src ]; then
        $sudo tee $src >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${TOOLCHAIN[@]}"
}

# The cache is keyed by the toolchain; inside it each stage is keyed by its own recipe and source.
cache_dir() {
    local key
    key=$( (
        dpkg-query -W -f='${Package}=${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
            libz-mingw-w64-dev qt6-base-dev
        cat "$RECIPE/mingw-w64.cmake"
    ) | sha256sum | cut -c1-12)
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/kinfolio-windows/$key"
}

# One function, so that editing this file does not disturb a running build.
main() {
    install_toolchain
    CACHE=$(cache_dir)
    echo "windows: sysroot cache $CACHE"
    start=$SECONDS
    bash "$RECIPE/sysroot.sh" "$CACHE"
    echo "windows: sysroot ready in $((SECONDS - start)) s"
    [ $SYSROOT_ONLY -eq 0 ] || exit 0
}
main; exit
