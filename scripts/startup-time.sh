#!/bin/bash
# Start-up time of Kettro Manager: from exec to its main window shown on screen, N runs
# (default 11), with a private home so no settings are touched. Prints each run's wall time
# and the process's own CPU time, then the medians. Runs itself under Xvfb when there is no
# display. Usage: scripts/startup-time.sh [build/Src/kettro-manager] [runs]
set -euo pipefail
exe=$(realpath "${1:-build/Src/kettro-manager}")
runs=${2:-11}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$exe" "$runs"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
tick=$(getconf CLK_TCK)
walls=() cpus=()
for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$exe" 2>/dev/null &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" --name '^Kettro Manager$' >/dev/null 2>&1; do
        sleep 0.005
    done
    t1=$(date +%s%N)
    read -r -a stat <"/proc/$pid/stat"
    wall=$(((t1 - t0) / 1000000))
    cpu=$(((stat[13] + stat[14]) * 1000 / tick))
    echo "run: ${wall} ms wall, ${cpu} ms CPU"
    walls+=("$wall") cpus+=("$cpu")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median: $(median "${walls[@]}") ms wall, $(median "${cpus[@]}") ms CPU over $runs runs"
