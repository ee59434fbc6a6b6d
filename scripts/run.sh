#!/bin/bash
# Builds Kettro Manager and starts it. Installs the Debian packages it needs when they are
# missing (apt-get; needs root or sudo). Arguments are passed to the program, e.g.
#   scripts/run.sh -x
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A build of the program alone, beside the test builds, so neither disturbs the other.
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETTRO_BUILD_TESTS=OFF \
    -DKETTRO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-app --target kettro-manager -j "$(nproc 2>/dev/null || echo 2)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built build-app/Src/kettro-manager, but there is no display to show it on." >&2
    echo "Run this from a desktop session (or under xvfb-run to try it headless)." >&2
    exit 1
fi
exec build-app/Src/kettro-manager "$@"
