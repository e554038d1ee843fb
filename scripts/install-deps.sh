#!/usr/bin/env bash
# Installs every Debian 12 package that Kinfolio needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo -E bash "$0" "$@"
    fi
    echo "install-deps: this script installs Debian packages and must run as root (or with sudo available)." >&2
    exit 1
fi

PACKAGES=(
    # toolchain; the formatter pinned to one version (clang-format-14, Debian 12's), as every version
    # formats some code differently and scripts/format.sh calls exactly this one
    build-essential cmake ninja-build pkg-config clang-format-14 git python3
    # Qt 6 widgets, concurrency, image plugins and platform plugins
    qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-qpa-plugins libqt6svg6
    qcoro-qt6-dev
    # data store
    libsqlite3-dev
    # PDF writer; the digests of the photos an edition of it keeps
    libcairo2-dev libpango1.0-dev libxxhash-dev
    # photos
    libturbojpeg0-dev libjpeg62-turbo-dev
    # workbook writer and reader
    libxlsxwriter-dev libzip-dev libexpat1-dev
    # spreadsheets an office brings in: CSV files
    libcsv-dev
    # the passphrase lock of a published HTML directory (libcrypto)
    libssl-dev
    # fonts used by the directory and the user interface
    fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont
    # tests: reading PDFs back, a display for the app, a browser for the HTML page, a spreadsheet
    # program that re-saves backups (Gnumeric's ssconvert)
    poppler-utils qpdf xvfb xauth chromium gnumeric
    # looking at the app on a real X display, and the synthetic organisations of the benchmarks
    # (../shared/bench/make_org.py)
    openbox xdotool imagemagick python3-pil
    # the Debian package (scripts/package.sh) and its test: icon rendering, manual pages, package
    # tools, the checkers of the menu entry, the metadata and the package
    librsvg2-bin help2man man-db dpkg-dev file binutils desktop-file-utils appstream lintian
)

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js (for the browser test of the HTML page) may come from elsewhere with its own npm.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present."
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
