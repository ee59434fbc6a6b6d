#!/bin/bash
# Runs clang-tidy (.clang-tidy) on our own sources as a build compiles them:
#   scripts/tidy.sh [BUILD_DIR]     (default build; needs its compile_commands.json)
# KETTRO_TIDY_JOBS sets how many run at once (default: one per core).
# Our sources: External, Src, Tools and Tests, generated files and the fuzz corpora left out.
# Every finding is an error; exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
top=$(pwd)
[ -f "$build/compile_commands.json" ] || { echo "$0: no $build/compile_commands.json" >&2; exit 2; }
mapfile -t files < <(python3 - "$build/compile_commands.json" "$top" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
top = sys.argv[2] + "/"
seen = set()
for e in entries:
    f = e["file"]
    rel = f[len(top):] if f.startswith(top) else None
    if rel and rel.split("/")[0] in ("External", "Src", "Tools", "Tests") and f not in seen:
        seen.add(f)
        print(f)
PY
)
echo "clang-tidy on ${#files[@]} files"
log=$(mktemp "${TMPDIR:-/tmp}/kettro-tidy-XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" |
    xargs -P "${KETTRO_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 ||
    status=$?
if [ "$status" -ne 0 ] || grep -q -E ': (warning|error): ' "$log"; then
    grep -E -A3 ': (warning|error): ' "$log" >&2 || cat "$log" >&2
    echo "$0: clang-tidy findings ($(grep -c -E ': (warning|error): ' "$log")); see above" >&2
    exit 1
fi
echo "clang-tidy: no findings"
