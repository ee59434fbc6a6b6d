#!/bin/sh
# Runs one test apart from every other test running beside it:
#   Tests/support/isolated.sh [--display] command [args...]
# The command gets a private home: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
# XDG_RUNTIME_DIR and TMPDIR all lie in one fresh folder, removed afterwards. With --display it
# also gets an X server of its own (Xvfb, DISPLAY set), so that windows, focus and input events
# of parallel tests never meet. Exits with the command's status.
# As root it also gets a /dev/shm and System V IPC of its own (a mount and an IPC namespace): JACK
# keeps its server registry and every server's shared memory there, and servers of different
# tests starting and stopping in one registry break each other's clients ("Cannot open client").
# KETTRO_KEEP_ISOLATED=1 keeps the folder (JACK logs with KETTRO_JACK_KEEP_LOG, the program's
# settings) and names it on stderr.
# Listing a gtest program's tests (--gtest_list_tests) needs none of this: it runs as it is.
set -eu

display=""
if [ "${1:-}" = "--display" ]; then
    display=1
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--display] command [args...]" >&2; exit 2; }
for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

if [ -z "${KETTRO_ISOLATED_NS:-}" ] && [ "$(id -u)" = 0 ] &&
    unshare --mount --ipc --propagation private true 2>/dev/null; then
    [ -n "$display" ] && set -- --display "$@"
    KETTRO_ISOLATED_NS=1 exec unshare --mount --ipc --propagation private sh -c \
        'mount -t tmpfs -o mode=1777 kettro-shm /dev/shm && exec "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-isolated-XXXXXX")
xpid=""
cleanup() {
    if [ -n "$xpid" ]; then
        kill "$xpid" 2>/dev/null || true
        wait "$xpid" 2>/dev/null || true
        xpid=""
    fi
    if [ -n "${KETTRO_KEEP_ISOLATED:-}" ]; then
        echo "$0: kept $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
cpid=""
trap '[ -n "$cpid" ] && kill "$cpid" 2>/dev/null; exit 143' INT TERM

mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/home/.cache" "$work/run" \
         "$work/tmp"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
       XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
       XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

if [ -n "$display" ]; then
    # Xvfb picks a free display itself and writes its number once it accepts clients, so
    # parallel starts never race for one. -noreset: by default Xvfb resets when its last client
    # leaves, and a program starting during the reset fails with "Unable to initialize GTK+".
    mkfifo "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" \
        >"$work/xvfb.log" 2>&1 &
    xpid=$!
    number=""
    read -r number <"$work/displayfd" || true
    if [ -z "$number" ]; then
        echo "$0: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$number"
fi

# A test still running after KETTRO_HANG_AFTER seconds (default 270, before CTest's time-out of
# 300 ends it with nothing to show) has its threads' stacks printed, then is ended: a hang that
# comes only under load leaves where it hung in the log.
"$@" &
cpid=$!
(
    left=$((${KETTRO_HANG_AFTER:-270} * 5))
    while [ "$left" -gt 0 ] && kill -0 "$cpid" 2>/dev/null; do
        sleep 0.2
        left=$((left - 1))
    done
    if kill -0 "$cpid" 2>/dev/null; then
        echo "$0: still running after ${KETTRO_HANG_AFTER:-270} s: $*" >&2
        for pid in $cpid $(pgrep -P "$cpid" 2>/dev/null); do
            command -v gdb >/dev/null &&
                gdb -p "$pid" -batch -ex "thread apply all bt" </dev/null >&2 2>&1
        done
        kill -KILL "$cpid" 2>/dev/null
    fi
) &
wpid=$!
status=0
wait "$cpid" || status=$?
wait "$wpid" 2>/dev/null || true
exit $status
