#!/bin/sh
# Installs the Debian packages Kettro Manager needs.
#   scripts/install-deps.sh          what building and running the program needs
#   scripts/install-deps.sh --test   also what the test suite needs
#   scripts/install-deps.sh --windows  what scripts/windows.sh needs: the MinGW-w64 cross
#                                    compiler, Wine, NSIS, MinGW's zlib, Xvfb, and the Debian
#                                    source lines (deb-src) for the suites already in use
# Runs apt-get only when something is missing. Needs root (or sudo) for that.
set -eu

run_pkgs="cmake ninja-build g++ pkg-config libwxgtk3.2-dev libglib2.0-dev wx-common zlib1g-dev librtmidi-dev libjack-jackd2-dev jackd2
 libcli11-dev nlohmann-json3-dev help2man"
test_pkgs="googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool
 python3 python3-dogtail at-spi2-core dbus dbus-x11 imagemagick clang libclang-rt-14-dev
 zip unzip clang-format clang-tidy openbox graphviz ccache gdb"

windows_pkgs="g++-mingw-w64-x86-64 wine64 wine nsis libz-mingw-w64-dev xvfb xauth dpkg-dev
 cmake ninja-build wx-common libcli11-dev nlohmann-json3-dev"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# deb-src entries for every Debian suite of the deb entries, in a file of our own; written
# once. Both the one-line (.list) and the deb822 (.sources) forms are read.
add_deb_src() {
    list=/etc/apt/sources.list.d/kettro-deb-src.list
    [ -e "$list" ] && return 1
    lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p')
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        lines="$lines
$(awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && uris ~ /debian/) {
                    n = split(suites, s, " ")
                    for (i = 1; i <= n; i++)
                        print "deb-src " (signed ? "[signed-by=" signed "] " : "") uris " " s[i] " " comps
                }
                types = uris = suites = comps = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
            /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
            /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
            END { flush() }' "$f")"
    done
    printf '%s\n' "$lines" | sed '/^$/d' | sort -u | $SUDO tee "$list" >/dev/null
    return 0
}

pkgs=$run_pkgs
[ "${1:-}" = "--test" ] && pkgs="$run_pkgs $test_pkgs"
if [ "${1:-}" = "--windows" ]; then
    pkgs=$windows_pkgs
    # The sources are fetched with apt-get source: the index of the source lines is needed
    # even when every package is installed.
    if add_deb_src || ! apt-cache showsrc googletest >/dev/null 2>&1 ||
        [ -z "$(apt-cache showsrc googletest 2>/dev/null)" ]; then
        echo "Updating the package lists for the source lines"
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -q
    fi
fi

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
