#!/usr/bin/env bash
# The test command (as root on Debian 12): installs what is missing, then for i686 and x86_64
# builds the product (win32 thread model) and checks that it would load on Windows 2000, builds
# the tests (posix thread model) against it and runs them with CTest under Wine. Last, it makes
# the release twice, in two fresh clones of HEAD, and checks that both are byte for byte the
# same (scripts/check-reproducible.sh).
# Exits non-zero if any step failed for either architecture, or the releases differ.
#
# On a machine that runs 64-bit programs only (scripts/host.sh; QUILLMOOR_64BIT_ONLY=1 makes any
# machine count as one) the i686 product and tests are built and checked without running them
# (imports and subsystem, resources and manifest against the x86_64 build's, the releases), the
# whole suite runs for x86_64 with Wine's 64-bit loader, and the last line says that the 32-bit
# tests were not run, and why. With QUILLMOOR_QEMU_SMOKE=1 on such a machine where an emulator
# is registered for 32-bit programs (qemu-user, binfmt_misc), the 32-bit program is also started
# once, slowly, through it: its window must appear and it must end cleanly when closed.
# On every machine, last, the run command runs once headless as on a machine that runs 64-bit
# programs only, so that that path is proven everywhere.
#
# CTest runs the tests side by side in slots, each a Wine prefix of its own made from
# build/wine-test: build/wine-test-slot0, -slot1... (scripts/wine-run). QUILLMOOR_TEST_SLOTS
# says how many (default: one a core and one more, at most 8); the test tree's slots.json lists
# them for CTest (scripts/ctest-slots). On a machine of four cores or fewer, where the tests side by side
# and the next architecture's build share them, each test's time limit (the watchdog that
# detects a hang, tests/support/TestWatchdog.h) is two or three times the usual one.
#
# Trees: build/<arch>/product and build/<arch>/tests. Wine prefixes: build/wine-test (or
# $QUILLMOOR_WINEPREFIX; remove it for a fresh service database), and beside it those of the
# tests of the windows at scale, with Wine's own fonts, at 96, 144 and 192 DPI:
# build/wine-test-winefonts, -winefonts-dpi144 and -winefonts-dpi192, and for the Japanese runs
# -winefonts-ja, -winefonts-ja-dpi144 and -winefonts-ja-dpi192; build/wine-test-contrast
# for the mail link in high contrast. The tests with thousands of services have a prefix each
# under build/wine-many, kept between runs with their services.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo" || exit 1

# The tests run headless against the test prefix, whatever the caller's shell is set up for;
# the tests that want other fonts or another DPI ask for them themselves.
export QUILLMOOR_WINE_GRAPHICS=null
unset QUILLMOOR_WINE_DPI QUILLMOOR_WINE_FONTS QUILLMOOR_WINE_CONTRAST
scale_dpis=(96 144 192)

# wine_at_scale DPI ARGS...: scripts/wine-run for the prefix of the tests at that DPI.
# ja_at_scale DPI ARGS...: the same for the Japanese runs, which have prefixes of their own.
wine_at_scale() {
    QUILLMOOR_WINE_FONTS=wine QUILLMOOR_WINE_DPI=$1 "$wine_run" "${@:2}"
}
# (The machine need not have the locale: Wine takes the code page from its name. Bash, which
# runs wine-run, warns that it cannot load it; that warning is left out.)
ja_at_scale() {
    env LC_ALL=ja_JP.UTF-8 QUILLMOOR_WINE_FONTS=wine QUILLMOOR_WINE_DPI="$1" "$wine_run" "${@:2}" \
        2> >(grep -v 'warning: setlocale: ' >&2)
}

say "setup"
bash "$repo/scripts/setup.sh" </dev/null || { echo "FAILED: scripts/setup.sh"; exit 1; }

archs=(i686 x86_64)
jobs=$(nproc)
slots=${QUILLMOOR_TEST_SLOTS:-$((jobs + 1 > 8 ? 8 : jobs + 1))}
case $slots in
    [1-9] | [1-9][0-9]) ;;
    *) echo "FAILED: QUILLMOOR_TEST_SLOTS must be a number from 1 to 99, not '$slots'"; exit 1 ;;
esac
export QUILLMOOR_TEST_LIMIT_S=${QUILLMOOR_TEST_LIMIT_S:-$((jobs <= 2 ? 60 : jobs <= 4 ? 40 : 20))}
declare -A verdict
if [ "$host_runs_32bit" = yes ]; then
    run_archs=" i686 x86_64 "
else
    run_archs=" x86_64 "
    say "$host_32bit_why: the 32-bit programs are built and checked, but not run"
fi

# The test prefixes: the usual one, the one with high-contrast colours, those of the windows at
# scale, those of the many-services tests and the one whose service manager the gone-manager
# test ends (tests/CMakeLists.txt).
stop_wine() {
    "$wine_run" --stop-slots
    "$wine_run" --stop
    QUILLMOOR_WINE_CONTRAST=high "$wine_run" --stop
    local dpi
    for dpi in "${scale_dpis[@]}"; do
        wine_at_scale "$dpi" --stop
        ja_at_scale "$dpi" --stop
    done
    local many
    for many in "$repo"/build/wine-many/*/; do
        [ -d "$many" ] && QUILLMOOR_WINEPREFIX=${many%/} "$wine_run" --stop
    done
    QUILLMOOR_WINEPREFIX=$repo/build/wine-gone "$wine_run" --stop
}
trap stop_wine EXIT
trap 'exit 130' INT TERM

# build_arch ARCH: the product, its imports check and the tests. Writes the outcome to
# build/<arch>/build.verdict: "ok", "ok imports-failed", or what failed.
build_arch() {
    local arch=$1 exe verdict_file=$repo/build/$1/build.verdict
    mkdir -p "$repo/build/$arch"
    echo "not built" >"$verdict_file"
    if ! build_product "$arch"; then
        echo "product build failed" >"$verdict_file"
        return 1
    fi
    exe=$(product_exe "$arch")
    say "check imports of $exe"
    local imports="ok"
    "$repo/scripts/check-imports.sh" "$exe" || imports="ok imports-failed"
    if ! configure_and_build "build/$arch/tests" "$arch-posix" Release \
            -DQUILLMOOR_TESTS=ON -DQUILLMOOR_PRODUCT_EXE="$exe" \
            -DQUILLMOOR_TEST_SLOTS="$slots"; then
        echo "test build failed" >"$verdict_file"
        return 1
    fi
    echo "$imports" >"$verdict_file"
}

# Builds ARCH in the background while the tests of the architecture before it run, with as
# many jobs as the machine has but at a lower priority: the tests side by side take the
# processor when they need it, and the build whatever they leave, all of it once they are
# done (one job less, as before, left a two-core machine building with one job for minutes
# after the tests had ended). Its output is shown when it is waited for.
background_pid=
in_background() { # in_background LOG COMMAND...: sets background_pid
    local log=$1
    shift
    (
        renice -n 10 -p "$BASHPID" >/dev/null
        CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$@"
    ) >"$log" 2>&1 </dev/null &
    background_pid=$!
}
build_in_background() {
    mkdir -p "$repo/build/$1"
    in_background "$repo/build/$1/build.log" build_arch "$1"
}

# run_arch ARCH: the tests of a built architecture; returns 0 when everything for it passed.
# The CTest log is build/<arch>/ctest.log.
run_arch() {
    local arch=$1 log=$repo/build/$1/ctest.log built
    rm -f "$log"
    built=$(cat "$repo/build/$arch/build.verdict" 2>/dev/null || echo "not built")
    case $built in
        ok | "ok imports-failed") ;;
        *) verdict[$arch]=$built; return 1 ;;
    esac
    local imports_ok=1
    [ "$built" = ok ] || imports_ok=0

    if [[ $run_archs != *" $arch "* ]]; then
        if [ "$imports_ok" -eq 1 ]; then
            verdict[$arch]="built, imports checked, tests not run"
            return 0
        fi
        verdict[$arch]="imports check failed, tests not run"
        return 1
    fi

    local dpi prefixes=("$("$wine_run" --prefix)")
    for dpi in "${scale_dpis[@]}"; do
        prefixes+=("$(wine_at_scale "$dpi" --prefix)" "$(ja_at_scale "$dpi" --prefix)")
    done
    say "prepare Wine prefixes ${prefixes[*]} and $slots slots"
    "$wine_run" --prepare || { verdict[$arch]="Wine prefix failed"; return 1; }
    # The slots are made from the usual prefix, and the prefixes at scale beside them.
    local pids=() pid prepared=1 slot
    for dpi in "${scale_dpis[@]}"; do
        wine_at_scale "$dpi" --prepare &
        pids+=($!)
        ja_at_scale "$dpi" --prepare &
        pids+=($!)
    done
    for ((slot = 0; slot < slots; slot++)); do
        QUILLMOOR_WINE_SLOT=$slot "$wine_run" --prepare &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || prepared=0
    done
    [ "$prepared" = 1 ] || { verdict[$arch]="Wine prefix failed"; return 1; }

    # The slots run the tests that show windows; the prefixes of their own (at scale, the
    # many services, the gone manager) run theirs beside them.
    say "ctest build/$arch/tests ($slots slots)"
    "$repo/scripts/ctest-slots" "$repo/build/$arch/tests" --output-on-failure \
        --no-tests=error -j"$((slots + 2))" </dev/null 2>&1 | tee "$log"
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

# The releases are made from fresh clones and need no Wine: they are made in the background
# while the last architecture's tests run.
release_pid=
release_log=$repo/build/release-check.log
release_in_background() {
    in_background "$release_log" bash "$repo/scripts/check-reproducible.sh"
    release_pid=$background_pid
}

failed=0
say "==================== ${archs[0]} ===================="
build_arch "${archs[0]}" || failed=1
for i in "${!archs[@]}"; do
    arch=${archs[$i]}
    next=${archs[$((i + 1))]:-}
    if [ -n "$next" ]; then
        build_in_background "$next"
    else
        release_in_background
    fi
    run_arch "$arch" || failed=1
    if [ -n "$next" ]; then
        say "==================== $next ===================="
        wait "$background_pid" || failed=1
        cat "$repo/build/$next/build.log"
    fi
done

stop_wine
trap - EXIT

say "==================== release ===================="
if wait "$release_pid"; then
    cat "$release_log"
    release_verdict="reproducible"
else
    cat "$release_log"
    release_verdict="NOT reproducible"
    failed=1
fi

say "==================== resources of both builds ===================="
if bash "$repo/scripts/check-resources.sh" "$(product_exe i686)" "$(product_exe x86_64)" </dev/null
then
    resources_verdict="the same in both"
else
    resources_verdict="FAILED"
    failed=1
fi

# The run command as on a machine that runs 64-bit programs only, headless. This machine's
# answer, exported above, is not handed down: the run command asks again and is told by
# QUILLMOOR_64BIT_ONLY alone; its log must show that it took that path.
say "==================== run command, 64-bit programs only ===================="
run_log=$repo/build/run-64bit-only.log
env -u QUILLMOOR_HOST_RUNS_32BIT -u QUILLMOOR_HOST_32BIT_WHY -u QUILLMOOR_HOST_I386_EMULATOR \
    QUILLMOOR_64BIT_ONLY=1 DISPLAY= bash "$repo/scripts/run.sh" </dev/null >"$run_log" 2>&1
run_rc=$?
if [ "$run_rc" -ne 0 ]; then
    run_verdict="FAILED (build/run-64bit-only.log)"
    tail -20 "$run_log"
    failed=1
elif ! grep -q '^== QUILLMOOR_64BIT_ONLY=1 .*: showing the 64-bit' "$run_log"; then
    run_verdict="FAILED: it ran, but not as on a machine that runs 64-bit programs only"
    tail -20 "$run_log"
    failed=1
else
    run_verdict="passed"
    grep -E '^(== (QUILLMOOR|this machine|the program|window)|Screenshot)' "$run_log"
fi

# On request, the 32-bit program once through the emulator, in the run prefix that such a
# machine does not otherwise use.
smoke_verdict=
if [ "${QUILLMOOR_QEMU_SMOKE:-}" = 1 ]; then
    say "==================== 32-bit smoke run through the emulator ===================="
    if [ "$host_runs_32bit" = yes ]; then
        smoke_verdict="not needed: the 32-bit tests ran natively"
    elif [ -z "$host_i386_emulator" ]; then
        smoke_verdict="not possible: no emulator is registered for 32-bit programs (binfmt_misc)"
    else
        smoke_log=$repo/build/run-i686-emulated.log
        if QUILLMOOR_HOST_RUNS_32BIT=yes QUILLMOOR_64BIT_ONLY= QUILLMOOR_RUN_WAIT=1800 \
                QUILLMOOR_RUN_CLOSE_WAIT=300 DISPLAY= bash "$repo/scripts/run.sh" </dev/null \
                >"$smoke_log" 2>&1; then
            smoke_verdict="passed through $host_i386_emulator"
        else
            smoke_verdict="FAILED (build/run-i686-emulated.log)"
            tail -20 "$smoke_log"
            failed=1
        fi
    fi
    echo "32-bit smoke run: $smoke_verdict"
fi

line=""
for arch in "${archs[@]}"; do
    line+="$arch: ${verdict[$arch]}; "
done
line+="resources: $resources_verdict; release: $release_verdict; run command (64-bit only): $run_verdict; "
[ -n "$smoke_verdict" ] && line+="32-bit smoke run: $smoke_verdict; "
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
    if [[ $run_archs != *" $arch "* ]]; then
        echo "(not run: $host_32bit_why)"
    elif [ -s "$log" ] && grep -q 'tests passed' "$log"; then
        sed -n '/tests passed, .* tests failed out of/,$p' "$log"
    else
        echo "(no tests ran: ${verdict[$arch]})"
    fi
done
if [[ $run_archs != *" i686 "* ]]; then
    echo
    echo "NOTE: the 32-bit (i686) tests were not run: $host_32bit_why."
fi
exit "$failed"
