#!/bin/bash
# Start-up time of Kettro Manager, read against a minimal wxWidgets frame on the same machine:
# from exec until the program's main window is on screen. The window is found by process and
# title together (xdotool search --all), so no other window of the process (the port dialog a
# first start offers) counts. Each run is ended as a user ends it: the port dialog is cancelled
# (Escape), then File > Exit (Ctrl+Q); the next run starts only once the process has exited, so
# no run waits for the clean-up of the one before (a killed MIDI client, for instance, that a
# JACK server is still removing). The program and the frame start alternately, so both see the
# same load. A private home keeps the user's settings untouched. Runs itself under Xvfb when
# there is no display.
#
# Usage: scripts/startup-time.sh [BUILD_DIR] [RUNS] [remembered]
#   BUILD_DIR   a build with benchmarks (-DKETTRO_BUILD_BENCHMARKS=ON), default build
#   RUNS        runs of each program, default 11
#   remembered  start with the stand-in's ports remembered, the stand-in running on a private
#               JACK server (the program then opens them and handshakes at every start)
# Prints every run (wall and CPU time), the medians and the ratio program / frame.
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-11}
mode=${3:-}
app=$build/Src/gui/kettro-manager
frame=$build/Tests/bench/startup-minimal-frame
for f in "$app" "$frame"; do
    [ -x "$f" ] || { echo "$0: $f is missing; build with -DKETTRO_BUILD_BENCHMARKS=ON" >&2; exit 2; }
done
if [ "$mode" = remembered ] && [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    exec "$(dirname "$(realpath "$0")")/../Tests/support/with-jack.sh" -p 1024 \
        "$0" "$build" "$runs" "$mode"
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build" "$runs" "$mode"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kettro-startup-XXXXXX")
sim_pid=""
trap '[ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
if [ "$mode" = remembered ]; then
    mkdir -p "$XDG_CONFIG_HOME"
    printf '[MIDI/In]\nName=Kettro Out:Kettro\n[MIDI/Out]\nName=Kettro In:Kettro\n' \
        >"$XDG_CONFIG_HOME/Kettro Manager.conf"
    coproc SIM { exec "$build/Tools/kettro-sim/kettro-sim" --api jack --state "$home/state" 2>/dev/null; }
    # shellcheck disable=SC2153 # set by coproc
    sim_pid=$SIM_PID
    read -r -t 30 line <&"${SIM[0]}" || true
    [ "${line:-}" = ready ] || { echo "$0: the stand-in did not start" >&2; exit 1; }
fi
tick=$(getconf CLK_TCK)
give_up=30 # seconds a start or an exit may take before the run counts as failed

alive() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# The visible window of process $1 titled exactly $2, if there is one.
window_of() {
    xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1 || true
}

# Ends process $1 whose main window is titled $2 as a user does, and waits for it to exit.
end_run() {
    local pid=$1 title=$2 deadline=$((SECONDS + give_up)) dialog main status=0
    while alive "$pid"; do
        if [ $SECONDS -ge $deadline ]; then
            kill -9 "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo "$0: '$title' (pid $pid) did not exit within $give_up s of Escape/Ctrl+Q" >&2
            exit 1
        fi
        dialog=$(window_of "$pid" "MIDI Interfaces")
        main=$(window_of "$pid" "$title")
        if [ -n "$dialog" ]; then
            xdotool windowfocus "$dialog" key Escape 2>/dev/null || true
        elif [ -n "$main" ]; then
            xdotool windowfocus "$main" key ctrl+q 2>/dev/null || true
        fi
        sleep 0.1 # polls for the exit; a repeated key is harmless
    done
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$0: '$title' (pid $pid) exited with status $status" >&2
        exit 1
    fi
}

# Starts $1, waits for its window titled $2, ends it; prints "<wall ms> <cpu ms>".
one_run() {
    local exe=$1 title=$2 t0 t1 pid deadline stat
    t0=$(date +%s%N)
    "$exe" 2>/dev/null &
    pid=$!
    deadline=$((SECONDS + give_up))
    until [ -n "$(window_of "$pid" "$title")" ]; do
        if ! alive "$pid" || [ $SECONDS -ge $deadline ]; then
            kill -9 "$pid" 2>/dev/null || true
            echo "$0: no window '$title' from $exe (pid $pid)" >&2
            exit 1
        fi
        sleep 0.005
    done
    t1=$(date +%s%N)
    read -r -a stat <"/proc/$pid/stat"
    end_run "$pid" "$title"
    echo "$(((t1 - t0) / 1000000)) $(((stat[13] + stat[14]) * 1000 / tick))"
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_walls=() app_cpus=() frame_walls=() frame_cpus=()
for i in $(seq "$runs"); do
    read -r wall cpu < <(one_run "$app" "Kettro Manager")
    app_walls+=("$wall") app_cpus+=("$cpu")
    read -r fwall fcpu < <(one_run "$frame" "Minimal Frame")
    frame_walls+=("$fwall") frame_cpus+=("$fcpu")
    echo "run $i: Kettro Manager ${wall} ms wall, ${cpu} ms CPU; minimal frame ${fwall} ms wall, ${fcpu} ms CPU"
done
app_wall=$(median "${app_walls[@]}")
frame_wall=$(median "${frame_walls[@]}")
echo "median: Kettro Manager $app_wall ms wall, $(median "${app_cpus[@]}") ms CPU;" \
     "minimal frame $frame_wall ms wall, $(median "${frame_cpus[@]}") ms CPU over $runs runs each"
awk -v a="$app_wall" -v f="$frame_wall" \
    'BEGIN { if (f > 0) printf "ratio: %.2f (Kettro Manager / minimal frame, median wall time)\n", a / f }'
