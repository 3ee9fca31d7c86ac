# Sourced by the scripts' tests: check WHAT EXPECTED ACTUAL says ok or FAILED and counts the
# failures; checks_done ends the test with their verdict.
failures=0
check() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
checks_done() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "all checks passed"
}
