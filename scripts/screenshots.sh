#!/usr/bin/env bash
# The pictures command (as root on Debian 12): docs/main.png, docs/state-popup.png,
# docs/about.png and docs/main-144dpi.png, taken from the tour of the real program
# (tests/tour/test_tour.cpp) on a private Xvfb with Wine's X11 driver.
#
# Builds the i686 product and tests (x86_64 where 32-bit programs cannot run) in
# build/<arch>/product and build/<arch>/tests, the trees of
# test.sh ($QUILLMOOR_SHOTS_BUILD instead of build/, if set), and runs the tour twice: at 96 DPI
# for the first three pictures, and at 144 (Windows' 150%) for the main window's. Each run has
# QUILLMOOR_TOUR_SHOTS set to a scratch folder; at each picture the tour leaves <name>.rect
# there (the screen rectangle of the windows it shows) and waits; this script then saves that
# part of the screen as <name>.png. Wine prefixes: build/wine-shots, or $QUILLMOOR_WINEPREFIX,
# and the same with -dpi144 for the second run (scripts/wine-run).
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo" || exit 1

export QUILLMOOR_WINE_GRAPHICS=x11
export QUILLMOOR_WINEPREFIX=${QUILLMOOR_WINEPREFIX:-$repo/build/wine-shots}

# <picture of the tour>:<DPI of the run>:<file in docs/>
pictures=(main:96:main state-popup:96:state-popup about:96:about main:144:main-144dpi)
docs=$repo/docs
build=${QUILLMOOR_SHOTS_BUILD:-$repo/build}
case $build in /*) ;; *) build=$repo/$build ;; esac
mkdir -p "$build" "$docs" || exit 1

say "setup"
bash "$repo/scripts/setup.sh" </dev/null || { echo "FAILED: scripts/setup.sh"; exit 1; }
# Where 32-bit programs cannot run (scripts/host.sh), the x86_64 build takes the pictures.
arch=i686
if [ "$host_runs_32bit" = no ]; then
    arch=x86_64
    say "$host_32bit_why: the pictures come from the x86_64 build"
fi
product=$build/$arch/product
tests=$build/$arch/tests
configure_and_build "$product" "$arch-win32" "$product_build_type" ||
    { echo "FAILED: building the product"; exit 1; }
configure_and_build "$tests" "$arch-posix" Release -DQUILLMOOR_TESTS=ON \
    -DQUILLMOOR_PRODUCT_EXE="$product/Quillmoor.exe" ||
    { echo "FAILED: building the tests"; exit 1; }
tour=$tests/tests/test_tour.exe

tour_pid=
work=$(mktemp -d "$build/shots.XXXXXX") || exit 1
cleanup() {
    # Ending a prefix's server ends the tour, the program and Wine's helpers.
    QUILLMOOR_WINE_DPI=96 "$wine_run" --stop
    QUILLMOOR_WINE_DPI=144 "$wine_run" --stop
    [ -n "$tour_pid" ] && wait "$tour_pid" 2>/dev/null
    stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb "$build/xvfb-shots.log" || exit 1
say "Xvfb on $DISPLAY"

# One picture: the windows the tour named, cut from the screen; between them it is transparent,
# and the palette is a small one of its own (the classic look has few colours).
take() {
    local name=$1 l t r b left='' top='' right='' bottom='' rects=() draw=()
    local raw=$shots/$name.raw.png part=$shots/$name.part.png
    while read -r l t r b; do
        [ -n "$b" ] || continue
        rects+=("$l $t $r $b")
        if [ -z "$left" ]; then
            left=$l top=$t right=$r bottom=$b
        else
            ((l < left)) && left=$l
            ((t < top)) && top=$t
            ((r > right)) && right=$r
            ((b > bottom)) && bottom=$b
        fi
    done <"$shots/$name.rect"
    [ -n "$left" ] || return 1
    for rect in "${rects[@]}"; do
        read -r l t r b <<<"$rect"
        draw+=(-draw "rectangle $((l - left)),$((t - top)) $((r - left - 1)),$((b - top - 1))")
    done
    local size=$((right - left))x$((bottom - top))
    # Wine hands what the program drew to the X server a moment later.
    sleep 0.5
    import -window root -crop "$size+$left+$top" +repage "$raw" &&
        convert "$raw" \( -size "$size" xc:black -fill white "${draw[@]}" \) \
            -alpha off -compose CopyOpacity -composite -dither None -colors 64 PNG8:"$part" &&
        mv "$part" "$shots/$name.png" &&
        rm -f "$raw" "$shots/$name.rect"
}

# run_tour DPI: runs the tour in the prefix of that DPI, with its pictures in $work/<DPI>/.
run_tour() {
    local dpi=$1 rc rect name
    shots=$work/$dpi
    mkdir -p "$shots" || return 1
    export QUILLMOOR_WINE_DPI=$dpi
    say "tour at $dpi DPI, Wine prefix $("$wine_run" --prefix)"
    "$wine_run" --prepare || { echo "FAILED: the Wine prefix"; return 1; }
    x11_managed N
    install_fonts
    QUILLMOOR_TOUR_SHOTS=$shots "$wine_run" "$tour" --gtest_color=no &
    tour_pid=$!
    local failed=0
    while kill -0 "$tour_pid" 2>/dev/null; do
        for rect in "$shots"/*.rect; do
            [ -e "$rect" ] || continue
            name=$(basename "$rect" .rect)
            say "picture $name at $dpi DPI"
            take "$name" || { echo "FAILED: could not take $name" >&2; failed=1; rm -f "$rect"; }
        done
        sleep 0.2
    done
    wait "$tour_pid"
    rc=$?
    tour_pid=
    "$wine_run" --stop
    [ "$rc" -eq 0 ] || { echo "FAILED: the tour at $dpi DPI (exit code $rc)"; failed=1; }
    return "$failed"
}

failed=0
for dpi in 96 144; do
    run_tour "$dpi" || failed=1
done
unset QUILLMOOR_WINE_DPI

for picture in "${pictures[@]}"; do
    IFS=: read -r name dpi file <<<"$picture"
    [ -s "$work/$dpi/$name.png" ] || { echo "FAILED: no picture $name at $dpi DPI"; failed=1; }
done
# A tour that went wrong may have pictured something else: docs/ keeps what it had.
[ "$failed" -eq 0 ] || exit 1
for picture in "${pictures[@]}"; do
    IFS=: read -r name dpi file <<<"$picture"
    cp "$work/$dpi/$name.png" "$docs/$file.png" || exit 1
    echo "Picture: docs/$file.png ($(stat -c %s "$docs/$file.png") bytes)"
done
