#!/usr/bin/env bash
# test_skip_is_told.sh WINE-RUN TEST_MAINWND.EXE: the display-language case, outside the
# environment it is for, skips; the run must end with the exit code of a skip (77), which CTest
# shows as skipped and a run for that environment takes as a failure, and not with 0.
set -uo pipefail
wine_run=$1 program=$2
unset QUILLMOOR_EXPECTED_UI_LANGUAGE GTEST_FILTER
out=$("$wine_run" "$program" --gtest_filter=MainWindow.ErrorBoxesReadInTheDisplayLanguage 2>&1)
rc=$?
echo "$out"
if [ "$rc" -ne 77 ]; then
    echo "FAILED: the run whose one case skipped ended with exit code $rc, not 77"
    exit 1
fi
if ! grep -q '^\[  SKIPPED \] MainWindow.ErrorBoxesReadInTheDisplayLanguage' <<<"$out"; then
    echo "FAILED: GoogleTest did not say which case skipped"
    exit 1
fi
# A filter that matches nothing runs nothing: that is no pass either.
"$wine_run" "$program" --gtest_filter=NoSuchSuite.NoSuchCase >/dev/null 2>&1
rc=$?
if [ "$rc" -ne 77 ]; then
    echo "FAILED: a run of no case ended with exit code $rc, not 77"
    exit 1
fi
echo "ok: a skip and a run of nothing end with exit code 77"
