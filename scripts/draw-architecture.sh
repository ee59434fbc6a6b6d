#!/bin/sh
# Draws docs/architecture.svg, the link graph of our libraries and programs, from CMake's own
# view of it (cmake --graphviz), with dot. Tests and benchmarks are left out; so are the system
# libraries every target links (threads, the C library).
#   scripts/draw-architecture.sh
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test >/dev/null # graphviz
work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-graph-XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_GRAPH_NAME "Kettro Manager")
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^Threads::Threads$;^-pthread$;^-L")
OPTIONS
cmake -S . -B "$work" -G Ninja -DKETTRO_BUILD_TESTS=OFF -DKETTRO_BUILD_BENCHMARKS=OFF \
    --graphviz="$work/kettro.dot" >/dev/null
dot -Tsvg -Grankdir=BT -o docs/architecture.svg "$work/kettro.dot"
echo "wrote docs/architecture.svg"
