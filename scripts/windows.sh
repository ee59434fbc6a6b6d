#!/bin/sh
# Kettro Manager for 64-bit Windows, built on this machine (Debian 12; root or sudo for apt):
#   scripts/windows.sh          the dependencies from Debian's own source packages (built once
#                               and cached outside the clone, in $KETTRO_WINDOWS_CACHE or
#                               /var/cache/kettro-windows/<package>-<version>/), then the
#                               program's parts in build-windows/
#   scripts/windows.sh test     the unit tests of those parts under Wine, headless (in a
#                               private, temporary Wine prefix)
# So far the parts that need no toolkit: messaging, the platform layer (oskel-platform), the
# file formats and the model (the offline archive reader), with their unit tests. Nothing is
# downloaded except through apt, from Debian.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${KETTRO_WINDOWS_CACHE:-/var/cache/kettro-windows}
build=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${KETTRO_WINDOWS_JOBS:-2}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# The version apt-get source would fetch of a source package.
source_version() {
    apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1
}

# Unpacks Debian's source package $1 (version $2) into $3/src, once.
fetch_source() {
    package=$1 version=$2 dir=$3
    [ -e "$dir/src/.unpacked" ] && return 0
    $SUDO rm -rf "$dir/fetch" "$dir/src"
    $SUDO mkdir -p "$dir/fetch"
    $SUDO chown "$(id -u):$(id -g)" "$dir" "$dir/fetch"
    (cd "$dir/fetch" && apt-get source -q "$package=$version" >"$dir/fetch.log" 2>&1) || {
        cat "$dir/fetch.log" >&2
        echo "windows.sh: apt-get source $package=$version failed" >&2
        exit 1
    }
    unpacked=$(find "$dir/fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$unpacked" "$dir/src"
    rm -rf "$dir/fetch"
    touch "$dir/src/.unpacked"
}

# googletest for MinGW, from Debian's googletest source: $gtest_prefix when done.
build_googletest() {
    version=$(source_version googletest)
    [ -n "$version" ] || { echo "windows.sh: no source of googletest known to apt" >&2; exit 1; }
    dir=$cache/googletest-$version
    gtest_prefix=$dir/install
    if [ -e "$gtest_prefix/.built" ]; then
        echo "googletest $version: cached in $dir"
        return 0
    fi
    echo "googletest $version: building into $dir"
    $SUDO mkdir -p "$dir"
    $SUDO chown "$(id -u):$(id -g)" "$dir"
    fetch_source googletest "$version" "$dir"
    cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
        -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON >"$dir/configure.log"
    nice -n 10 cmake --build "$dir/build" -j "$jobs" >"$dir/build.log"
    cmake --install "$dir/build" >"$dir/install.log"
    touch "$gtest_prefix/.built"
}

build() {
    scripts/install-deps.sh --windows
    build_googletest
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DKETTRO_WINDOWS_PREFIXES="$gtest_prefix" -DKETTRO_BUILD_APP=OFF \
        -DKETTRO_BUILD_BENCHMARKS=OFF -DKETTRO_BUILD_TESTS=ON >/dev/null
    nice -n 10 cmake --build "$build" -j "$jobs"
}

run_tests() {
    [ -e "$build/CTestTestfile.cmake" ] || { echo "windows.sh: run scripts/windows.sh first" >&2; exit 1; }
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/kettro-wine-XXXXXX")
    export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    cleanup() {
        wineserver -k 2>/dev/null || true
        rm -rf "$prefix"
    }
    trap cleanup EXIT
    # One prefix and one wineserver for every test: made once, kept running to the end (the
    # server first: one that wineboot left running would refuse -p).
    wineserver -p
    (unset DISPLAY WAYLAND_DISPLAY; wineboot -i >/dev/null 2>&1)
    ctest --test-dir "$build" -L unit -j "$jobs" --output-on-failure
}

case "${1:-build}" in
build) build ;;
test) run_tests ;;
*)
    echo "usage: $0 [test]" >&2
    exit 2
    ;;
esac
