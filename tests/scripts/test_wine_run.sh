#!/usr/bin/env bash
# scripts/wine-run, in a copy of the scripts with a fake Wine, wineserver and Xvfb on PATH that
# write down what they were asked: which prefix a configuration gets, how a slot's prefix is
# made, what a program's exit code becomes, and a slot's own X display.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
trap 'kill "$(cut -d" " -f1 "$repo"/build/*.xvfb 2>/dev/null)" 2>/dev/null; rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$work/bin"
cp "$here"/../../scripts/{wine-run,host.sh,common.sh} "$repo/scripts/"
export FAKE_LOG=$work/log
: >"$FAKE_LOG"

cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
echo "wine $* prefix=$WINEPREFIX display=${DISPLAY:-}" >>"$FAKE_LOG"
case $1 in
    wineboot)
        mkdir -p "$WINEPREFIX/drive_c/windows/system32" "$WINEPREFIX/drive_c/users/me"
        echo library >"$WINEPREFIX/drive_c/windows/system32/kernel32.dll"
        echo settings >"$WINEPREFIX/drive_c/windows/win.ini"
        echo registry >"$WINEPREFIX/system.reg" ;;
    reg | cmd.exe) ;;
    *) exit "${FAKE_RC:-0}" ;;
esac
FAKE
cat >"$work/bin/wineserver" <<'FAKE'
#!/usr/bin/env bash
echo "wineserver $* prefix=$WINEPREFIX" >>"$FAKE_LOG"
FAKE
cat >"$work/bin/Xvfb" <<'FAKE'
#!/usr/bin/env bash
echo 93 >&3
exec 3>&-
exec sleep 300
FAKE
chmod +x "$work/bin"/*
export PATH=$work/bin:$PATH
wine_run=$repo/scripts/wine-run
program=$work/program.exe
echo "not a PE image" >"$program"

# A machine that runs 32-bit programs, whatever this one is; QUILLMOOR_64BIT_ONLY changes it.
export QUILLMOOR_HOST_RUNS_32BIT=yes QUILLMOOR_HOST_32BIT_WHY= QUILLMOOR_HOST_I386_EMULATOR=
unset QUILLMOOR_64BIT_ONLY QUILLMOOR_WINEPREFIX QUILLMOOR_WINE_DPI QUILLMOOR_WINE_FONTS \
      QUILLMOOR_WINE_CONTRAST QUILLMOOR_WINE_SLOT QUILLMOOR_WINE_DESKTOP CTEST_RESOURCE_GROUP_COUNT
export QUILLMOOR_WINE_GRAPHICS=null

source "$here/check.sh"
b=$repo/build

check "the tests' prefix" "$b/wine-test" "$("$wine_run" --prefix)"
check "the X11 prefix" "$b/wine-run" "$(QUILLMOOR_WINE_GRAPHICS=x11 "$wine_run" --prefix)"
check "the Xvfb prefix" "$b/wine-xvfb" "$(QUILLMOOR_WINE_GRAPHICS=xvfb "$wine_run" --prefix)"
check "64-bit programs only: the tests' prefix is a 64-bit one of its own" "$b/wine-test-win64" \
    "$(QUILLMOOR_64BIT_ONLY=1 "$wine_run" --prefix)"
check "64-bit programs only: so is the X11 prefix" "$b/wine-run-win64" \
    "$(QUILLMOOR_64BIT_ONLY=1 QUILLMOOR_WINE_GRAPHICS=x11 "$wine_run" --prefix)"
check "a prefix named by the caller is taken as it is" /elsewhere/prefix \
    "$(QUILLMOOR_64BIT_ONLY=1 QUILLMOOR_WINEPREFIX=/elsewhere/prefix/ "$wine_run" --prefix)"
check "contrast, fonts and DPI in that order" "$b/wine-test-contrast-winefonts-dpi144" \
    "$(QUILLMOOR_WINE_CONTRAST=high QUILLMOOR_WINE_FONTS=wine QUILLMOOR_WINE_DPI=144 \
       "$wine_run" --prefix)"
check "the slot CTest hands out" "$b/wine-test-slot3" \
    "$(CTEST_RESOURCE_GROUP_COUNT=1 CTEST_RESOURCE_GROUP_0=desktop \
       CTEST_RESOURCE_GROUP_0_DESKTOP=id:3,slots:1 "$wine_run" --prefix)"
check "a slot named by hand, last" "$b/wine-test-win64-winefonts-dpi192-slot12" \
    "$(QUILLMOOR_WINE_SLOT=12 QUILLMOOR_WINE_FONTS=wine QUILLMOOR_WINE_DPI=192 \
       QUILLMOOR_64BIT_ONLY=1 "$wine_run" --prefix)"
QUILLMOOR_WINE_SLOT=x "$wine_run" --prefix >/dev/null 2>&1
check "a slot that is no number is refused" 125 "$?"

# A program in slot 1: the usual prefix is made first (wineboot once), the slot's from it.
QUILLMOOR_WINE_SLOT=1 "$wine_run" "$program" first
check "the program ran in its slot's prefix" 1 \
    "$(grep -c "^wine $program first prefix=$b/wine-test-slot1 " "$FAKE_LOG")"
check "Wine set up one prefix, the usual one" "prefix=$b/wine-test" \
    "$(grep '^wine wineboot' "$FAKE_LOG" | sed 's/.* prefix=\([^ ]*\) .*/prefix=\1/')"
inode() { stat -c %i "$1"; }
check "the slot's libraries are the usual prefix's own files" \
    "$(inode "$b/wine-test/drive_c/windows/system32/kernel32.dll")" \
    "$(inode "$b/wine-test-slot1/drive_c/windows/system32/kernel32.dll")"
for f in system.reg drive_c/windows/win.ini .quillmoor-prefix; do
    [ "$(inode "$b/wine-test/$f")" != "$(inode "$b/wine-test-slot1/$f")" ] &&
        [ "$(cat "$b/wine-test/$f")" = "$(cat "$b/wine-test-slot1/$f")" ]
    check "the slot has a copy of its own of $f" 0 "$?"
done
QUILLMOOR_WINE_SLOT=2 "$wine_run" "$program" second
check "a second slot is made without setting Wine up again" 1 "$(grep -c '^wine wineboot' "$FAKE_LOG")"

# Exit codes: the program's own; 127 (the loader's assertion as it closes) once more.
FAKE_RC=3 "$wine_run" "$program" three 2>/dev/null
check "the program's exit code" 3 "$?"
FAKE_RC=127 "$wine_run" "$program" loader 2>/dev/null
check "exit code 127 after a second run too" 127 "$?"
check "exit code 127 runs the program once more" 2 "$(grep -c "^wine $program loader " "$FAKE_LOG")"

# Without a slot, a program that wants the desktop to itself waits for it; in a slot it does not.
flock "$b/wine-test.desktop" sleep 2 &
holder=$!
sleep 0.3
start=$SECONDS
QUILLMOOR_WINE_DESKTOP=own "$wine_run" "$program" waits
check "without a slot the program waited for the desktop" 1 "$((SECONDS - start >= 1))"
start=$SECONDS
QUILLMOOR_WINE_DESKTOP=own QUILLMOOR_WINE_SLOT=1 "$wine_run" "$program" slotted
check "in a slot it did not" 0 "$((SECONDS - start >= 1))"
wait "$holder"

# A slot that asks for a display gets a private Xvfb, the X11 driver unmanaged, and keeps both
# until --stop.
export QUILLMOOR_WINE_GRAPHICS=xvfb QUILLMOOR_WINE_SLOT=0
"$wine_run" "$program" onx 2>/dev/null
check "the program ran on the slot's Xvfb" 1 \
    "$(grep -c "^wine $program onx prefix=$b/wine-xvfb-slot0 display=:93$" "$FAKE_LOG")"
check "the driver is X11, unmanaged" 2 \
    "$(grep -c "prefix=$b/wine-xvfb-slot0 display=:93" <(grep -e 'Graphics /d x11' -e 'Managed /d N' "$FAKE_LOG"))"
read -r xvfb _ <"$b/wine-xvfb-slot0.xvfb"
"$wine_run" "$program" again 2>/dev/null
check "the next program finds the same Xvfb" "$xvfb" "$(cut -d' ' -f1 "$b/wine-xvfb-slot0.xvfb")"
"$wine_run" --stop
# Ended, or a zombie that nobody has reaped yet.
running() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }
for _ in $(seq 20); do running "$xvfb" || break; sleep 0.1; done
running "$xvfb"
check "--stop ends the Xvfb" 1 "$?"
unset QUILLMOOR_WINE_GRAPHICS QUILLMOOR_WINE_SLOT
: >"$FAKE_LOG"
QUILLMOOR_WINE_GRAPHICS=null "$wine_run" --stop-slots
check "--stop-slots stops each slot" "$b/wine-test-slot1 $b/wine-test-slot2 $b/wine-xvfb-slot0" \
    "$(grep '^wineserver -k' "$FAKE_LOG" | sed 's/.*prefix=//' | sort | xargs)"

checks_done
