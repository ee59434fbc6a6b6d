#!/bin/bash
# Runs one fuzz target for a long time and keeps what it found:
#   scripts/fuzz.sh TARGET MINUTES
# TARGET is one of bin_stream, qor_factory, unzip, messaging_SysEx (a leading
# fuzz_ is accepted). Builds the fuzz build (build-fuzz: clang, libFuzzer, ASan+UBSan) when
# needed, fuzzes for MINUTES from the committed corpus Tests/fuzz/corpus/<target> and the
# committed regression inputs Tests/fuzz/regressions/<target>, then
#   - merges what the run found into the committed corpus, minimised (-merge=1: only inputs that
#     add coverage are added; the inputs already there stay),
#   - keeps every input that crashed, leaked or timed out in Tests/fuzz/regressions/<target>,
#     where the test command's short runs execute it from then on.
# Review and commit both folders afterwards. Exits 1 when the run found a crash, 2 on misuse.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -eq 0 ]; then
    echo "usage: $0 TARGET MINUTES   (TARGET: bin_stream qor_factory unzip messaging_SysEx)" >&2
    exit 2
fi
target=${1#fuzz_}
minutes=$2
build=build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
    echo "$0: clang++ is needed (scripts/install-deps.sh --test installs it)" >&2
    exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKETTRO_FUZZ=ON -DKETTRO_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
env_file="$build/Tests/fuzz/fuzz_$target.env"
if [ ! -f "$env_file" ]; then
    echo "$0: no fuzz target '$target'; known:" \
        $(cd "$build/Tests/fuzz" && ls ./*.env | sed 's#^\./fuzz_##; s#\.env$##') >&2
    exit 2
fi
cmake --build "$build" -j 2 --target "fuzz_$target"
# shellcheck disable=SC1090
. "$env_file" # program, seeds, regressions, dict

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-fuzz-$target-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/found" "$work/artifacts"
inputs=("$work/found" "$seeds")
[ -d "$regressions" ] && inputs+=("$regressions")
dict_arg=()
[ -n "$dict" ] && dict_arg=(-dict="$dict")

echo "== fuzzing $target for $minutes min"
status=0
"$program" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict_arg[@]}" -artifact_prefix="$work/artifacts/" "${inputs[@]}" || status=$?

echo "== merging new inputs into $seeds"
before=$(find "$seeds" -type f | wc -l)
"$program" -merge=1 "${dict_arg[@]}" "$seeds" "$work/found" 2>"$work/merge.log" || {
    cat "$work/merge.log" >&2
    echo "$0: merge failed" >&2
    exit 1
}
after=$(find "$seeds" -type f | wc -l)
echo "corpus: $before -> $after inputs"

found=$(find "$work/artifacts" -type f | wc -l)
if [ "$found" -gt 0 ]; then
    mkdir -p "$regressions"
    cp "$work/artifacts"/* "$regressions"/
    echo "$0: $found failing input(s) kept in $regressions:" >&2
    ls "$work/artifacts" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "$0: the fuzzer failed (status $status) without leaving an input" >&2
    exit 1
fi
echo "no crash in $minutes min"
