#!/bin/bash
# Installs what the tests need, builds everything and runs every test:
#   0. clang-format drift and clang-tidy findings (.clang-tidy) in our own code fail the run;
#   1. normal build: unit, MIDI (private JACK servers), GUI and end-to-end tests under Xvfb;
#   2. ASan+UBSan build: the unit tests, and the instrument going away, a full disk and two
#      programs on one port pair (label asan);
#   3. clang + libFuzzer: each fuzz target for a bounded time.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

scripts/install-deps.sh --test
# Each step says when it starts, in seconds since the start of the run.
step() { echo "== $* (at ${SECONDS} s)"; }

step "format check"
git ls-files '*.cpp' '*.h' | grep -v '^Tests/fuzz/corpus/' | xargs -r clang-format --dry-run --Werror

step "build"
cmake -S . -B build -G Ninja -DKETTRO_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"

# clang-tidy runs on one core beside the tests: most of their time is spent one at a time on a
# private JACK server, waiting for the stand-in.
step "clang-tidy (in the background, log in build/tidy.log)"
KETTRO_TIDY_JOBS=1 scripts/tidy.sh build >build/tidy.log 2>&1 &
tidy_pid=$!

step "tests"
# -noreset: by default Xvfb resets when its last client leaves, and a program starting during
# the reset fails with "Unable to initialize GTK+".
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz 2>&1 | tee build/ctest.log
summary_main=$(grep -E '^[0-9]+% tests passed' build/ctest.log | tail -1)

step "clang-tidy result"
if ! wait "$tidy_pid"; then
    cat build/tidy.log
    exit 1
fi
tail -1 build/tidy.log

step "sanitizer build (unit tests, and the moments users lose things)"
cmake -S . -B build-asan -G Ninja -DKETTRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs" --target kettro-unit-tests kettro-asan-tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$top/Tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'unit|asan' 2>&1 | tee build-asan/ctest.log
summary_asan=$(grep -E '^[0-9]+% tests passed' build-asan/ctest.log | tail -1)

summary_fuzz="skipped (no clang)"
if command -v clang++ >/dev/null 2>&1; then
    step "fuzz targets"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKETTRO_FUZZ=ON \
        -DKETTRO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-fuzz -j "$jobs"
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz 2>&1 | tee build-fuzz/ctest.log
    summary_fuzz=$(grep -E '^[0-9]+% tests passed|No tests were found' build-fuzz/ctest.log | tail -1)
fi

echo
echo "main build:      $summary_main"
echo "sanitizer build: $summary_asan"
echo "fuzz build:      $summary_fuzz"
echo "total:           ${SECONDS} s"
