#!/bin/sh
# The setup program under Wine, as a user runs it: a silent install (/S) into a fresh Wine
# prefix puts the programs into Program Files, a Start-menu entry, the two file types opening
# in the window and an entry for the uninstaller; the installed programs answer --version; the
# uninstaller (/S) takes every piece away again.
#
# Usage: installer_test.sh SETUP.EXE VERSION
# Needs wine64 (scripts/install-deps.sh --windows); makes and removes its own Wine prefix.
set -eu
setup=$(realpath "$1")
version=$2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kettro-wine-setup-XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
wineserver -p
wineboot -i >/dev/null 2>&1

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Registry values under Wine's reg, without its carriage returns.
reg_query() {
    wine reg query "$@" 2>/dev/null | tr -d '\r'
}
reg_has() {
    wine reg query "$1" >/dev/null 2>&1
}
# Waits up to 60 s for a condition (a command); false when it never held.
wait_for() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 240 ] || return 1
        sleep 0.25
    done
}
gone() { [ ! -e "$1" ]; }

folder="$prefix/drive_c/Program Files/Kettro Manager"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kettro Manager.lnk"

wine "$setup" /S
for file in "Kettro Manager.exe" kettro-cli.exe kettro-cli-midi.exe Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"

# The window says "Kettro Manager v1.26 build 70." where the command line says "1.26.70".
for check in "Kettro Manager.exe:v${version%.*} build ${version##*.}" "kettro-cli.exe:$version"; do
    program=${check%%:*} expected=${check#*:}
    answer=$(wine "C:\\Program Files\\Kettro Manager\\$program" --version 2>&1 | tr -d '\r')
    case "$answer" in
    *"$expected"*) echo "installed $program --version: $answer" ;;
    *) fail "installed $program --version said: $answer" ;;
    esac
done

for type in kxr_kitbank:KettroManager.KitBank kxr_drumbank:KettroManager.DrumBank; do
    extension=.${type%%:*} class=${type#*:}
    reg_query "HKLM\\Software\\Classes\\$extension" /ve | grep -q "$class" ||
        fail "$extension does not name $class"
    reg_query "HKLM\\Software\\Classes\\$class\\shell\\open\\command" /ve |
        grep -q 'Kettro Manager\\Kettro Manager.exe" "%1"' ||
        fail "$class does not open in the window"
done
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KettroManager'
reg_query "$uninstall_key" /v DisplayVersion | grep -q "$version" || fail "no uninstaller entry"

# The uninstaller copies itself away and runs from there: wait for what it removes.
wine "C:\\Program Files\\Kettro Manager\\Uninstall.exe" /S
wait_for gone "$folder" || fail "the program folder is still there: $(ls "$folder")"
gone "$shortcut" || fail "the Start-menu entry is still there"
for key in .kxr_kitbank .kxr_drumbank KettroManager.KitBank KettroManager.DrumBank; do
    ! reg_has "HKLM\\Software\\Classes\\$key" || fail "registry key left: $key"
done
! reg_has "$uninstall_key" || fail "the uninstaller entry is still there"

if [ "$failures" -ne 0 ]; then
    echo "installer_test: $failures failures" >&2
    exit 1
fi
echo "installer_test: installed, answered and uninstalled"
