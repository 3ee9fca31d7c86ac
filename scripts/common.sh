# Shared by run.sh and test.sh (sourced, not run): where things are and how a tree is built.
#
# Build-time settings reach CMake from the environment:
#   QUILLMOOR_MAIL, QUILLMOOR_COPYRIGHT  the about box's mail address and copyright notice
#   QUILLMOOR_CMAKE_ARGS                 further arguments for every configure, split on blanks
# CMake keeps them in its cache: a setting given once stays until build/ is removed or it is
# given again.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_run=$repo/scripts/wine-run

# Whether this machine runs 32-bit programs: asked once here, and exported for everything the
# scripts start (scripts/host.sh).
source "$repo/scripts/host.sh"
host_probe

say() { echo "== $*"; }

# configure_and_build TREE TOOLCHAIN BUILD_TYPE [CMAKE ARGS...]; TREE is relative to the
# repository unless absolute. The sources are the repository's, or those of $source_dir.
configure_and_build() {
    local tree=$1 toolchain=$2 build_type=$3 dir=$1 src=${source_dir:-$repo}
    shift 3
    case $dir in /*) ;; *) dir=$repo/$tree ;; esac
    local settings=()
    [ -n "${QUILLMOOR_MAIL:-}" ] && settings+=("-DQUILLMOOR_MAIL=$QUILLMOOR_MAIL")
    [ -n "${QUILLMOOR_COPYRIGHT:-}" ] && settings+=("-DQUILLMOOR_COPYRIGHT=$QUILLMOOR_COPYRIGHT")
    # shellcheck disable=SC2206  # splitting on blanks is the documented contract
    local extra=(${QUILLMOOR_CMAKE_ARGS:-})

    say "configure $tree ($toolchain, $build_type)"
    cmake -G Ninja -S "$src" -B "$dir" \
        -DCMAKE_TOOLCHAIN_FILE="$src/cmake/$toolchain.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" \
        "${settings[@]}" "${extra[@]}" "$@" </dev/null || return 1
    say "build $tree"
    cmake --build "$dir" </dev/null || return 1
}

# The one configuration the program is built in wherever it is built (the run command, the test
# command, the release, the pictures, and a CMake tree given no build type): -Os. Measured, -O3
# makes it a half larger and no faster, at start-up as at "Go!!!" and the tick.
product_build_type=MinSizeRel

# build_product ARCH: the shipped program, win32 thread model.
build_product() {
    configure_and_build "build/$1/product" "$1-win32" "$product_build_type"
}

product_exe() { echo "$repo/build/$1/product/Quillmoor.exe"; }

# The X11 prefix of run.sh and screenshots.sh (QUILLMOOR_WINE_GRAPHICS=x11, $DISPLAY set).

# Under a window manager Wine leaves frames and captions to it ("managed" windows); on a bare
# Xvfb nobody would draw them, so there Wine draws its own.
x11_managed() {
    "$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$1" /f >/dev/null ||
        echo "warning: could not set Wine's X11 Managed option" >&2
}

# Debian's Wine does not load the fonts of fonts-wine by itself: without them dialogs fall back
# to DejaVu and the caption buttons show Marlett's letters instead of its glyphs. The X11
# prefixes get them here; the tests of the windows at scale get them from their prefixes
# (QUILLMOOR_WINE_FONTS=wine, scripts/wine-run), and the usual tests' prefix keeps its fonts.
install_fonts() {
    "$wine_run" --install-fonts 2>/dev/null ||
        echo "warning: could not copy Wine's fonts into $("$wine_run" --prefix)" >&2
}

# start_xvfb LOG: a private Xvfb on a display number it picks itself; sets xvfb_pid and exports
# DISPLAY. stop_xvfb ends it again.
xvfb_pid=
start_xvfb() {
    local log=$1 display_file
    display_file=$(mktemp) || return 1
    # Xvfb writes the display number once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" </dev/null \
        >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        rm -f "$display_file"
        echo "FAILED: Xvfb did not start (see $log)"
        return 1
    fi
    export DISPLAY=:$(tr -d '[:space:]' <"$display_file")
    rm -f "$display_file"
}

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
}
