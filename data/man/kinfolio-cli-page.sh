#!/usr/bin/env bash
# Writes the manual page kinfolio-cli(1) from the program's own help, so that the two agree:
# help2man reads `kinfolio-cli --help` and `--version`; each command that has a help of its own
# (`kinfolio-cli COMMAND --help`) adds it to a COMMANDS section; kinfolio-cli.h2m adds the rest.
# Usage: kinfolio-cli-page.sh KINFOLIO_CLI OUTPUT
set -euo pipefail
cli="$1" output="$2"
here="$(cd "$(dirname "$0")" && pwd)"
commands="$output.commands.h2m"

# The program runs in a throw-away home: asking for help must never touch a real database.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
clean=(env -i "HOME=$home" "PATH=/usr/bin:/bin" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen)
run() { "${clean[@]}" "$cli" "$@"; }

# One command's help as man text: "Name:" headings, two-column rows (term, then two or more spaces
# and the description, continued on deeper-indented lines) and plain paragraphs.
to_roff() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' | awk '
        /^$/ { para = 1; next }
        /^Usage: / { sub(/^Usage: /, ""); print ".PP"; print "\\fBUsage:\\fR " $0; para = 0; next }
        /^[A-Z][A-Za-z ]*:$/ { print ".PP"; print "\\fB" $0 "\\fR"; para = 0; next }
        /^  [^ ]/ {
            line = substr($0, 3)
            split_at = match(line, /  +/)
            print ".TP"
            if (split_at) { print "\\fB" substr(line, 1, split_at - 1) "\\fR"; print substr(line, split_at + RLENGTH) }
            else print "\\fB" line "\\fR"
            para = 0; next
        }
        {
            sub(/^ +/, "")
            if (para) { print ".PP"; para = 0 }
            if ($0 ~ /^[.\x27]/) $0 = "\\&" $0
            print
        }'
}

: >"$commands"
first=1
for name in $(run --help | awk '/^Commands:/ { c = 1; next } c && /^[^ ]/ { c = 0 } c && /^  [a-z]/ { print $1 }'); do
    text="$(run --sample "$name" --help 2>/dev/null)" || continue
    [[ "$text" == "Usage: kinfolio-cli $name"* ]] || continue
    if [ $first = 1 ]; then
        echo "[COMMANDS]" >>"$commands"
        first=0
    fi
    echo ".SS $name" >>"$commands"
    to_roff <<<"$text" >>"$commands"
done

includes=(--include="$here/kinfolio-cli.h2m")
[ ! -s "$commands" ] || includes+=(--include="$commands")
"${clean[@]}" help2man --no-info --section=1 \
    "--name=publish and back up the member directory of an organisation of families" \
    "${includes[@]}" --output="$output" "$cli"
