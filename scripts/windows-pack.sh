#!/bin/sh
# Packs the Windows build (scripts/windows.sh calls this at its end):
#   scripts/windows-pack.sh [BUILD]     (BUILD: build-windows)
# into BUILD/dist/:
#   KettroManager-<version>-win64-setup.exe   the setup program (NSIS: Program Files, Start
#                                             menu, the two file types, an uninstaller)
#   KettroManager-<version>-win64.zip         the same programs to unpack and run anywhere
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build-windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "windows-pack.sh: no version in $build/CMakeCache.txt" >&2; exit 1; }
dist=$build/dist
name=KettroManager-$version-win64
rm -rf "$dist"
mkdir -p "$dist/$name"
for program in "Src/gui/Kettro Manager.exe" Src/cli/kettro-cli.exe Src/cli/kettro-cli-midi.exe; do
    cp "$build/$program" "$dist/$name/"
done
# Without their debugging information: a fifth of the size.
x86_64-w64-mingw32-strip "$dist/$name"/*.exe
cp README.md "$dist/$name/"

makensis -V2 -DVERSION="$version" -DBINDIR="$dist/$name" -DDOCDIR="$dist/$name" \
    -DOUTFILE="$dist/$name-setup.exe" "$root/Resources/windows/KettroManager.nsi" >"$dist/nsis.log" ||
    { cat "$dist/nsis.log" >&2; exit 1; }
# The zip holds one folder, named as the package.
(cd "$dist" && cmake -E tar cf "$name.zip" --format=zip "$name")
rm -rf "${dist:?}/$name" "$dist/nsis.log"
echo "packed: $dist/$name-setup.exe, $dist/$name.zip"
