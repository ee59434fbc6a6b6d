#!/bin/sh
# The Windows kettro-cli under Wine answers as the Linux one does:
#   Tests/windows/cli-compare.sh LINUX_CLI WINDOWS_CLI_EXE MAKE_ARCHIVES
# --help, --version, and show and show --json of each archive that MAKE_ARCHIVES (the Linux
# kettro-make-archives) writes, of a missing file and of a folder: standard output, standard
# error and the exit status of each must be the same. Both programs run in the archives' folder
# with relative names, so that the paths they print are the same too. Wine runs in WINEPREFIX
# (scripts/windows.sh test makes one) or in a private prefix of its own, and in a UTF-8 locale,
# which gives the Windows program the names outside ASCII as they are.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 LINUX_CLI WINDOWS_CLI_EXE MAKE_ARCHIVES" >&2; exit 2; }
# The programs run in another folder: their paths made absolute.
linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
make_archives=$(realpath "$3")
wine_run=$(cd "$(dirname "$0")/../support" && pwd)/with-wine.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/kettro-cli-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/archives" "$work/archives/folder.kxr_kitbank"
"$make_archives" "$work/archives"

failures=0
# Runs one command line on both programs and compares what they give.
compare() {
    (cd "$work/archives" && status=0 && "$linux_cli" "$@" </dev/null >"$work/linux.out" 2>"$work/linux.err" ||
        status=$?; echo "$status" >"$work/linux.status")
    (cd "$work/archives" && status=0 &&
        LC_ALL=C.UTF-8 "$wine_run" "$windows_cli" "$@" </dev/null >"$work/windows.out" 2>"$work/windows.err" ||
        status=$?; echo "$status" >"$work/windows.status")
    # The Windows C runtime writes text with CRLF line ends: each line's CR before its LF is
    # taken away before the comparison, nothing else (a CR inside a name is printed escaped).
    for stream in out err; do
        sed 's/\r$//' "$work/windows.$stream" >"$work/windows.$stream.lf"
        mv "$work/windows.$stream.lf" "$work/windows.$stream"
    done
    for part in out err status; do
        if ! cmp -s "$work/linux.$part" "$work/windows.$part"; then
            echo "FAIL kettro-cli $*: $part differs (- Linux, + Windows):"
            diff -u "$work/linux.$part" "$work/windows.$part" | sed -n '3,40p'
            failures=$((failures + 1))
            return 0
        fi
    done
    echo "ok   kettro-cli $* (exit $(cat "$work/linux.status"))"
}

compare --help
compare --version
compare show --help
# Every archive, the missing file and the folder, in name order.
(cd "$work/archives" && ls && echo missing.kxr_kitbank) >"$work/names"
while IFS= read -r archive; do
    compare show "$archive"
    compare show --json "$archive"
done <"$work/names"

if [ "$failures" -ne 0 ]; then
    echo "$failures of the command lines differ" >&2
    exit 1
fi
