#!/usr/bin/env bash
# check-reproducible.sh: runs the release command in two fresh clones of HEAD at two different
# paths, one after the other, and fails unless both give the same bytes: the zips, SHA256SUMS
# and both executables. It prints the hashes of both runs, and checks in the first run's
# output what makes a release reproducible: entries in name order dated the commit's time, no
# link time stamp, the about box's build date equal to the commit's date, no clone path in any
# file, Windows line ends in the texts. Part of the test command (scripts/test.sh).
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

commit=$(git -C "$repo" rev-parse --verify -q HEAD) || { echo "check-reproducible: no commit"; exit 1; }
epoch=$(git -C "$repo" log -1 --format=%ct "$commit") || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# Different lengths too: a path that leaked in would shift everything after it.
clones=("$work/one/Quillmoor" "$work/second-place/somewhere-else/quillmoor-release")

failures=0
fail() { echo "check-reproducible: $*" >&2; failures=$((failures + 1)); }

for i in 0 1; do
    clone=${clones[$i]}
    log=$work/release-$i.log
    say "release $((i + 1)) of 2 in $clone"
    if ! git clone -q --no-checkout "$repo" "$clone" ||
        ! git -C "$clone" checkout -q "$commit"; then
        echo "check-reproducible: cannot clone $repo into $clone"
        exit 1
    fi
    if ! bash "$clone/scripts/release.sh" </dev/null >"$log" 2>&1; then
        tail -20 "$log"
        echo "check-reproducible: the release command failed in $clone"
        exit 1
    fi
done

first=${clones[0]}
second=${clones[1]}
mapfile -t zips < <(cd "$first/dist" && ls Quillmoor-*-win32.zip Quillmoor-*-win64.zip 2>/dev/null)
[ "${#zips[@]}" -eq 2 ] || fail "dist/ holds no win32 and win64 zip: $(ls "$first/dist")"

for file in "${zips[@]}" SHA256SUMS; do
    sum1=$(sha256sum <"$first/dist/$file" | cut -d' ' -f1)
    sum2=$(sha256sum <"$second/dist/$file" 2>/dev/null | cut -d' ' -f1)
    echo "  $file: $sum1 (run 1)"
    echo "  $file: $sum2 (run 2)"
    cmp -s "$first/dist/$file" "$second/dist/$file" || fail "$file differs between the two runs"
done
for arch in i686 x86_64; do
    exe=build/release/$arch/Quillmoor.exe
    cmp -s "$first/$exe" "$second/$exe" || fail "$arch Quillmoor.exe differs between the two runs"
done

want_date=$(date -u -d "@$epoch" '+%b %e %Y')
want_time=$(date -u -d "@$epoch" '+%Y%m%d.%H%M%S')
unpacked=$work/unpacked
for zip in "${zips[@]}"; do
    dir=$unpacked/${zip%.zip}
    mkdir -p "$dir" && unzip -q "$first/dist/$zip" -d "$dir" || { fail "$zip does not unpack"; continue; }
    entries=$(zipinfo -1 "$first/dist/$zip" | tr '\n' ' ')
    [ "$entries" = "LICENSE.txt Quillmoor.exe README.txt " ] ||
        fail "$zip holds '$entries', not LICENSE.txt Quillmoor.exe README.txt in that order"
    # zipinfo reads the exact times of the entries' extended time fields.
    times=$(TZ=UTC zipinfo -T "$first/dist/$zip" | awk '/^-/ { print $(NF - 1) }' | sort -u)
    [ "$times" = "$want_time" ] || fail "$zip: entry times $times, not the commit's $want_time"
    for text in README.txt LICENSE.txt; do
        # Every line ends in CR LF.
        if [ -n "$(sed -n '/\r$/!p' "$dir/$text")" ]; then fail "$zip: $text has lines without CR LF"; fi
    done
    exe=$dir/Quillmoor.exe
    # TimeDateStamp, four bytes after the PE signature that e_lfanew (at 60) points to.
    pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
    stamp=$(od -An -tu4 -j"$((pe + 8))" -N4 "$exe" | tr -d ' ')
    [ "$stamp" = 0 ] || fail "$zip: the PE header has a link time ($stamp)"
    about=$(grep -a -o 'Compiled on [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]\{4\}' "$exe" | sort -u)
    [ "$about" = "Compiled on $want_date" ] ||
        fail "$zip: the about box says '$about', not 'Compiled on $want_date'"
done
# No clone path, as ANSI or as UTF-16 text, in any file of either zip or in the zips.
for clone in "${clones[@]}"; do
    utf16=$(printf '%s' "$clone" | sed 's/./&\\x00/g')
    hits=$( (grep -rlaF -- "$clone" "$unpacked" "$first/dist"
             grep -rlaP -- "$utf16" "$unpacked" "$first/dist") 2>/dev/null | sort -u | tr '\n' ' ')
    [ -z "$hits" ] || fail "the folder $clone stands in $hits"
done

if [ "$failures" -gt 0 ]; then
    echo "check-reproducible: NOT reproducible ($failures problems; commit ${commit:0:12})"
    exit 1
fi
echo "check-reproducible: the two releases of ${commit:0:12} are byte for byte the same"
