#!/usr/bin/env bash
# Cross-builds Kinfolio's Windows dependencies from Debian's source packages into a sysroot.
#
#   sysroot.sh CACHE_DIR [STAGE...]
#
# Each dependency is one stage: `build_<stage>` below, run in the unpacked source package, installing
# into CACHE_DIR/sysroot. A stage is stamped with a hash of its source package version, its build
# function (with the helpers it calls), its patches (patches/<stage>-*.patch) and the hashes of the
# stages it builds on, so an unchanged stage is skipped and a changed one is rebuilt together with the
# stages above it. A stage that stopped half-way resumes in its kept build directory. Naming stages
# builds only those (stages on different branches may run at the same time). Logs go to
# CACHE_DIR/logs/<stage>.log.
set -euo pipefail

RECIPE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CACHE=${1:?usage: sysroot.sh CACHE_DIR [STAGE...]}
shift
ONLY=("$@")
PREFIX=$CACHE/sysroot
JOBS=${JOBS:-2}
TRIPLE=x86_64-w64-mingw32
mkdir -p "$PREFIX"/{bin,lib/pkgconfig,include} "$CACHE"/{dl,src,build,stamps,logs}

export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig:/usr/$TRIPLE/lib/pkgconfig
export PKG_CONFIG_PATH=
export CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix
export CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib"

# --- helpers the stages use --------------------------------------------------------------------------

cmake_stage() { # cmake_stage [cmake options...]: configure, build and install the source in .
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$RECIPE/mingw-w64.cmake" \
        -DKINFOLIO_WINDOWS_SYSROOT="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON "$@"
    cmake --build "$BUILD" -j"$JOBS"
    cmake --install "$BUILD"
}

meson_stage() { # meson_stage [meson options...]
    sed "s|@PREFIX@|$PREFIX|g" "$RECIPE/meson-cross.ini" >"$CACHE/meson-cross.ini"
    [ -f "$BUILD/build.ninja" ] ||
        meson setup "$BUILD" . --cross-file "$CACHE/meson-cross.ini" --prefix "$PREFIX" \
            --libdir lib --buildtype release --default-library shared --wrap-mode nodownload "$@"
    ninja -C "$BUILD" -j"$JOBS"
    ninja -C "$BUILD" install
}

autotools_stage() { # autotools_stage [configure options...]
    mkdir -p "$BUILD"
    [ -f "$BUILD/Makefile" ] ||
        (cd "$BUILD" && "$OLDPWD/configure" --host=$TRIPLE --prefix="$PREFIX" --enable-shared \
            --disable-static "$@")
    make -C "$BUILD" -j"$JOBS"
    make -C "$BUILD" install
}

# --- the stages, in build order ---------------------------------------------------------------------

# Qt's base module: Core, Gui, Widgets, Concurrent, Test and the windows/offscreen platforms, against
# Debian's own host Qt of the same version (its moc, rcc and uic), with the image and font libraries
# Qt bundles. Debian's source leaves out the Wintab tablet headers, hence no tablet events.
build_qt() {
    cmake_stage -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DINPUT_opengl=no -DFEATURE_opengl=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_icu=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_zstd=OFF -DFEATURE_glib=OFF -DFEATURE_fontconfig=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
        -DFEATURE_freetype=ON -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF \
        -DFEATURE_opengl_dynamic=OFF -DFEATURE_directwrite3=OFF
}

# zlib comes with the toolchain (libz-mingw-w64-dev); the other libraries find it through this file.
build_zlib() {
    cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=/usr/$TRIPLE
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' /usr/$TRIPLE/include/zlib.h)
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
    cp /usr/$TRIPLE/lib/zlib1.dll "$PREFIX/bin/" 2>/dev/null || true
}

# SQLite: the one-file amalgamation is made on the host (it needs tclsh), then compiled as a DLL.
build_sqlite() {
    mkdir -p "$BUILD"
    (cd "$BUILD" && CC=gcc CPPFLAGS= LDFLAGS= "$OLDPWD/configure" --disable-tcl >/dev/null && make sqlite3.c)
    $CC -O2 -shared -o "$PREFIX/bin/libsqlite3-0.dll" "$BUILD/sqlite3.c" \
        -Wl,--out-implib,"$PREFIX/lib/libsqlite3.dll.a" \
        -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_UNLOCK_NOTIFY \
        -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_DBSTAT_VTAB
    cp "$BUILD/sqlite3.h" "$BUILD/sqlite3ext.h" "$PREFIX/include/"
    cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine
Version: $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$BUILD/sqlite3.h")
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

# libcsv is one C file: compiled as a DLL directly.
build_csv() {
    $CC -O2 -shared -o "$PREFIX/bin/libcsv-3.dll" libcsv.c -Wl,--out-implib,"$PREFIX/lib/libcsv.dll.a"
    cp csv.h "$PREFIX/include/"
}

# xxHash is used as inline functions: its header is all the build needs.
build_xxhash() {
    cp xxhash.h "$PREFIX/include/"
}

build_jpeg() {
    cmake_stage -DWITH_SIMD=OFF -DENABLE_STATIC=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR=lib
}

build_expat() {
    cd expat
    cmake_stage -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=ON -DCMAKE_INSTALL_LIBDIR=lib
}

build_libzip() {
    cmake_stage -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF \
        -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DCMAKE_INSTALL_LIBDIR=lib
}

build_xlsxwriter() {
    cmake_stage -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DCMAKE_INSTALL_LIBDIR=lib
}

# QCoro: the program uses only its header-only parts (tasks, futures, signals), so Debian's host
# headers (qcoro-qt6-dev) serve, under a small CMake package of the same names.
build_qcoro() {
    rm -rf "$PREFIX/include/qcoro6"
    cp -r /usr/include/qcoro6 "$PREFIX/include/"
    mkdir -p "$PREFIX/lib/cmake/QCoro6"
    cp /usr/lib/x86_64-linux-gnu/cmake/QCoro6Coro/QCoroMacros.cmake "$PREFIX/lib/cmake/QCoro6/"
    cat >"$PREFIX/lib/cmake/QCoro6/QCoro6Config.cmake" <<'EOF'
include(CMakeFindDependencyMacro)
find_dependency(Qt6 COMPONENTS Core)
include("${CMAKE_CURRENT_LIST_DIR}/QCoroMacros.cmake")
get_filename_component(_qcoro_include "${CMAKE_CURRENT_LIST_DIR}/../../../include/qcoro6" ABSOLUTE)
if(NOT TARGET QCoro6::Core)
    add_library(QCoro6::Core INTERFACE IMPORTED)
    set_target_properties(QCoro6::Core PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_qcoro_include};${_qcoro_include}/qcoro;${_qcoro_include}/QCoro"
        INTERFACE_LINK_LIBRARIES Qt6::Core)
endif()
set(QCoro6_Core_FOUND TRUE)
set(QCoro6_FOUND TRUE)
EOF
}

# --- the PDF stack: cairo and pango over fontconfig/freetype, with glib under pango ------------------

build_libffi() {
    autotools_stage --disable-docs --disable-multi-os-directory
    # Its .pc names the library but not where it is.
    sed -i 's|^Libs: -lffi|Libs: -L${libdir} -lffi|' "$PREFIX/lib/pkgconfig/libffi.pc"
}

build_pcre2() {
    cmake_stage -DBUILD_STATIC_LIBS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
        -DPCRE2_SUPPORT_UNICODE=ON -DCMAKE_INSTALL_LIBDIR=lib
}

# glib wants a libintl; the program has no message catalogues for glib, so a stub that returns the
# untranslated text serves (glib would otherwise download one).
build_intl() {
    cat >"$PREFIX/include/libintl.h" <<'EOF'
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
char *gettext(const char *msgid);
char *dgettext(const char *domain, const char *msgid);
char *dcgettext(const char *domain, const char *msgid, int category);
char *ngettext(const char *msgid, const char *plural, unsigned long n);
char *dngettext(const char *domain, const char *msgid, const char *plural, unsigned long n);
char *dcngettext(const char *domain, const char *msgid, const char *plural, unsigned long n, int category);
char *textdomain(const char *domain);
char *bindtextdomain(const char *domain, const char *dirname);
char *bind_textdomain_codeset(const char *domain, const char *codeset);
#ifdef __cplusplus
}
#endif
EOF
    cat >intl.c <<'EOF'
#include <libintl.h>
char *gettext(const char *m) { return (char *)m; }
char *dgettext(const char *d, const char *m) { return (char *)m; }
char *dcgettext(const char *d, const char *m, int c) { return (char *)m; }
char *ngettext(const char *m, const char *p, unsigned long n) { return (char *)(n == 1 ? m : p); }
char *dngettext(const char *d, const char *m, const char *p, unsigned long n) { return ngettext(m, p, n); }
char *dcngettext(const char *d, const char *m, const char *p, unsigned long n, int c) { return ngettext(m, p, n); }
char *textdomain(const char *d) { return (char *)(d ? d : "messages"); }
char *bindtextdomain(const char *d, const char *dir) { return (char *)dir; }
char *bind_textdomain_codeset(const char *d, const char *c) { return (char *)c; }
EOF
    $CC -O2 -c intl.c -o intl.o -I"$PREFIX/include"
    x86_64-w64-mingw32-ar rcs "$PREFIX/lib/libintl.a" intl.o
}

build_glib() {
    meson_stage -Dtests=false -Dinstalled_tests=false -Dnls=disabled -Dman=false -Dgtk_doc=false \
        -Dlibmount=disabled -Dselinux=disabled -Dxattr=false -Dlibelf=disabled -Dsysprof=disabled \
        -Ddtrace=false -Dsystemtap=false -Dglib_debug=disabled
}

build_fribidi() {
    meson_stage -Ddocs=false -Dbin=false -Dtests=false
}

build_pixman() {
    meson_stage -Dtests=disabled -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled \
        -Dloongson-mmi=disabled -Dvmx=disabled -Darm-simd=disabled -Dneon=disabled \
        -Da64-neon=disabled -Diwmmxt=disabled -Dmips-dspr2=disabled
}

build_png() {
    autotools_stage
}

build_freetype() {
    meson_stage -Dharfbuzz=disabled -Dpng=enabled -Dzlib=system -Dbzip2=disabled -Dbrotli=disabled \
        -Dtests=disabled
}

build_fontconfig() {
    meson_stage -Ddoc=disabled -Dnls=disabled -Dtests=disabled -Dtools=disabled -Dcache-build=disabled
}

build_harfbuzz() {
    meson_stage -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dchafa=disabled -Dicu=disabled \
        -Dfreetype=enabled -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled \
        -Dbenchmark=disabled
}

# cairo 1.16 builds with autotools; Debian's patches change its Makefile.am, hence autoreconf. Only
# the library (src/) is built: PDF and image surfaces, fonts through FreeType and fontconfig.
build_cairo() {
    [ -f "$BUILD/Makefile" ] || autoreconf -fi >/dev/null 2>&1
    mkdir -p "$BUILD"
    [ -f "$BUILD/Makefile" ] ||
        (cd "$BUILD" && "$OLDPWD/configure" --host=$TRIPLE --prefix="$PREFIX" --enable-shared \
            --disable-static --enable-win32=yes --enable-win32-font=yes --enable-ft=yes \
            --enable-fc=yes --enable-pdf=yes --enable-png=yes --enable-ps=no --enable-svg=no \
            --enable-script=no --enable-xlib=no --enable-xcb=no --enable-gl=no --enable-gobject=no \
            --enable-trace=no --enable-interpreter=no --enable-symbol-lookup=no \
            --disable-valgrind --disable-gtk-doc)
    make -C "$BUILD/src" -j"$JOBS"
    make -C "$BUILD/src" install
}

build_pango() {
    meson_stage -Dintrospection=disabled -Dgtk_doc=false -Dinstall-tests=false -Dfontconfig=enabled \
        -Dfreetype=enabled -Dcairo=enabled -Dxft=disabled -Dlibthai=disabled -Dsysprof=disabled
}

# stage:Debian source package ("-" for none):the stages it builds on
STAGES=(
    qt:qt6-base:
    qcoro:-:qt
    zlib:-:
    sqlite:sqlite3:
    csv:libcsv:
    xxhash:xxhash:
    jpeg:libjpeg-turbo:
    expat:expat:
    libzip:libzip:zlib
    xlsxwriter:libxlsxwriter:zlib
    libffi:libffi:
    pcre2:pcre2:
    intl:-:
    glib:glib2.0:zlib,libffi,pcre2,intl
    fribidi:fribidi:
    pixman:pixman:
    png:libpng1.6:zlib
    freetype:freetype:zlib,png
    fontconfig:fontconfig:freetype,expat
    harfbuzz:harfbuzz:freetype
    cairo:cairo:zlib,pixman,png,freetype,fontconfig
    pango:pango1.0:glib,fribidi,harfbuzz,cairo,fontconfig,freetype
)

# --- the stage runner --------------------------------------------------------------------------------

source_version() { # the version apt would fetch for a source package
    apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/.* $1_\(.*\)\.dsc .*/\1/p" | head -1
}

stage_hash() { # stage_hash PREVIOUS NAME PACKAGE VERSION
    local body helpers
    body=$(declare -f "build_$2")
    helpers=$(for f in cmake_stage meson_stage autotools_stage; do
        if grep -qw "$f" <<<"$body"; then declare -f "$f"; fi
    done)
    grep -qw meson_stage <<<"$body" && helpers+=$(cat "$RECIPE/meson-cross.ini")
    grep -qw cmake_stage <<<"$body" && helpers+=$(cat "$RECIPE/mingw-w64.cmake")
    { printf '%s\n' "$1" "$3=$4" "$body" "$helpers"; cat "$RECIPE"/patches/"$2"-*.patch 2>/dev/null || true; } |
        sha256sum | cut -c1-16
}

fetch_source() { # fetch_source PACKAGE VERSION DIR: download once, unpack with Debian's patches applied
    local version=${2#*:}
    local dsc=$CACHE/dl/$1_$version.dsc orig
    rm -rf "$3"
    (cd "$CACHE/dl" && apt-get source --download-only "$1=$2" >/dev/null 2>&1) || true
    if (cd "$CACHE/dl" && dpkg-source --no-check -x "$dsc" "$3" >/dev/null 2>&1); then
        return
    fi
    # A mirror may lack a package's Debian diff (seen with pixman's .diff.gz): the upstream tarball
    # then serves, without Debian's changes.
    orig=$(ls "$CACHE/dl/$1_${version%-*}".orig.tar.* 2>/dev/null | head -1)
    [ -n "$orig" ] || { echo "sysroot: cannot fetch the source package $1 $2" >&2; return 1; }
    echo "sysroot: $1: using $(basename "$orig") without Debian's changes" >&2
    mkdir -p "$3"
    tar -xf "$orig" -C "$3" --strip-components=1
}

run_stage() { # run_stage NAME PACKAGE HASH
    local name=$1 pkg=$2 hash=$3 log=$CACHE/logs/$1.log
    local dir=$CACHE/src/$name
    BUILD=$CACHE/build/$name
    # A changed stage starts from a fresh build directory; its unpacked source is kept while the
    # source package and the patches are the same.
    if [ "$(cat "$CACHE/stamps/$name.started" 2>/dev/null)" != "$hash" ] || [ ! -d "$dir" ]; then
        rm -rf "$BUILD"
        local source=-
        if [ "$pkg" != - ]; then
            source="$pkg=$(source_version "$pkg") $({ cat "$RECIPE"/patches/"$name"-*.patch 2>/dev/null || true; } | sha256sum)"
        fi
        if [ "$(cat "$CACHE/stamps/$name.source" 2>/dev/null)" != "$source" ] || [ ! -d "$dir" ]; then
            rm -rf "$dir" "$CACHE/stamps/$name.source"
            mkdir -p "$dir"
            if [ "$pkg" != - ]; then
                fetch_source "$pkg" "$(source_version "$pkg")" "$dir"
                for p in "$RECIPE"/patches/"$name"-*.patch; do
                    [ -f "$p" ] && patch -d "$dir" -p1 <"$p" >/dev/null
                done
            fi
            echo "$source" >"$CACHE/stamps/$name.source"
        fi
        echo "$hash" >"$CACHE/stamps/$name.started"
    fi
    local start=$SECONDS
    echo "sysroot: building $name ($(date -u +%H:%M:%S), log $log)"
    # Not in a condition (an `if` or `||`): there `set -e` would not stop the stage at its first
    # failing command.
    local status
    set +e
    (
        set -e
        cd "$dir"
        build_"$name"
    ) >"$log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        echo "sysroot: $name failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
    echo "$hash" >"$CACHE/stamps/$name"
    echo "sysroot: $name done in $((SECONDS - start)) s"
}

# The whole run is one function, so that editing this file does not disturb a running build.
main() {
    local base entry name pkg deps version hash previous dep
    local -A hashes=()
    base=$(sha256sum <"$RECIPE/mingw-w64.cmake" | cut -c1-16)
    for entry in "${STAGES[@]}"; do
        IFS=: read -r name pkg deps <<<"$entry"
        version=-
        [ "$pkg" = - ] || version=$(source_version "$pkg")
        if [ -z "$version" ]; then
            echo "sysroot: no source package $pkg (is a deb-src entry configured?)" >&2
            exit 1
        fi
        previous=$base
        for dep in ${deps//,/ }; do previous+=" ${hashes[$dep]}"; done
        hash=$(stage_hash "$previous" "$name" "$pkg" "$version")
        hashes[$name]=$hash
        if [ ${#ONLY[@]} -gt 0 ] && [[ " ${ONLY[*]} " != *" $name "* ]]; then continue; fi
        if [ "$(cat "$CACHE/stamps/$name" 2>/dev/null)" = "$hash" ]; then
            echo "sysroot: $name is up to date"
            continue
        fi
        for dep in ${deps//,/ }; do
            if [ "$(cat "$CACHE/stamps/$dep" 2>/dev/null)" != "${hashes[$dep]}" ]; then
                echo "sysroot: $name needs $dep, which is not built yet" >&2
                exit 1
            fi
        done
        run_stage "$name" "$pkg" "$hash"
    done
}
main; exit
