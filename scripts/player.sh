# Sourced by play.sh and run.sh: runs the player (the app, or jalv) until it ends, which it does on Ctrl-C, on a
# signal that ends the script, or when its window closes, whether or not the script runs in a terminal. Returns
# the player's status. PLAYER_INPUT names what the player reads when there is no terminal (default: nothing).
run_player() {
    if [ -t 0 ]; then
        # Job control: the player runs in a process group of its own, the terminal's foreground one, so that
        # Ctrl-C reaches it alone. It quits on it cleanly, and neither this script nor a make around it is cut
        # short. Set only now: under job control, the setsid that starts the server would fork and lose its
        # process number.
        set -m
        "$@"
        return
    fi
    # No terminal (an editor, a desktop launcher, another script): the player runs beside the script, which
    # hands it the signals that end the script and waits for it to quit.
    "$@" <>"${PLAYER_INPUT:-/dev/null}" &
    local player=$! status saved
    saved=$(trap -p TERM INT HUP)
    trap 'kill -TERM "$player" 2>/dev/null || true' TERM INT HUP
    while :; do
        wait "$player" && status=0 || status=$?
        # A signal to the script ends the wait early; the player is then still running, or not yet reaped.
        kill -0 "$player" 2>/dev/null || break
    done
    trap - TERM INT HUP
    eval "$saved"
    return "$status"
}
