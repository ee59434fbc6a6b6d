#!/bin/sh
# Runs a command against a private JACK server with the dummy driver:
#   Tests/support/with-jack.sh [-n NAME] [-p PERIOD] command [args...]
# Starts `jackd -n NAME -d dummy`, waits until it accepts clients, runs the command with
# JACK_DEFAULT_SERVER=NAME (so every JACK client of the command and its children meets this
# server), stops the server and exits with the command's status. NAME defaults to a unique one.
# Before each start it clears the registry rows of dead JACK servers with kettro-jack-reap
# ($KETTRO_JACK_REAP, else the one in build/), so that killed servers never block new ones.
set -eu

name="kettro-sh-$$"
period=256
while [ $# -gt 0 ]; do
    case "$1" in
        -n) name=$2; shift 2 ;;
        -p) period=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-n NAME] [-p PERIOD] command [args...]" >&2; exit 2; }

log="${TMPDIR:-/tmp}/$name.log"
jpid=""
cleanup() {
    [ -n "$jpid" ] || return 0
    kill "$jpid" 2>/dev/null || true
    wait "$jpid" 2>/dev/null || true
    jpid=""
}
trap cleanup EXIT INT TERM

# Real-time scheduling where permitted (a late client loses that cycle's MIDI events), without
# it otherwise. libjack allows only a few servers on a machine at once; when parallel tests have
# taken every slot, wait (up to two minutes) for one to come free.
reap=${KETTRO_JACK_REAP:-$(dirname "$0")/../../build/Tests/support/kettro-jack-reap}
started=""
waited=0
while :; do
    [ ! -x "$reap" ] || "$reap" >/dev/null || true
    : >"$log"
    for mode in --realtime --no-realtime; do
        jackd "$mode" -n "$name" -d dummy -r 48000 -p "$period" >>"$log" 2>&1 &
        jpid=$!
        tries=0
        while [ $tries -lt 200 ] && kill -0 "$jpid" 2>/dev/null; do
            if [ "$(jack_wait -s "$name" -c 2>/dev/null)" = "running" ]; then
                started=1
                break
            fi
            sleep 0.05
            tries=$((tries + 1))
        done
        [ -n "$started" ] && break
        cleanup
    done
    [ -n "$started" ] && break
    grep -q "Too many servers" "$log" && [ $waited -lt 1200 ] || break
    sleep 0.1
    waited=$((waited + 1))
done
if [ -z "$started" ]; then
    echo "$0: jackd $name accepts no clients; see $log" >&2
    exit 1
fi

export JACK_DEFAULT_SERVER="$name"
status=0
"$@" || status=$?
cleanup
trap - EXIT INT TERM
rm -f "$log"
exit $status
