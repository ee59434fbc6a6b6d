#!/bin/sh
# Installs the Debian packages Kettro Manager needs.
#   scripts/install-deps.sh          what building and running the program needs
#   scripts/install-deps.sh --test   also what the test suite needs
# Runs apt-get only when something is missing. Needs root (or sudo) for that.
set -eu

run_pkgs="cmake ninja-build g++ pkg-config libwxgtk3.2-dev libglib2.0-dev wx-common zlib1g-dev librtmidi-dev libjack-jackd2-dev jackd2
 libcli11-dev nlohmann-json3-dev help2man"
test_pkgs="googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool
 python3 python3-dogtail at-spi2-core dbus dbus-x11 imagemagick clang libclang-rt-14-dev
 zip unzip clang-format clang-tidy openbox graphviz ccache gdb"

pkgs=$run_pkgs
[ "${1:-}" = "--test" ] && pkgs="$run_pkgs $test_pkgs"

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
