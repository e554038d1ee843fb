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
    gtk-doc-tools dpkg-dev zip qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev python3-pil fonts-noto-core fonts-noto-cjk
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

TRIPLE=x86_64-w64-mingw32
MINGW_RUNTIME_DIRS=(/usr/lib/gcc/$TRIPLE/12-posix /usr/$TRIPLE/lib)
OUT=$ROOT/build-windows
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$HOME/.cache/kinfolio-windows/wine}

# kinfolio.exe and kinfolio-cli.exe, through Qt's toolchain file (it finds the host Qt's moc, rcc and
# uic) chained to the recipe's.
build_app() {
    local build=$OUT/build
    mkdir -p "$build"
    /usr/bin/python3 - "$ROOT/data/icons" "$build/kinfolio.ico" <<'EOF'
import sys
from PIL import Image
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [Image.open(f"{sys.argv[1]}/{n}x{n}/org.kinfolio.Kinfolio.png") for n in sizes]
images[-1].save(sys.argv[2], sizes=[(n, n) for n in sizes], append_images=images[:-1])
EOF
    echo 'IDI_ICON1 ICON "kinfolio.ico"' >"$build/kinfolio.rc"
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    PKG_CONFIG_LIBDIR=$SYSROOT/lib/pkgconfig:/usr/$TRIPLE/lib/pkgconfig PKG_CONFIG_PATH= \
        cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$SYSROOT/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$RECIPE/mingw-w64.cmake" -DKINFOLIO_WINDOWS_SYSROOT="$SYSROOT" \
        -DCMAKE_PREFIX_PATH="$SYSROOT" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DKINFOLIO_WINDOWS_RC="$build/kinfolio.rc" "${launcher[@]}" >/dev/null
    cmake --build "$build" -j"${JOBS:-2}" --target kinfolio kinfolio-cli "$@"
}

# The DLLs a program or library loads, found in the sysroot and the toolchain's runtime, recursively;
# Windows' own DLLs are in neither and stay out.
copy_dlls() { # copy_dlls DEST FILE...
    local dest=$1 file dll found dir
    shift
    local queue=("$@")
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        for dll in $($TRIPLE-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
            [ -e "$dest/$dll" ] && continue
            found=
            for dir in "$SYSROOT/bin" "${MINGW_RUNTIME_DIRS[@]}"; do
                [ -f "$dir/$dll" ] && found=$dir/$dll && break
            done
            [ -n "$found" ] || continue
            cp "$found" "$dest/"
            queue+=("$dest/$dll")
        done
    done
}

# The program folder as it is installed: programs, DLLs, Qt plugins and qt.conf, the fonts and their
# fontconfig setup.
gather() {
    local app=$OUT/Kinfolio
    rm -rf "$app"
    mkdir -p "$app/plugins" "$app/fonts" "$app/etc/fonts"
    cp "$OUT/build/src/gui/kinfolio.exe" "$OUT/build/src/cli/kinfolio-cli.exe" "$app/"
    local kind
    for kind in platforms styles imageformats; do
        [ -d "$SYSROOT/plugins/$kind" ] && cp -r "$SYSROOT/plugins/$kind" "$app/plugins/"
    done
    rm -f "$app"/plugins/*/*.debug
    copy_dlls "$app" "$app"/*.exe "$app"/plugins/*/*.dll
    $TRIPLE-strip --strip-unneeded "$app"/*.exe "$app"/*.dll "$app"/plugins/*/*.dll
    cp "$RECIPE/qt.conf" "$app/"
    cp "$RECIPE/fonts.conf" "$app/etc/fonts/fonts.conf"
    # The faces the printed directory and the screens use (see pdf_fonts.cpp), and the icon font.
    local noto=/usr/share/fonts/truetype/noto face
    for face in NotoSans NotoSansMalayalam NotoSansTamil NotoSansDevanagari NotoSansBengali \
        NotoSansTelugu NotoSansKannada NotoSansGujarati NotoSansGurmukhi NotoSansSinhala NotoSansArabic \
        NotoSansHebrew NotoSansThai NotoSansArmenian NotoSansGeorgian NotoSansEthiopic; do
        cp "$noto/$face-Regular.ttf" "$noto/$face-Bold.ttf" "$app/fonts/" 2>/dev/null || true
    done
    cp /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc \
        "$app/fonts/" 2>/dev/null || true
    cp /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf "$app/fonts/"
    cp /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss "$app/fonts/material-icons.scss"
}

package() {
    local version app=$OUT/Kinfolio
    version=$(sed -n 's/^project(Kinfolio VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
    rm -f "$OUT/Kinfolio-$version-portable.zip"
    (cd "$OUT" && zip -qr9 "Kinfolio-$version-portable.zip" Kinfolio)
    # The uninstaller deletes what was installed, file by file, then the emptied folders.
    (cd "$app" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort | sed 's|.*|    Delete "$INSTDIR\\&"|'
        find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r | sed 's|.*|    RMDir "$INSTDIR\\&"|') \
        >"$OUT/files.nsh"
    makensis -V2 -DVERSION="$version" -DSOURCE="$app" -DFILE_LIST="$OUT/files.nsh" \
        -DICON="$OUT/build/kinfolio.ico" -DOUTFILE="$OUT/Kinfolio-$version-setup.exe" "$RECIPE/installer.nsi"
    ls -l "$OUT"/Kinfolio-"$version"-*
}

# One function, so that editing this file does not disturb a running build.
main() {
    install_toolchain
    CACHE=$(cache_dir)
    SYSROOT=$CACHE/sysroot
    echo "windows: sysroot cache $CACHE"
    local start=$SECONDS
    bash "$RECIPE/sysroot.sh" "$CACHE"
    echo "windows: sysroot ready in $((SECONDS - start)) s"
    [ $SYSROOT_ONLY -eq 0 ] || exit 0
    start=$SECONDS
    build_app
    gather
    package
    echo "windows: programs and installer in $((SECONDS - start)) s ($OUT)"
    [ $TEST -eq 0 ] || bash "$RECIPE/wine-tests.sh" "$OUT" "$SYSROOT"
}
main; exit
