#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks it as a user would meet it: its control
# fields, its menu entry and metadata, its manual pages, and its programs run from the unpacked files.
# Usage: check_package.sh BUILD_DIR WORK_DIR VERSION SOURCE_DIR
set -euo pipefail
build="$1" work="$2" version="$3" source="$4"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man lintian readelf file; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb="$work/cpack/kinfolio_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/cpack")"

# Control fields: the name and version, and Depends with the libraries found in the binaries and the fonts.
info="$(dpkg-deb --info "$deb")"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kinfolio ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Description Section; do
    [ -n "$(field "$f")" ] || fail "no $f field"
done
depends="$(field Depends)"
for dep in libc6 libqt6core6 libqt6widgets6 libsqlite3-0 libcairo2 fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji \
    fonts-material-design-icons-iconfont; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends does not name $dep: $depends"
done
grep -q "Depends: .*fonts-noto-cjk" <<<"$info" || fail "dpkg-deb --info shows no Depends with the fonts"

# The files, in their standard places.
root="$work/root"
dpkg-deb -x "$deb" "$root"
id=org.kinfolio.Kinfolio
expected=(usr/bin/kinfolio usr/bin/kinfolio-cli
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg"
    usr/share/man/man1/kinfolio.1.gz usr/share/man/man1/kinfolio-cli.1.gz
    usr/share/doc/kinfolio/copyright usr/share/doc/kinfolio/changelog.gz)
for size in 16 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size" \
        || fail "the ${size}x${size} icon is not a $size pixel PNG"
done
for path in "${expected[@]}"; do
    [ -f "$root/$path" ] || fail "the package has no $path"
done
unexpected="$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v -x -F "$(printf '%s\n' "${expected[@]}")" || true)"
[ -z "$unexpected" ] || fail "the package holds files nobody installs on purpose: $unexpected"

# Menu entry and metadata validate, and name the same application, icon and version.
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "the AppStream metadata does not validate"; }
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry's icon is not $id"
grep -qx "Exec=kinfolio" "$root/usr/share/applications/$id.desktop" || fail "the desktop entry does not start kinfolio"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" \
    "$root/usr/share/metainfo/$id.metainfo.xml" || fail "the metadata's release is not $version with a date"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" \
    || fail "the metadata does not launch $id.desktop"

# The programs are stripped, carry no path into the build tree, and run from the unpacked files.
for program in kinfolio kinfolio-cli; do
    bin="$root/usr/bin/$program"
    [ -x "$bin" ] || fail "$program is not executable"
    file -b "$bin" | grep -q ", stripped" || fail "$program is not stripped"
    if readelf -d "$bin" | grep -Eq "RPATH|RUNPATH"; then
        fail "$program has a library search path: $(readelf -d "$bin" | grep -E 'RPATH|RUNPATH')"
    fi
done
home="$work/home"
mkdir -p "$home"
cli=(env -i "HOME=$home" "PATH=/usr/bin:/bin" "$root/usr/bin/kinfolio-cli")
[ "$("${cli[@]}" --version)" = "kinfolio-cli $version" ] || fail "kinfolio-cli --version says '$("${cli[@]}" --version)'"
stats="$("${cli[@]}" --sample stats)" || fail "kinfolio-cli --sample stats failed"
for key in regions relationships members member_families; do
    grep -Eq "^$key [1-9][0-9]*$" <<<"$stats" || fail "kinfolio-cli --sample stats has no count of $key: $stats"
done

# The manual pages render, and kinfolio-cli's names every command and option of its --help.
render() { env LC_ALL=C MANWIDTH=100 man --nh --nj -P cat -l "$1" 2>"$work/man.err"; }
for page in kinfolio kinfolio-cli; do
    text="$(render "$root/usr/share/man/man1/$page.1.gz")" || { cat "$work/man.err"; fail "man cannot render $page(1)"; }
    [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns about $page(1)"; }
    grep -q "^NAME" <<<"$text" || fail "$page(1) has no NAME section"
done
page="$(render "$root/usr/share/man/man1/kinfolio-cli.1.gz")"
grep -q "^EXIT STATUS" <<<"$page" || fail "kinfolio-cli(1) has no EXIT STATUS section"
grep -q "kinfolio-cli $version" <<<"$page" || fail "kinfolio-cli(1) does not show version $version"
# Every command and option named in the help texts (the program's, and each command's own where it
# has one) is in the page.
terms() { { grep -oE '^  +(-[a-z], )?--?[a-z][a-z-]*|^  +[a-z][a-z-]*' | grep -oE '[^ ,]+$' | sort -u; } || true; }
help="$("${cli[@]}" --help)"
names="$(terms <<<"$help")"
[ -n "$names" ] || fail "found no commands or options in kinfolio-cli --help"
commands="$(awk '/^Commands:/ { c = 1; next } c && /^[^ ]/ { c = 0 } c && /^  [a-z]/ { print $1 }' <<<"$help")"
[ -n "$commands" ] || fail "kinfolio-cli --help lists no commands"
for command in $commands; do
    if text="$("${cli[@]}" --sample "$command" --help 2>/dev/null)" && [[ "$text" == "Usage: kinfolio-cli $command"* ]]; then
        names+=$'\n'"$(terms <<<"$text")"
    fi
done
for name in $names; do
    grep -qF -- "$name" <<<"$page" || fail "kinfolio-cli(1) does not name '$name' that the help lists"
done

# Debian's checker finds no errors (warnings are allowed).
lintian --fail-on error --allow-root "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian reports errors"; }
echo "package kinfolio_${version}_amd64.deb: all checks passed"
