#!/bin/bash
# Installs what the tests need, builds and runs the tests. Exits non-zero on any failure.
#
#   scripts/test.sh           every test (CI runs this):
#     0. clang-format drift and clang-tidy findings (.clang-tidy) in our own code fail the run;
#     1. normal build: unit, MIDI (private JACK servers), GUI and end-to-end tests, side by side
#        in parallel lanes (each test isolated: Tests/support/isolated.sh);
#     2. ASan+UBSan build (compiled while the tests of step 1 run): the unit tests, and the
#        instrument going away, a full disk and two programs on one port pair (label asan);
#     3. clang + libFuzzer: each fuzz target for a bounded time;
#     4. the Windows edition (scripts/windows.sh): built with MinGW-w64, packed, and tested under
#        Wine (KETTRO_SKIP_WINDOWS=1 leaves it out, for a quicker run of the Linux steps).
#   scripts/test.sh --quick   the inner loop: an incremental normal build, the unit and GUI
#     tests, and the tests of what changed against main (committed or not); no format check,
#     tidy, sanitizer or fuzz run.
#
# KETTRO_TEST_LANES sets how many tests run at once (default 6: most of them wait on a JACK
# server or on the stand-in's pacing, not on a core). The summary of the step timer is printed
# last, before the test counts.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
lanes=${KETTRO_TEST_LANES:-6}
quick=""
[ "${1:-}" = "--quick" ] && quick=1

# What runs in the background (clang-tidy, the sanitizer build) ends with this script; a run
# that fails still prints the times of its steps.
finished=""
on_exit() {
    jobs -p | xargs -r kill 2>/dev/null || true
    [ -n "$finished" ] || ! declare -F step_summary >/dev/null || step_summary
}
trap on_exit EXIT

scripts/install-deps.sh --test
# Compilers go through ccache where it is installed: a second run of the test command rebuilds
# only what changed, whichever build folder it is in.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    # Paths relative to the checkout and no hash of the build folder: a fresh clone elsewhere
    # finds what an earlier one compiled.
    export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The step timer: each step says when it starts; the summary lists each step's seconds.
step_names=()
step_secs=()
step_start=$SECONDS
step_name=""
step_end() {
    if [ -n "$step_name" ]; then
        step_names+=("$step_name")
        step_secs+=($((SECONDS - step_start)))
    fi
    step_name=""
}
step() {
    step_end
    step_name=$*
    step_start=$SECONDS
    echo "== $* (at ${SECONDS} s)"
}
step_summary() {
    step_end
    echo
    echo "step times:"
    local i
    for i in "${!step_names[@]}"; do
        printf '  %6d s  %s\n' "${step_secs[$i]}" "${step_names[$i]}"
    done
    printf '  %6d s  total\n' "$SECONDS"
}
counts() { grep -E '^[0-9]+% tests passed|No tests were found' "$1" | tail -1 || true; }

# The tests of what changed against main: labels of the test programs whose sources changed,
# and of the programs that test each changed area (see Tests/CMakeLists.txt for the labels).
changed_tests_regex() {
    local base files f labels=()
    base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
    files=$( (git diff --name-only "$base"; git ls-files --others --exclude-standard) | sort -u)
    for f in $files; do
        case "$f" in
            Tools/*) labels+=(kettro-sim-midi-tests) ;;
            External/Oskel/*) labels+=(oskel-midi-tests oskel-midi-gui-tests) ;;
            Src/core/* | Src/model/* | Src/texts/*)
                labels+=(kettro-midi-tests kettro-window-midi-tests) ;;
            Src/gui/*)
                labels+=(kettro-window-midi-tests kettro-midi-gui-tests kettro-editor-gui-tests e2e-window) ;;
            Src/cli/* | Tests/Src/e2e/cli_test.py) labels+=(e2e-cli) ;;
            Tests/Src/e2e/*) labels+=(e2e-window) ;;
            Tests/support/*) labels+=(support-midi-tests) ;;
        esac
        # A test program's own source: that program (build/test-programs/<program> lists them).
        if [ -d build/test-programs ]; then
            while read -r program; do
                labels+=("$(basename "$program")")
            done < <(grep -lxF "$top/$f" build/test-programs/* 2>/dev/null || true)
        fi
    done
    [ ${#labels[@]} -gt 0 ] || return 0
    printf '%s\n' "${labels[@]}" | sort -u | sed 's/.*/^&$/' | paste -sd'|'
}

if [ -n "$quick" ]; then
    step "build (incremental)"
    [ -f build/build.ninja ] ||
        cmake -S . -B build -G Ninja -DKETTRO_BUILD_BENCHMARKS=ON "${launcher[@]}" >/dev/null
    cmake --build build -j "$jobs"

    step "unit and GUI tests"
    ctest --test-dir build --output-on-failure -j "$lanes" -L 'unit|gui' -LE midi 2>&1 |
        tee build/ctest-quick.log
    summary_quick=$(counts build/ctest-quick.log)
    summary_changed="none changed"
    regex=$(changed_tests_regex)
    if [ -n "$regex" ]; then
        step "tests of what changed ($regex)"
        ctest --test-dir build --output-on-failure -j "$lanes" -L "$regex" -LE '^unit$' 2>&1 |
            tee build/ctest-changed.log
        summary_changed=$(counts build/ctest-changed.log)
    fi
    step_summary
    finished=1
    echo
    echo "unit and GUI:    $summary_quick"
    echo "what changed:    $summary_changed"
    exit 0
fi

step "format check"
git ls-files '*.cpp' '*.h' | grep -v '^Tests/fuzz/corpus/' | xargs -r clang-format --dry-run --Werror

step "build"
cmake -S . -B build -G Ninja -DKETTRO_BUILD_BENCHMARKS=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"

# Beside the tests, which mostly wait: clang-tidy, and the sanitizer build after it
# has been configured (its compiler on the other core). Both report after the tests.
step "tests, with clang-tidy and the sanitizer build beside them"
# clang-tidy is the longest of them (every file parses the toolkit's headers): it takes both
# cores at a lower priority than the tests, which keep what they need to wait in time.
KETTRO_TIDY_JOBS=$jobs nice -n 10 scripts/tidy.py build >build/tidy.log 2>&1 &
tidy_pid=$!
(
    cmake -S . -B build-asan -G Ninja -DKETTRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
        "${launcher[@]}" >/dev/null &&
        nice -n 5 cmake --build build-asan -j 1 --target kettro-unit-tests kettro-asan-tests
) >build/asan-build.log 2>&1 &
asan_pid=$!
ctest --test-dir build --output-on-failure -j "$lanes" -LE fuzz 2>&1 | tee build/ctest.log
summary_main=$(counts build/ctest.log)

step "clang-tidy result"
if ! wait "$tidy_pid"; then
    cat build/tidy.log
    exit 1
fi
tail -1 build/tidy.log

step "sanitizer build (the rest)"
if ! wait "$asan_pid"; then
    cat build/asan-build.log
    exit 1
fi
cmake --build build-asan -j "$jobs" --target kettro-unit-tests kettro-asan-tests

step "sanitizer tests (unit tests, and the moments users lose things)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$top/Tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$lanes" -L 'unit|asan' 2>&1 |
    tee build-asan/ctest.log
summary_asan=$(counts build-asan/ctest.log)

summary_fuzz="skipped (no clang)"
if command -v clang++ >/dev/null 2>&1; then
    step "fuzz build (the fuzz targets only)"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKETTRO_FUZZ=ON \
        -DKETTRO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build build-fuzz -j "$jobs" --target kettro-fuzzers
    step "fuzz targets"
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz 2>&1 |
        tee build-fuzz/ctest.log
    summary_fuzz=$(counts build-fuzz/ctest.log)
fi

summary_windows="skipped (KETTRO_SKIP_WINDOWS)"
if [ -z "${KETTRO_SKIP_WINDOWS:-}" ]; then
    step "Windows build (MinGW-w64; its dependencies from Debian's sources once), setup program"
    if ! scripts/windows.sh >build/windows-build.log 2>&1; then
        tail -n 60 build/windows-build.log
        exit 1
    fi
    tail -n 1 build/windows-build.log
    step "Windows tests under Wine"
    scripts/windows.sh test 2>&1 | tee build/windows-test.log
    summary_windows=$(counts build/windows-test.log)
    restarts=$(sed -n '/^Wine ended these test programs/,$p' build/windows-test.log | grep -c '^  ' || true)
    [ "$restarts" -eq 0 ] || summary_windows="$summary_windows ($restarts started again under Wine)"
fi

step_summary
finished=1
echo
echo "main build:      $summary_main"
echo "sanitizer build: $summary_asan"
echo "fuzz build:      $summary_fuzz"
echo "windows build:   $summary_windows"
