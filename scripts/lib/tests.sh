# Runs the test program of a build. Sourced after wine.sh.

# A run that takes longer than this has hung.
readonly TEST_TIME_LIMIT=${VEZZO_TEST_TIME_LIMIT:-1500}

# Prints the closing line for a GoogleTest log. A test that began and did not pass has failed, also by a crash or a hang.
summarise() {
    local log=$1 status=$2 began passed failed
    began=$(grep -ac '^\[ RUN      \]' "$log" || true)
    passed=$(grep -ac '^\[       OK \]' "$log" || true)
    failed=$((began - passed))
    ((failed > 0 || (status == 0 && passed > 0))) || failed=1
    echo "$passed passed, $failed failed"
    ((failed == 0))
}

# run_tests PRESET FILTER
run_tests() {
    local preset=$1 filter=$2 log="$BUILD/$1/tests.log" status=0
    # With warn+heap Wine poisons freed memory, so that a use after free shows.
    WINEDEBUG=-all,warn+heap timeout --kill-after=10 "$TEST_TIME_LIMIT" \
        "$WINE" "$BUILD/$preset/bin/VezzoTests.exe" --gtest_filter="$filter" 2>&1 </dev/null |
        tee "$log" || status=$?
    summarise "$log" "$status"
}
