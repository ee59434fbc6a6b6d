#!/bin/sh
# Runs a command with a small private tmpfs, for tests of full or read-only disks:
#   Tests/support/with-tmpfs.sh [-s SIZE] command [args...]
# Mounts a tmpfs of SIZE (a mount size, default 64k) on a new folder, in a mount namespace of
# its own: only the command and its children see it, and it goes when they end, however they
# end. The command runs with KETTRO_TMPFS set to the folder; the script exits with its status.
# Mounting needs root (or the right to mount): without it the script exits with 77, the status
# that marks a skipped test (SKIP_RETURN_CODE). Does what CTmpfs (Tmpfs.h) does, for scripts.
set -eu

size=64k
while [ $# -gt 0 ]; do
    case "$1" in
        -s) size=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-s SIZE] command [args...]" >&2; exit 2; }

if [ -n "${KETTRO_TMPFS_SIZE:-}" ]; then
    # Inside the namespace.
    mount -t tmpfs -o "size=$KETTRO_TMPFS_SIZE,mode=1777,nosuid,nodev" tmpfs "$KETTRO_TMPFS" || {
        echo "$0: cannot mount a tmpfs on $KETTRO_TMPFS" >&2
        exit 77
    }
    unset KETTRO_TMPFS_SIZE
    exec "$@"
fi

if [ "$(id -u)" != 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
    echo "$0: mounting a tmpfs needs root and a mount namespace" >&2
    exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/kettro-tmpfs-XXXXXX")
status=0
KETTRO_TMPFS="$dir" KETTRO_TMPFS_SIZE="$size" unshare --mount --propagation private "$0" "$@" ||
    status=$?
rmdir "$dir"
exit $status
