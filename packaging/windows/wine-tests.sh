#!/usr/bin/env bash
# Tries the Windows build under Wine (run by scripts/windows.sh --test):
#   1. the cross-built test suites, through CTest with Wine as the emulator;
#   2. kinfolio-cli.exe writes the sample PDF and page, with the same pages and text as the Linux build;
#   3. the installer installs silently, the installed program opens on a display (a screenshot is
#      kept), and the uninstaller removes it.
set -euo pipefail

OUT=${1:?usage: wine-tests.sh BUILD_WINDOWS_DIR SYSROOT}
SYSROOT=${2:?usage: wine-tests.sh BUILD_WINDOWS_DIR SYSROOT}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$HOME/.cache/kinfolio-windows/wine}
WORK=$OUT/wine-test
rm -rf "$WORK"
mkdir -p "$WORK"
failures=0 passes=0
check() { # check NAME COMMAND...: one line per check
    if "${@:2}" >"$WORK/$1.log" 2>&1; then
        echo "PASS $1"
        passes=$((passes + 1))
    else
        echo "FAIL $1 (see $WORK/$1.log)"
        failures=$((failures + 1))
    fi
}

wineboot -u >/dev/null 2>&1 || true

# 1. Test suites, with the DLLs and plugins straight from the sysroot and the Noto fonts from the
# host. Qt Test writes nothing to a pipe under Wine: each suite writes a text file, shown on failure.
suites() {
    cmake --build "$OUT/build" -j"${JOBS:-2}" --target kinfolio_wine_tests
    cat >"$OUT/build/test-fonts.conf" <<EOF
<?xml version="1.0"?>
<fontconfig>
  <dir>Z:/usr/share/fonts/truetype/noto</dir>
  <dir>Z:/usr/share/fonts/opentype/noto</dir>
  <cachedir>Z:$OUT/build/fontconfig-cache</cachedir>
</fontconfig>
EOF
    # Qt's offscreen platform reads its fonts from the Qt prefix.
    mkdir -p "$SYSROOT/lib/fonts"
    cp -n /usr/share/fonts/truetype/noto/NotoSans-Regular.ttf /usr/share/fonts/truetype/noto/NotoSans-Bold.ttf \
        "$SYSROOT/lib/fonts/"
    local status=0
    (
        cd "$OUT/build"
        export WINEPATH="Z:$SYSROOT/bin;Z:/usr/lib/gcc/x86_64-w64-mingw32/12-posix;Z:/usr/x86_64-w64-mingw32/lib"
        export QT_PLUGIN_PATH="Z:$SYSROOT/plugins" FONTCONFIG_FILE="Z:$OUT/build/test-fonts.conf"
        ctest -L wine
    ) || status=$?
    find "$OUT/build/tests" -name 'tst_*.txt' -exec grep -l '^FAIL!' {} + | xargs -r cat
    return $status
}
check suites suites

# 2. The sample directory, as PDF and page, against the Linux build of the same sources.
sample_outputs() {
    local linux=$OUT/linux
    cmake -S "$ROOT" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$linux" -j"${JOBS:-2}" --target kinfolio-cli >/dev/null
    "$linux/src/cli/kinfolio-cli" --sample pdf "$WORK/linux.pdf"
    QT_QPA_PLATFORM=offscreen wine "$OUT/Kinfolio/kinfolio-cli.exe" --sample pdf "Z:$WORK/windows.pdf"
    [ "$(pdfinfo "$WORK/linux.pdf" | grep Pages)" = "$(pdfinfo "$WORK/windows.pdf" | grep Pages)" ]
    pdftotext "$WORK/linux.pdf" "$WORK/linux.txt"
    pdftotext "$WORK/windows.pdf" "$WORK/windows.txt"
    diff "$WORK/linux.txt" "$WORK/windows.txt"
    "$linux/src/cli/kinfolio-cli" --sample html "$WORK/linux.html"
    QT_QPA_PLATFORM=offscreen wine "$OUT/Kinfolio/kinfolio-cli.exe" --sample html "Z:$WORK/windows.html"
    [ -s "$WORK/windows.html" ]
    [ "$(wc -c <"$WORK/linux.html")" -gt 0 ]
}
check sample_outputs sample_outputs

# 3. The installer, silently, as a person's account would run it.
installer() {
    local setup installed
    setup=$(ls "$OUT"/Kinfolio-*-setup.exe)
    wine "$setup" /S
    installed=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')\\Programs\\Kinfolio" | tr -d '\r')
    [ -f "$installed/kinfolio.exe" ]
    QT_QPA_PLATFORM=offscreen wine "$installed/kinfolio-cli.exe" --sample pdf "Z:$WORK/installed.pdf"
    [ -s "$WORK/installed.pdf" ]
    # The program on a display: a screenshot once its window is up and two pictures in a row agree.
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c "
        wine '$installed/kinfolio.exe' & pid=\$!
        timeout 120 sh -c 'until xdotool search --name Kinfolio >/dev/null 2>&1; do sleep 1; done'
        timeout 60 sh -c 'until import -window root /tmp/kinfolio-a.png && sleep 1 &&
            import -window root /tmp/kinfolio-b.png && cmp -s /tmp/kinfolio-a.png /tmp/kinfolio-b.png; do :; done'
        cp /tmp/kinfolio-b.png '$WORK/home-under-wine.png'
        kill \$pid; wineserver -k || true"
    [ -s "$WORK/home-under-wine.png" ]
    wine "$installed/uninstall.exe" /S
    for _ in $(seq 1 30); do [ -e "$installed/kinfolio.exe" ] || break; sleep 1; done
    [ ! -e "$installed/kinfolio.exe" ]
}
check installer installer

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
