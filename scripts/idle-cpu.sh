#!/bin/bash
# What Kettro Manager costs while it is connected and idle: CPU time and wake-ups (context
# switches of all its threads, the MIDI service's threads inside the process included) over a
# stretch of wall time, and the JACK clients it keeps.
# The program runs under Xvfb against the stand-in instrument on a private JACK server, with a
# private home that remembers the stand-in's ports; it is measured once the JACK graph showed its
# connections to the stand-in, the handshake has had a few seconds, and its ports have left the
# graph or lost their connections (or 10 s more have passed, for a build whose ports stay).
#
# Usage: scripts/idle-cpu.sh [-p PERIOD] [BUILD_DIR] [SECONDS]
#   PERIOD  frames per period of the JACK server, default 256 (at 48 kHz)
#   BUILD_DIR  default build; SECONDS  measured stretch, default 60
set -euo pipefail
period=256
if [ "${1:-}" = -p ]; then
    period=$2
    shift 2
fi
build=$(realpath "${1:-build}")
seconds=${2:-60}
here=$(dirname "$(realpath "$0")")
app=$build/Src/gui/kettro-manager
sim=$build/Tools/kettro-sim/kettro-sim
for f in "$app" "$sim"; do
    [ -x "$f" ] || { echo "$0: $f is missing" >&2; exit 2; }
done
if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    exec "$here/../Tests/support/with-jack.sh" -p "$period" "$0" -p "$period" "$build" "$seconds"
fi
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" -p "$period" "$build" "$seconds"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/kettro-idle-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
mkdir -p "$XDG_CONFIG_HOME"
printf '[MIDI/In]\nName=Kettro Out:Kettro\n[MIDI/Out]\nName=Kettro In:Kettro\n' \
    >"$XDG_CONFIG_HOME/Kettro Manager.conf"

coproc SIM { exec "$sim" --api jack --state "$home/state" 2>/dev/null; }
pids+=("$SIM_PID")
read -r -t 30 line <&"${SIM[0]}" || true
[ "${line:-}" = ready ] || { echo "$0: the stand-in did not start" >&2; exit 1; }

"$app" 2>/dev/null &
app_pid=$!
pids+=("$app_pid")
deadline=$((SECONDS + 30))
until jack_lsp -c 2>/dev/null | grep -A1 '^Kettro Manager' | grep -q 'Kettro'; do
    if [ $SECONDS -ge $deadline ]; then
        echo "$0: Kettro Manager did not connect to the stand-in" >&2
        exit 1
    fi
    sleep 0.1
done
sleep 3 # the handshake
deadline=$((SECONDS + 10))
# Left: no port of Kettro Manager left, or none connected (kept by an inactive client).
while jack_lsp -c 2>/dev/null | grep -A1 '^Kettro Manager' | grep -q '^ ' &&
    [ $SECONDS -lt $deadline ]; do
    sleep 0.1
done

tick=$(getconf CLK_TCK)
cpu() { read -r -a stat <"/proc/$app_pid/stat"; echo $((stat[13] + stat[14])); }
# "<thread id> <context switches>" for each thread alive now.
switches() {
    for task in /proc/"$app_pid"/task/*; do
        awk -v tid="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 }
            END { print tid, n + 0 }' "$task/status" 2>/dev/null || true
    done
}
cpu0=$(cpu) sw0=$(switches) t0=$(date +%s%N)
sleep "$seconds"
cpu1=$(cpu) sw1=$(switches) t1=$(date +%s%N)
# A thread that ended in between takes its count along: only threads alive at the end count,
# each from its first sample (or from 0 when it started in between).
woken=$(awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' \
    <(echo "$sw0") <(echo "$sw1"))
wall_ms=$(((t1 - t0) / 1000000))
cpu_ms=$(((cpu1 - cpu0) * 1000 / tick))
echo "JACK server: $period frames a period at 48000 Hz"
echo "idle while connected: ${cpu_ms} ms CPU in ${wall_ms} ms wall" \
     "($(awk -v c="$cpu_ms" -v w="$wall_ms" 'BEGIN { printf "%.2f", 100 * c / w }') % of a core)," \
     "$(awk -v s="$woken" -v w="$wall_ms" 'BEGIN { printf "%.1f", 1000 * s / w }')" \
     "wake-ups a second"
echo "JACK clients of Kettro Manager:"
jack_lsp 2>/dev/null | grep '^Kettro Manager' | sed 's/:.*//' | sort | uniq -c
