#!/bin/sh
# Kettro Manager for 64-bit Windows, built on this machine (Debian 12; root or sudo for apt):
#   scripts/windows.sh          the dependencies from Debian's own source packages (built once
#                               and cached outside the clone, in $KETTRO_WINDOWS_CACHE or
#                               /var/cache/kettro-windows/<package>-<version>/): googletest,
#                               expat and libpng (the Debian source of wxWidgets leaves out its
#                               bundled copies; zlib is MinGW's), wxWidgets, RtMidi (WinMM); then
#                               in build-windows/ the programs (Src/gui/Kettro Manager.exe,
#                               Src/cli/kettro-cli.exe and kettro-cli-midi.exe, linked
#                               statically: they need no DLL beside them) and their tests;
#                               packed into build-windows/dist/ (scripts/windows-pack.sh): the
#                               setup program KettroManager-<version>-win64-setup.exe and the
#                               portable KettroManager-<version>-win64.zip
#   scripts/windows.sh test     under Wine, headless (a private, temporary Wine prefix and an Xvfb
#                               of its own): the unit tests and the in-process GUI tests,
#                               kettro-cli's answers compared with the Linux build's (build/), the
#                               hand-over between two starts, the window as a user meets it, and
#                               the setup program installed and uninstalled
#   scripts/windows.sh toolkit  only the dependencies. Slow the first time (wxWidgets above all).
# Builds run at a low priority, one job per core unless KETTRO_WINDOWS_JOBS says.
# wxrc (wx-common) runs on this machine; CLI11 and nlohmann-json are Debian's header-only
# packages, seen by the cross build through a folder of their own (stage_host_headers). Nothing
# is downloaded except through apt, from Debian.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
cache=${KETTRO_WINDOWS_CACHE:-/var/cache/kettro-windows}
build=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${KETTRO_WINDOWS_JOBS:-$(nproc 2>/dev/null || echo 2)}

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# The newest version of source package $1 that is cached already or that the archive still
# serves (a mirror may lack the newest security update's files), newest first.
pick_source_version() {
    for candidate in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -Vr | uniq); do
        if [ -e "$cache/$1-$candidate/install/.built" ] ||
            apt-get source --print-uris -q "$1=$candidate" 2>/dev/null | grep -q "^'"; then
            probe=$(mktemp -d "${TMPDIR:-/tmp}/kettro-source-XXXXXX")
            if [ -e "$cache/$1-$candidate/install/.built" ] ||
                (cd "$probe" && apt-get source -q --download-only "$1=$candidate" >/dev/null 2>&1); then
                rm -rf "$probe"
                echo "$candidate"
                return 0
            fi
            rm -rf "$probe"
        fi
    done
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
    toolkit_prefixes=""
    build_cmake_source googletest -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
    gtest_prefix=$dep_prefix
}

# A CMake project from Debian's source package $1, built for MinGW with the arguments after it
# and installed into $cache/<package>-<version>/install, once; $dep_prefix names that folder.
build_cmake_source() {
    package=$1
    shift
    version=$(pick_source_version "$package")
    [ -n "$version" ] || { echo "windows.sh: no source of $package known to apt" >&2; exit 1; }
    dir=$cache/$package-$version
    dep_prefix=$dir/install
    if [ -e "$dep_prefix/.built" ]; then
        echo "$package $version: cached in $dir"
        return 0
    fi
    echo "$package $version: building into $dir (log: $dir/build.log)"
    $SUDO mkdir -p "$dir"
    $SUDO chown "$(id -u):$(id -g)" "$dir"
    fetch_source "$package" "$version" "$dir"
    source_dir=$dir/src
    # expat keeps its CMake project one folder down in some releases.
    [ -e "$source_dir/CMakeLists.txt" ] || source_dir=$dir/src/$package
    # Debian's expat security patches test "#if XML_DTD == 1", which only its autotools
    # configuration defines with a value; CMake's gives the macro none.
    if [ "$package" = expat ]; then
        sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$source_dir/expat_config.h.cmake"
    fi
    cmake -S "$source_dir" -B "$dir/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dep_prefix" \
        -DKETTRO_WINDOWS_PREFIXES="$toolkit_prefixes" "$@" >"$dir/configure.log" 2>&1 || {
        tail -n 30 "$dir/configure.log" >&2
        exit 1
    }
    nice -n 10 cmake --build "$dir/build" -j "$jobs" >"$dir/build.log" 2>&1 || {
        tail -n 30 "$dir/build.log" >&2
        exit 1
    }
    cmake --install "$dir/build" >"$dir/install.log"
    touch "$dep_prefix/.built"
}

build_toolkit() {
    toolkit_prefixes=""
    build_cmake_source expat -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF
    toolkit_prefixes="$dep_prefix"
    build_cmake_source libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF
    toolkit_prefixes="$toolkit_prefixes;$dep_prefix"
    build_cmake_source rtmidi -DRTMIDI_API_WINMM=ON -DRTMIDI_API_JACK=OFF \
        -DBUILD_SHARED_LIBS=OFF -DRTMIDI_BUILD_TESTING=OFF
    toolkit_prefixes="$toolkit_prefixes;$dep_prefix"
    # The libraries Debian leaves out of its source come from the system (expat, libpng,
    # zlib); what the program never uses is left out.
    build_cmake_source wxwidgets3.2 -DwxBUILD_SHARED=OFF -DwxBUILD_SAMPLES=OFF \
        -DwxBUILD_TESTS=OFF -DwxBUILD_DEMOS=OFF -DwxUSE_EXPAT=sys -DwxUSE_LIBPNG=sys \
        -DwxUSE_ZLIB=sys -DwxUSE_LIBJPEG=OFF -DwxUSE_LIBTIFF=OFF -DwxUSE_REGEX=OFF \
        -DwxUSE_NANOSVG=OFF -DwxUSE_STC=OFF -DwxUSE_WEBVIEW=OFF -DwxUSE_MEDIACTRL=OFF \
        -DwxUSE_OPENGL=OFF -DwxUSE_GLCANVAS=OFF -DwxUSE_PROPGRID=OFF -DwxUSE_RIBBON=OFF \
        -DwxUSE_AUI=OFF -DwxUSE_RICHTEXT=OFF
}

# The header-only libraries the command line uses (CLI11, nlohmann-json) come from Debian's own
# packages for this machine; they are copied, with their CMake package files, into a folder of
# the build that holds only them: the cross build never looks into the host's /usr/include.
stage_host_headers() {
    host_headers=$build/host-headers
    rm -rf "$host_headers"
    mkdir -p "$host_headers/include" "$host_headers/share/cmake"
    for package in libcli11-dev nlohmann-json3-dev; do
        dpkg -L "$package" >/dev/null 2>&1 || {
            echo "windows.sh: $package is not installed" >&2
            exit 1
        }
    done
    cp -R /usr/include/CLI /usr/include/nlohmann "$host_headers/include/"
    cp -R /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$host_headers/share/cmake/"
}

build() {
    scripts/install-deps.sh --windows
    build_googletest
    build_toolkit
    toolkit_prefixes="$toolkit_prefixes;$dep_prefix"
    stage_host_headers
    # Through ccache where it is installed, as the Linux builds of the test command.
    launcher=""
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
        launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    fi
    # shellcheck disable=SC2086 # the launcher's two words
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" $launcher \
        -DKETTRO_WINDOWS_PREFIXES="$gtest_prefix;$toolkit_prefixes;$host_headers" \
        -DKETTRO_BUILD_APP=ON -DKETTRO_BUILD_BENCHMARKS=OFF -DKETTRO_BUILD_TESTS=ON >/dev/null
    nice -n 10 cmake --build "$build" -j "$jobs"
    scripts/windows-pack.sh "$build"
}

run_tests() {
    [ -e "$build/CTestTestfile.cmake" ] || { echo "windows.sh: run scripts/windows.sh first" >&2; exit 1; }
    # The command line's answers are compared with the Linux build's (Tests/windows/
    # cli-compare.sh): its two programs there, built if they are not yet.
    linux_build=$(sed -n 's/^KETTRO_LINUX_BUILD:PATH=//p' "$build/CMakeCache.txt")
    [ -e "$linux_build/CMakeCache.txt" ] || {
        echo "windows.sh: no Linux build in $linux_build to compare with: build it first" \
            "(cmake -S . -B build -G Ninja && cmake --build build)" >&2
        exit 1
    }
    nice -n 10 cmake --build "$linux_build" -j "$jobs" --target kettro-cli kettro-make-archives \
        >/dev/null
    # Lanes (Tests/support/wine-lane.sh): one per core, each a Wine prefix with its wineserver
    # kept running to the end and an X display of its own (Wine makes the hidden windows of the
    # toolkit's timers only with one), so that tests run side by side, each program from no
    # settings (in the registry of its lane's prefix).
    run=$(mktemp -d "${TMPDIR:-/tmp}/kettro-wine-XXXXXX")
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    lanes=${KETTRO_WINE_LANES_COUNT:-$jobs}
    xpids=""
    boots=""
    cleanup() {
        for lane in "$run"/lanes/*/; do
            [ -d "${lane}prefix" ] && WINEPREFIX=${lane}prefix wineserver -k 2>/dev/null || true
        done
        for xpid in $xpids; do
            kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
        done
        rm -rf "$run"
    }
    trap cleanup EXIT
    for i in $(seq 1 "$lanes"); do
        lane=$run/lanes/$i
        mkdir -p "$lane/prefix"
        # Xvfb picks a free display and names it once it accepts clients.
        mkfifo "$lane/displayfd"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$lane/displayfd" \
            >/dev/null 2>&1 &
        xpids="$xpids $!"
        number=""
        read -r number <"$lane/displayfd" || true
        rm -f "$lane/displayfd"
        [ -n "$number" ] || { echo "windows.sh: Xvfb did not start" >&2; exit 1; }
        echo ":$number" >"$lane/display"
        # The server first (one that wineboot left running would refuse -p), then the prefix's
        # desktop process, which stays, on the lane's display; the lanes boot side by side.
        WINEPREFIX=$lane/prefix wineserver -p
        (unset WAYLAND_DISPLAY; WINEPREFIX=$lane/prefix DISPLAY=":$number" wineboot -i \
            >/dev/null 2>&1) &
        boots="$boots $!"
    done
    for boot in $boots; do
        wait "$boot" || { echo "windows.sh: wineboot failed" >&2; exit 1; }
    done
    export KETTRO_WINE_LANES="$run/lanes"
    export KETTRO_WINE_SETTINGS='HKCU\Software\Velmar'
    # Test programs that Wine ended before they wrote anything, each started once more
    # (Tests/support/with-wine.sh), are listed at the end.
    export KETTRO_WINE_RESTARTS="$run/restarts"
    status=0
    ctest --test-dir "$build" -L 'unit|gui|e2e' --output-on-failure -j "$lanes" || status=$?
    if [ -s "$KETTRO_WINE_RESTARTS" ]; then
        echo "Wine ended these test programs before they wrote anything; each was started again:"
        sed 's/^/  /' "$KETTRO_WINE_RESTARTS"
    fi
    rm -f "$KETTRO_WINE_RESTARTS"
    return "$status"
}

case "${1:-build}" in
build) build ;;
test) run_tests ;;
toolkit)
    scripts/install-deps.sh --windows
    build_toolkit
    ;;
*)
    echo "usage: $0 [test|toolkit]" >&2
    exit 2
    ;;
esac
