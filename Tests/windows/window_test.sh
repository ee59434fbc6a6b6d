#!/bin/sh
# The window under Wine, on a display of its own (Xvfb), as a user meets it: it starts, shows
# its title and its status ("Please select MIDI ports to get started" once the MIDI dialog of a
# first start is cancelled: Wine has no MIDI ports), File > Open Bank File... (Ctrl+O) shows an
# archive in the bank-file view, and the program ends when its window is closed.
#
# Usage: window_test.sh "KETTRO MANAGER.EXE" PROBE.EXE MAKE-ARCHIVES [SCREENSHOT.png]
# The probe (kettro-window-probe.exe) looks at the windows from inside Wine; the archives come
# from the test toolkit's kettro-make-archives (a Linux program). Makes and removes its own Wine
# prefix and display.
set -eu
app=$(realpath "$1")
probe=$(realpath "$2")
make_archives=$(realpath "$3")
shot=${4:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-wine-window-XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
xvfb=""
app_pid=""
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and says which.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || { echo "window_test: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY=":$(cat "$work/display")"

mkdir "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
# Without a window manager Wine draws the windows' frames and title bars itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
mkdir "$work/banks"
"$make_archives" "$work/banks"
archive=$(winepath -w "$work/banks/Kit Bank A.kxr_kitbank")

step() { echo "window_test: $*"; }
probe() { wine "$probe" "$@"; }

wine "$app" >"$work/app.log" 2>&1 &
app_pid=$!
step "the first start asks for MIDI ports; cancelled"
probe click "MIDI Interfaces" Cancel 60
step "title and status"
probe wait "Kettro Manager" "Please select MIDI ports to get started" 30
if [ -n "$shot" ]; then
    mkdir -p "$(dirname "$shot")"
    import -window root "$work/shot.png"
    convert "$work/shot.png" -trim +repage "$shot"
    step "screenshot: $shot"
fi
step "File > Open Bank File... shows the archive"
probe keys "Kettro Manager" ctrl+o 30
probe type "Please select a bank file to open" "$archive" 30
probe click "Please select a bank file to open" Open 30
probe wait "Bank File" "Kit bank archive: 50 programs" 30
probe click "Bank File" Close 30
step "the program ends when its window is closed"
probe close "Kettro Manager" 30
status=0
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
    echo "window_test: the program ended with $status" >&2
    cat "$work/app.log" >&2
    exit 1
fi
step "passed"
