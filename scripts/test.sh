#!/usr/bin/env bash
# The test command (as root on Debian 12): installs what is missing, then for i686 and x86_64
# builds the product (win32 thread model) and checks that it would load on Windows 2000, builds
# the tests (posix thread model) against it and runs them with CTest under Wine. Last, it makes
# the release twice, in two fresh clones of HEAD, and checks that both are byte for byte the
# same (scripts/check-reproducible.sh).
# Exits non-zero if any step failed for either architecture, or the releases differ.
#
# Trees: build/<arch>/product and build/<arch>/tests. Wine prefixes: build/wine-test (or
# $QUILLMOOR_WINEPREFIX; remove it for a fresh service database), and beside it the same at
# 144 DPI, build/wine-test-dpi144, for the tests of the windows at that scale. The tests with
# thousands of services have a prefix each under build/wine-many, kept between runs with their
# services.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo" || exit 1

# The tests run headless against the test prefix, whatever the caller's shell is set up for;
# the tests that want another DPI ask for it themselves.
export QUILLMOOR_WINE_GRAPHICS=null
unset QUILLMOOR_WINE_DPI
high_dpi=144

say "setup"
bash "$repo/scripts/setup.sh" </dev/null || { echo "FAILED: scripts/setup.sh"; exit 1; }

archs=(i686 x86_64)
jobs=$(nproc)
declare -A verdict

# The test prefixes: the usual one, the one at 144 DPI, those of the many-services tests and
# the one whose service manager the gone-manager test ends (tests/CMakeLists.txt).
stop_wine() {
    "$wine_run" --stop
    QUILLMOOR_WINE_DPI=$high_dpi "$wine_run" --stop
    local many
    for many in "$repo"/build/wine-many/*/; do
        [ -d "$many" ] && QUILLMOOR_WINEPREFIX=${many%/} "$wine_run" --stop
    done
    QUILLMOOR_WINEPREFIX=$repo/build/wine-gone "$wine_run" --stop
}
trap stop_wine EXIT
trap 'exit 130' INT TERM

# Returns 0 when everything for the architecture passed; the CTest log is build/<arch>/ctest.log.
test_arch() {
    local arch=$1 exe log=$repo/build/$1/ctest.log
    mkdir -p "$repo/build/$arch"
    rm -f "$log"

    if ! build_product "$arch"; then
        verdict[$arch]="product build failed"
        return 1
    fi
    exe=$(product_exe "$arch")
    say "check imports of $exe"
    local imports_ok=1
    "$repo/scripts/check-imports.sh" "$exe" || imports_ok=0

    if ! configure_and_build "build/$arch/tests" "$arch-posix" Release \
            -DQUILLMOOR_TESTS=ON -DQUILLMOOR_PRODUCT_EXE="$exe"; then
        verdict[$arch]="test build failed"
        return 1
    fi

    say "prepare Wine prefixes $("$wine_run" --prefix) and $(QUILLMOOR_WINE_DPI=$high_dpi "$wine_run" --prefix)"
    "$wine_run" --prepare && QUILLMOOR_WINE_DPI=$high_dpi "$wine_run" --prepare ||
        { verdict[$arch]="Wine prefix failed"; return 1; }

    say "ctest build/$arch/tests"
    ctest --test-dir "$repo/build/$arch/tests" --output-on-failure --no-tests=error \
        -j"$jobs" </dev/null 2>&1 |
        tee "$log"
    local ctest_rc=${PIPESTATUS[0]}

    local problems=()
    [ "$imports_ok" -eq 1 ] || problems+=("imports check failed")
    [ "$ctest_rc" -eq 0 ] || problems+=("tests failed")
    if [ "${#problems[@]}" -eq 0 ]; then
        verdict[$arch]="passed"
        return 0
    fi
    verdict[$arch]=$(IFS=,; echo "${problems[*]}" | sed 's/,/, /g')
    return 1
}

failed=0
for arch in "${archs[@]}"; do
    say "==================== $arch ===================="
    test_arch "$arch" || failed=1
done

stop_wine
trap - EXIT

say "==================== release ===================="
if bash "$repo/scripts/check-reproducible.sh" </dev/null; then
    release_verdict="reproducible"
else
    release_verdict="NOT reproducible"
    failed=1
fi

line=""
for arch in "${archs[@]}"; do
    line+="$arch: ${verdict[$arch]}; "
done
line+="release: $release_verdict; "
echo
if [ "$failed" -eq 0 ]; then
    echo "OVERALL: PASSED (${line%; })"
else
    echo "OVERALL: FAILED (${line%; })"
fi

# CTest's own summary of each architecture comes last, x86_64 at the very end.
for arch in "${archs[@]}"; do
    log=$repo/build/$arch/ctest.log
    echo
    echo "---- CTest summary, $arch ----"
    if [ -s "$log" ] && grep -q 'tests passed' "$log"; then
        sed -n '/tests passed, .* tests failed out of/,$p' "$log"
    else
        echo "(no tests ran: ${verdict[$arch]})"
    fi
done
exit "$failed"
