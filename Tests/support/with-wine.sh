#!/bin/sh
# Runs a Windows program built here under Wine, headless:
#   Tests/support/with-wine.sh program.exe [args...]
# In the Wine prefix WINEPREFIX names (scripts/windows.sh test makes one for the whole run and
# keeps its wineserver running), or else in a fresh private one, removed afterwards. No display
# is used, Wine says nothing of its own (WINEDEBUG=-all), and the console's line ends come back
# as the program wrote them. Exits with the program's status.
set -eu
[ $# -gt 0 ] || { echo "usage: $0 program.exe [args...]" >&2; exit 2; }
export WINEDEBUG=-all
# No installer of Wine's own Mono or Gecko is offered: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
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
{
    status=0
    wine "$@" || status=$?
    echo "$status" >"$work/status"
} | tr -d '\r'
exit "$(cat "$work/status")"
