# Sourced by the scripts that run Windows programs under Wine (with-wine.sh, handover.sh).
# scripts/windows.sh test prepares lanes in KETTRO_WINE_LANES, a folder each: a Wine prefix with
# its wineserver running (prefix/) and the name of an X display of the lane's own (display), so
# that tests run side by side, one program (or one test's programs) in a lane at a time.
# take_wine_lane takes the first lane that nobody holds, or waits for one; it is held through
# file descriptor 9 until the shell that took it ends (programs started in it close 9: 9>&-),
# and names it in WINEPREFIX and KETTRO_WINE_DISPLAY. Without lanes it does nothing.
take_wine_lane() {
    [ -n "${KETTRO_WINE_LANES:-}" ] || return 0
    taken=""
    for lane in "$KETTRO_WINE_LANES"/*/; do
        exec 9>"${lane}lock"
        if flock -n 9; then
            taken=$lane
            break
        fi
        exec 9>&-
    done
    if [ -z "$taken" ]; then
        # All held (more tests than lanes): wait for the first one.
        taken=$(printf '%s\n' "$KETTRO_WINE_LANES"/*/ | head -n 1)
        exec 9>"${taken}lock"
        flock 9
    fi
    WINEPREFIX=${taken}prefix
    KETTRO_WINE_DISPLAY=$(cat "${taken}display")
    export WINEPREFIX KETTRO_WINE_DISPLAY
    # What this shell starts runs in the lane it holds.
    unset KETTRO_WINE_LANES
}
