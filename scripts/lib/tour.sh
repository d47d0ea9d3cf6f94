# The tour of the sandbox messenger. Sourced after wine.sh, with a display and the prefix started.

# The players that the tour goes through: the newest shows every scene, the others what changes with them.
readonly TOUR_PLAYERS=(9 8 7 0)
# A tour that takes longer than this has hung.
readonly TOUR_TIME_LIMIT=${VEZZO_TOUR_TIME_LIMIT:-300}

# run_tour PRESET DIR: one run of the messenger for each player, each on a data folder of its own. Fails when a scene
# of any run is not reached.
run_tour() {
    local preset=$1 pictures player status=0
    mkdir -p "$2"
    pictures=$(realpath "$2")
    for player in "${TOUR_PLAYERS[@]}"; do
        rm -rf "$BUILD/tour-data/$player"
        mkdir -p "$BUILD/tour-data/$player"
        echo "Tour with player $player"
        timeout --kill-after=10 "$TOUR_TIME_LIMIT" "$WINE" "$BUILD/$preset/bin/Messenger.exe" \
            "$(windows_path "$BUILD/tour-data/$player")" --player "$player" \
            --tour "$(windows_path "$pictures")" </dev/null || status=1
    done
    ((status == 0)) && echo "The tour's pictures are in $pictures" || echo "The tour did not reach every scene"
    return "$status"
}
