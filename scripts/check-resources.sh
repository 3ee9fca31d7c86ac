#!/usr/bin/env bash
# check-resources.sh I686.exe X86_64.exe
# Fails unless the two builds of the product carry the same resources (templates, strings,
# icons, version block, manifest), but for the manifest's processor architecture, which must be
# X86 in the first and amd64 in the second. It only reads the files (windres decompiles them),
# so it also checks a build that this machine cannot run against one whose resources the tests
# have checked running.
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: check-resources.sh I686.exe X86_64.exe" >&2
    exit 2
fi

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# The resource script windres writes, with every string that it wraps over several lines joined
# into one line again, and the manifest's architecture named ARCH.
script_of() {
    local tool=$1-w64-mingw32-windres exe=$2 arch=$3
    "$tool" -i "$exe" -O rc -o "$work/raw.rc" 2>"$work/err" ||
        { echo "check-resources: $tool cannot read $exe: $(cat "$work/err")" >&2; return 1; }
    awk '
        /^ *"([^"]|"")*" *$/ {
            s = $0; sub(/^ *"/, "", s); sub(/" *$/, "", s)
            joined = joined s; open = 1; next
        }
        { if (open) { print "  \"" joined "\""; joined = ""; open = 0 } print }
        END { if (open) print "  \"" joined "\"" }
    ' "$work/raw.rc" | sed "s/processorArchitecture=\"\"$arch\"\"/processorArchitecture=\"\"ARCH\"\"/g"
}

failed=0
script_of i686 "$1" X86 >"$work/i686.rc" || exit 1
script_of x86_64 "$2" amd64 >"$work/x86_64.rc" || exit 1
for side in i686 x86_64; do
    if ! grep -q 'processorArchitecture=""ARCH""' "$work/$side.rc"; then
        echo "check-resources: the $side manifest does not name its own architecture" >&2
        failed=1
    fi
    if grep -q 'processorArchitecture=""\(X86\|amd64\)""' "$work/$side.rc"; then
        echo "check-resources: the $side manifest names the other architecture" >&2
        failed=1
    fi
done
if ! diff -u "$work/i686.rc" "$work/x86_64.rc" >"$work/diff"; then
    echo "check-resources: the resources of $1 and $2 differ:" >&2
    head -40 "$work/diff" >&2
    failed=1
fi
[ "$failed" -eq 0 ] && echo "check-resources: $1 and $2 carry the same resources"
exit "$failed"
