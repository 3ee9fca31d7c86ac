# Shared by run.sh and test.sh (sourced, not run): where things are and how a tree is built.
#
# Build-time settings reach CMake from the environment:
#   QUILLMOOR_MAIL, QUILLMOOR_COPYRIGHT  the about box's mail address and copyright notice
#   QUILLMOOR_CMAKE_ARGS                 further arguments for every configure, split on blanks
# CMake keeps them in its cache: a setting given once stays until build/ is removed or it is
# given again.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_run=$repo/scripts/wine-run

say() { echo "== $*"; }

# configure_and_build TREE TOOLCHAIN BUILD_TYPE [CMAKE ARGS...]
configure_and_build() {
    local tree=$1 toolchain=$2 build_type=$3
    shift 3
    local settings=()
    [ -n "${QUILLMOOR_MAIL:-}" ] && settings+=("-DQUILLMOOR_MAIL=$QUILLMOOR_MAIL")
    [ -n "${QUILLMOOR_COPYRIGHT:-}" ] && settings+=("-DQUILLMOOR_COPYRIGHT=$QUILLMOOR_COPYRIGHT")
    # shellcheck disable=SC2206  # splitting on blanks is the documented contract
    local extra=(${QUILLMOOR_CMAKE_ARGS:-})

    say "configure $tree ($toolchain, $build_type)"
    cmake -G Ninja -S "$repo" -B "$repo/$tree" \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" \
        "${settings[@]}" "${extra[@]}" "$@" </dev/null || return 1
    say "build $tree"
    cmake --build "$repo/$tree" </dev/null || return 1
}

# build_product ARCH: the shipped program, win32 thread model.
build_product() {
    configure_and_build "build/$1/product" "$1-win32" Release
}

product_exe() { echo "$repo/build/$1/product/Quillmoor.exe"; }
