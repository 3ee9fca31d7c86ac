#!/usr/bin/env bash
# The run command (as root on Debian 12): installs what is missing, builds the i686 product and
# starts it under Wine (prefix build/wine-run, X11 driver).
#
# With $DISPLAY set the program simply runs there until it is closed. Without a display it runs
# on a private Xvfb: once the "Service Manager" window is up, the screen is saved to
# build/screenshot.png, the program is closed as a user closes it, and the command fails unless
# it then ends with exit code 0.
#
# On a machine that runs 64-bit programs only (scripts/host.sh; QUILLMOOR_64BIT_ONLY=1 makes
# any machine count as one) it builds and shows the x86_64 product instead, with Wine's 64-bit
# loader in the prefix build/wine-run-win64.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo" || exit 1

export QUILLMOOR_WINE_GRAPHICS=x11
# The run prefix is always build/wine-run, apart from the tests' prefix.
unset QUILLMOOR_WINEPREFIX

window_title="Service Manager"
screenshot=$repo/build/screenshot.png
wait_seconds=${QUILLMOOR_RUN_WAIT:-120}
close_seconds=${QUILLMOOR_RUN_CLOSE_WAIT:-30}

say "setup"
bash "$repo/scripts/setup.sh" </dev/null || { echo "FAILED: scripts/setup.sh"; exit 1; }
arch=${QUILLMOOR_RUN_ARCH:-i686}
if [ "$host_runs_32bit" = no ] && [ "$arch" = i686 ]; then
    arch=x86_64
    say "$host_32bit_why: showing the 64-bit $(product_exe x86_64) instead of the 32-bit program"
fi
build_product "$arch" || { echo "FAILED: building the product"; exit 1; }
exe=$(product_exe "$arch")

if [ -n "${DISPLAY:-}" ]; then
    say "run $exe on $DISPLAY"
    x11_managed Y
    install_fonts
    "$wine_run" "$exe"
    rc=$?
    "$wine_run" --stop
    exit "$rc"
fi

program_pid=
cleanup() {
    # Ending the prefix's server ends the program and Wine's helpers, which hold the display.
    "$wine_run" --stop
    [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null
    stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb "$repo/build/xvfb.log" || exit 1
say "Xvfb on $DISPLAY"

x11_managed N
install_fonts
say "run $exe"
"$wine_run" "$exe" &
program_pid=$!

window_up() {
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$window_title\""
}
found=0
for _ in $(seq "$((wait_seconds * 2))"); do
    if window_up; then found=1; break; fi
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.5
done

if [ "$found" -eq 1 ]; then
    sleep 1    # let the dialog paint its controls
    say "window \"$window_title\" is up"
else
    echo "The window \"$window_title\" did not appear; the screen shows:" >&2
    xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' >&2
fi
if import -window root "$screenshot"; then
    echo "Screenshot: $screenshot"
else
    echo "FAILED: could not take the screenshot" >&2
    found=0
fi

# Closed as by its close box: WM_CLOSE posted to its window by a helper of ours (64-bit, so
# that it runs natively wherever Wine does, also where the 32-bit program runs only through an
# emulator). A program still there after that is ended with its prefix's server (cleanup).
close_window() {
    local helper=$repo/build/close-window.exe src=$repo/scripts/close-window.c
    if [ ! -f "$helper" ] || [ "$src" -nt "$helper" ]; then
        x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -s -o "$helper" "$src" ||
            { echo "could not build $helper"; return 1; }
    fi
    "$wine_run" "$helper" "$window_title"
}
if [ "$found" -eq 1 ] && kill -0 "$program_pid" 2>/dev/null; then
    close_log=$repo/build/run-close.log
    close_window >"$close_log" 2>&1
    for _ in $(seq "$((close_seconds * 10))"); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "FAILED: the program did not end within ${close_seconds} s of being closed" >&2
        sed 's/^/  /' "$close_log" >&2
        found=0
    else
        wait "$program_pid"
        rc=$?
        program_pid=
        if [ "$rc" -eq 0 ]; then
            say "the program ended cleanly once closed"
        else
            echo "FAILED: the program ended with exit code $rc once closed" >&2
            found=0
        fi
    fi
fi

[ "$found" -eq 1 ]
