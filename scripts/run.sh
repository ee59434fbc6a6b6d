#!/bin/bash
# Builds Kettro Manager and starts it. Installs the Debian packages it needs when they are
# missing (apt-get; needs root or sudo). Arguments are passed to the program, e.g.
#   scripts/run.sh -x      (expert mode: -a -g -r at once, see kettro-manager --help)
#
# Without a Kettro on the MIDI service, the stand-in instrument kettro-sim is started first
# (on a private JACK server when the machine has no ALSA sequencer) and stopped with the
# program, which finds it by itself; the line that lets kettro-cli in a second terminal reach
# it is printed. Tools/kettro-sim/try-kettro.sh tells the details.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A build of the program and the stand-in alone, beside the test builds, so neither disturbs
# the other.
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETTRO_BUILD_TESTS=OFF \
    -DKETTRO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-app --target kettro-manager kettro-cli kettro-cli-man kettro-sim -j "$(nproc 2>/dev/null || echo 2)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Built build-app/Src/gui/kettro-manager, but there is no display to show it on." >&2
    echo "Run this from a desktop session (or under xvfb-run to try it headless)." >&2
    exit 1
fi
KETTRO_BUILD_DIR="$PWD/build-app" exec Tools/kettro-sim/try-kettro.sh "$@"
