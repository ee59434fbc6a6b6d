#!/bin/sh
# Runs a Windows program built here under Wine, headless:
#   Tests/support/with-wine.sh [--display] program.exe [args...]
# In a lane of the test run (Tests/support/wine-lane.sh: scripts/windows.sh test prepares one per
# core, each a Wine prefix with its wineserver running and an X display of its own), else in the
# Wine prefix WINEPREFIX names, else in a fresh private one, removed afterwards. The X display is
# the lane's or the run's own (KETTRO_WINE_DISPLAY) when there is one, never the user's: even a
# program without windows needs it under Wine, whose hidden windows (the toolkit's timers) exist
# only with a display; --display requires it. Wine says nothing of its own (WINEDEBUG=-all), and
# the console's line ends come back as the program wrote them. With KETTRO_WINE_SETTINGS (a
# registry key: the program's settings) the program starts without that key, as a test on Linux
# starts in a home of its own. Exits with the program's status.
set -eu
. "$(dirname "$0")/wine-lane.sh"
take_wine_lane
display=${KETTRO_WINE_DISPLAY:-}
if [ "${1:-}" = "--display" ]; then
    [ -n "$display" ] || { echo "$0: --display needs KETTRO_WINE_DISPLAY" >&2; exit 2; }
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--display] program.exe [args...]" >&2; exit 2; }
export WINEDEBUG=-all
# No installer of Wine's own Mono or Gecko is offered: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
[ -n "$display" ] && export DISPLAY="$display"
work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-wine-run-XXXXXX")
cleanup() {
    if [ -n "${own_prefix:-}" ]; then
        WINEPREFIX=$own_prefix wineserver -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$work/prefix
    export WINEPREFIX=$own_prefix
fi
listing=""
gtest=""
for arg in "$@"; do
    case "$arg" in
        --gtest_list_tests) listing=1 gtest=1 ;;
        --gtest_*) gtest=1 ;;
    esac
done
clear_settings() {
    if [ -n "${KETTRO_WINE_SETTINGS:-}" ] && [ -z "$listing" ]; then
        wine reg delete "$KETTRO_WINE_SETTINGS" /f >/dev/null 2>&1 9>&- || true
    fi
}
if [ -z "$gtest" ]; then
    clear_settings
    {
        status=0
        wine "$@" 9>&- || status=$?
        echo "$status" >"$work/status"
    } | tr -d '\r'
    exit "$(cat "$work/status")"
fi
# A test program always writes before its first test; very rarely Wine ends one before it has
# written anything (seen once in a whole run, with no word from Wine as to why). Such a start is
# made once more and written down in KETTRO_WINE_RESTARTS, which scripts/windows.sh test
# reports at its end; a program that writes anything, or ends silently twice, fails as it is.
ended_silently() { [ "$status" -ne 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ]; }
for attempt in 1 2; do
    clear_settings
    status=0
    wine "$@" >"$work/out" 2>"$work/err" 9>&- || status=$?
    ended_silently && [ "$attempt" -eq 1 ] || break
    if [ -n "${KETTRO_WINE_RESTARTS:-}" ]; then
        echo "status $status, nothing written: $*" >>"$KETTRO_WINE_RESTARTS"
    fi
done
tr -d '\r' <"$work/out"
tr -d '\r' <"$work/err" >&2
if ended_silently; then
    echo "$0: Wine ended $1 with status $status before it wrote anything, twice" >&2
fi
exit "$status"
