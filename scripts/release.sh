#!/usr/bin/env bash
# The release command (as root on Debian 12): installs what is missing, then builds both
# architectures in the program's one configuration (-Os, scripts/common.sh) from the committed
# tree (HEAD; changes not committed are left out) and packs each with CPack into dist/:
#   dist/Quillmoor-<version>-win32.zip, dist/Quillmoor-<version>-win64.zip  (Quillmoor.exe,
#       README.txt and LICENSE.txt; <version> is the version block's ProductVersion)
#   dist/SHA256SUMS                                                        (of the two zips)
#
# The same commit gives the same bytes wherever and whenever it is built: every date is the
# last commit's (SOURCE_DATE_EPOCH: the about box's build date, the zip entries' times), zip
# times are written in UTC, the link writes no time stamp and the compiler no build folder
# (CMakeLists.txt, cmake/Packaging.cmake). The zips also record the files' owner, root (0/0) as
# the command runs. scripts/check-reproducible.sh, part of the test command, holds it to that.
#
# Trees: build/release/src (HEAD, exported) and build/release/<arch>, made afresh each time.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo" || exit 1

say "setup"
bash "$repo/scripts/setup.sh" </dev/null || { echo "FAILED: scripts/setup.sh"; exit 1; }

commit=$(git -C "$repo" rev-parse --verify -q HEAD) ||
    { echo "FAILED: $repo has no commit to release"; exit 1; }
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "warning: changes not committed are not in the release (it is made from ${commit:0:12})" >&2
fi
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct "$commit") || exit 1
export SOURCE_DATE_EPOCH TZ=UTC

release=$repo/build/release
dist=$repo/dist
rm -rf "$release" || exit 1
mkdir -p "$release/src" "$dist" || exit 1
say "export $commit"
git -C "$repo" archive --format=tar "$commit" | tar -x -C "$release/src" ||
    { echo "FAILED: exporting $commit"; exit 1; }

zips=()
for arch in i686 x86_64; do
    tree=$release/$arch
    source_dir=$release/src configure_and_build "$tree" "$arch-win32" "$product_build_type" ||
        { echo "FAILED: building $arch"; exit 1; }
    "$repo/scripts/check-imports.sh" "$tree/Quillmoor.exe" ||
        { echo "FAILED: the $arch program would not load on Windows 2000"; exit 1; }
    say "pack $arch"
    (cd "$tree" && cpack -G ZIP </dev/null) || { echo "FAILED: packing $arch"; exit 1; }
    zip=$(find "$tree/dist" -maxdepth 1 -name 'Quillmoor-*.zip' -print)
    if [ "$(wc -l <<<"$zip")" -ne 1 ] || [ ! -f "$zip" ]; then
        echo "FAILED: CPack left no single zip in $tree/dist"
        exit 1
    fi
    zips+=("$(basename "$zip")")
    cp "$zip" "$release/" || exit 1
done

# dist/ gets the new files whole, and nothing of an earlier release stays beside them.
rm -f "$dist"/Quillmoor-*.zip "$dist/SHA256SUMS"
(cd "$release" && sha256sum "${zips[@]}" >SHA256SUMS) || exit 1
for file in "${zips[@]}" SHA256SUMS; do
    cp "$release/$file" "$dist/$file" || exit 1
done

echo
echo "Release of ${commit:0:12} ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')):"
for arch in i686 x86_64; do
    echo "  $arch Quillmoor.exe: $(stat -c %s "$release/$arch/Quillmoor.exe") bytes"
done
sed 's/^/  /' "$dist/SHA256SUMS"
echo "in $dist"
