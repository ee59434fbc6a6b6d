#!/bin/sh
# Runs Kettro Manager, with the stand-in instrument when no Kettro is on the MIDI service:
#   Tools/kettro-sim/try-kettro.sh [kettro-manager arguments...]
#
# - If a MIDI port whose name contains "Kettro" is already there (ALSA, or the JACK server of
#   JACK_DEFAULT_SERVER), only the program is started.
# - Otherwise kettro-sim is started first: on ALSA where the kernel has it, else on a private
#   JACK server with the dummy driver (never the user's own server). Its banks are kept in
#   ${XDG_STATE_HOME:-~/.local/state}/kettro-sim, so what a Send wrote is there next time, and
#   the log of its last run in ${XDG_STATE_HOME:-~/.local/state}/kettro-sim.log.
#   The program finds the stand-in by itself and remembers its ports. On a private JACK
#   server, the line to reach it from a second terminal (JACK_DEFAULT_SERVER=...) is printed.
# Everything started here is stopped when the program ends.
#
# Environment: KETTRO_BUILD_DIR (default: build, beside this script's checkout),
# KETTRO_SIM_ARGS (more kettro-sim options, e.g. "--verbose --delay 200").
set -eu

top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KETTRO_BUILD_DIR:-$top/build}
program=$build/Src/gui/kettro-manager
sim=$build/Tools/kettro-sim/kettro-sim
for f in "$program" "$sim"; do
    [ -x "$f" ] || { echo "$0: $f is missing; build first (see README)" >&2; exit 1; }
done

has_alsa() { [ -e /dev/snd/seq ]; }

instrument_present() {
    if has_alsa && command -v aconnect >/dev/null 2>&1; then
        aconnect -l 2>/dev/null | grep -q Kettro && return 0
    fi
    # jack_wait -c exits with 0 either way; only its answer tells.
    if [ -n "${JACK_DEFAULT_SERVER:-}" ] &&
        jack_wait -c -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -qx running; then
        jack_lsp -t 2>/dev/null | grep -q Kettro && return 0
    fi
    return 1
}

if instrument_present; then
    exec "$program" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-try.XXXXXX")
jackd_pid=""
sim_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

api=alsa
if ! has_alsa; then
    api=jack
    server="kettro-try-$$"
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    if ! jack_wait -s "$server" -w -t 10 >/dev/null 2>&1; then
        echo "$0: the private JACK server did not start:" >&2
        cat "$work/jackd.log" >&2
        exit 1
    fi
    export JACK_DEFAULT_SERVER="$server"
fi

state=${XDG_STATE_HOME:-$HOME/.local/state}/kettro-sim
# The log outlives this script (the work folder does not).
log=$state.log
mkdir -p "$state"
# shellcheck disable=SC2086
"$sim" --api "$api" --state "$state" ${KETTRO_SIM_ARGS:-} >"$work/sim.out" 2>"$log" &
sim_pid=$!
tries=0
until grep -q '^ready$' "$work/sim.out" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "$0: kettro-sim did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
echo "Stand-in instrument ready on $api; the program finds it by itself (ports \"Kettro Out\" and" \
     "\"Kettro In\"). Its log: $log"
if [ "$api" = jack ]; then
    # kettro-cli in another terminal meets the stand-in only on this server.
    echo "For kettro-cli in a second terminal, while this runs:"
    echo "  export JACK_DEFAULT_SERVER=$server"
    echo "  $build/Src/cli/kettro-cli info"
fi

# In the background, so that an interrupt reaches the program and the clean-up still runs.
"$program" "$@" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null' INT TERM
status=0
wait "$app_pid" || status=$?
if kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
fi
exit $status
