#!/bin/sh
# A second start of the Windows program hands its file to the window already running, through
# the toolkit's IPC (DDE on Windows), and ends:
#   Tests/windows/handover.sh "Kettro Manager.exe" MAKE_ARCHIVES
# Under Wine, both starts in one lane of the test run (Tests/support/wine-lane.sh), or else on
# the X display KETTRO_WINE_DISPLAY in WINEPREFIX. The first start runs until its window is on
# the display; the second, with an archive, must end with status 0 and leave one main window on
# the display. Status 0 comes only
# from a hand-over that the running window accepted (the request was understood): a start that
# finds no window serving would become the window itself, and one that cannot hand over shows a
# message box, so either would still run when the time-out ends it.
set -eu
[ $# -eq 2 ] || { echo "usage: $0 KETTRO_MANAGER_EXE MAKE_ARCHIVES" >&2; exit 2; }
program=$(realpath "$1")
make_archives=$(realpath "$2")
support=$(cd "$(dirname "$0")/../support" && pwd)
wine_run=$support/with-wine.sh
. "$support/wine-lane.sh"
take_wine_lane
[ -n "${KETTRO_WINE_DISPLAY:-}" ] || { echo "$0: needs KETTRO_WINE_DISPLAY" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-handover-XXXXXX")
first=""
# The first start is ended through its process (the wrapper and the Wine process under it):
# its port dialog would keep a close of the window waiting.
descendants() {
    for child in $(ps -o pid= --ppid "$1"); do
        descendants "$child"
        echo "$child"
    done
}
cleanup() {
    if [ -n "$first" ]; then
        kill $(descendants "$first") "$first" 2>/dev/null || true
        wait "$first" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
"$make_archives" "$work"

# The names of the display's top-level windows, one a line.
windows() {
    DISPLAY=$KETTRO_WINE_DISPLAY xwininfo -root -children 2>/dev/null |
        sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p'
}

# Waits up to $1 seconds for a window named $2 (a grep pattern).
wait_window() {
    left=$(($1 * 5))
    while [ "$left" -gt 0 ]; do
        windows | grep -q -- "$2" && return 0
        sleep 0.2
        left=$((left - 1))
    done
    echo "FAIL no window \"$2\" after $1 s; windows: $(windows | tr '\n' '|')"
    return 1
}

cd "$work"
if windows | grep -q "^Kettro Manager$"; then
    echo "FAIL a window of the program is on the display before the first start"
    exit 1
fi
LC_ALL=C.UTF-8 "$wine_run" --display "$program" </dev/null >"$work/first.log" 2>&1 &
first=$!
# The window comes after the instance serves hand-overs.
wait_window 60 "^Kettro Manager$"

status=0
LC_ALL=C.UTF-8 timeout 60 "$wine_run" --display "$program" "Kit Bank A.kxr_kitbank" \
    </dev/null >"$work/second.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL the second start ended with $status:"
    cat "$work/second.log"
    exit 1
fi
kill -0 "$first" 2>/dev/null || { echo "FAIL the first start ended"; cat "$work/first.log"; exit 1; }
[ "$(windows | grep -c "^Kettro Manager$")" -eq 1 ] || {
    echo "FAIL more than one main window: $(windows | tr '\n' '|')"
    exit 1
}
echo "ok   the second start handed its file over and ended with 0"
