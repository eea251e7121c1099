# Sourced by play.sh and run.sh: runs the player (the app, or jalv) until it ends, which it does on Ctrl-C, on a
# signal that ends the script, when make ends (however it ends), or when its window closes; whether or not the
# script runs in a terminal, and wherever its output goes. Returns the player's status. PLAYER_INPUT names what the
# player reads when there is no terminal (default: nothing).

# The script ends with whoever started it (make, most often), however that ends: the kernel then sends it SIGTERM,
# which ends the player first. Called first thing with the script's arguments: the script starts again so marked.
end_with_parent() {
    if [ -z "${SUBHOWL_PLAYER_SCRIPT:-}" ]; then
        SUBHOWL_PLAYER_SCRIPT=1 exec setpriv --pdeathsig TERM "$0" "$@"
    fi
    unset SUBHOWL_PLAYER_SCRIPT
}

run_player() {
    # The player, and the shell that runs it in a terminal, end with their parent too: nothing the script started
    # to play outlives it, even a script killed outright.
    local player=(setpriv --pdeathsig TERM "$@") runner status saved job_control=
    if [ -t 0 ] && [ -t 2 ]; then
        # A terminal: the player runs in a process group of its own, the terminal's foreground one, so that Ctrl-C
        # reaches it alone. It quits on it cleanly, and neither this script nor a make around it is cut short. The
        # job control that hands it the terminal runs in a shell of its own: a shell hears signals only once its
        # foreground job has ended, and this one must hear them while the player plays. (Job control takes the
        # terminal through stderr: when that goes elsewhere, as with `make run 2>&1 | tee log`, the player runs as
        # below, and Ctrl-C reaches it together with make and this script.)
        setpriv --pdeathsig TERM env --default-signal=INT,QUIT bash -c 'set -m; "$@"; exit $?' player "${player[@]}" \
            0<&0 &
        job_control=1
    elif [ -t 0 ]; then
        env --default-signal=INT,QUIT "${player[@]}" 0<&0 &
    else
        # No terminal (an editor, a desktop launcher, another script).
        env --default-signal=INT,QUIT "${player[@]}" <>"${PLAYER_INPUT:-/dev/null}" &
    fi
    runner=$!
    # The signals that end the script end the player, and the script waits for it to quit. A pipe that closed (the
    # `tee` a Ctrl-C ended) ends it as well, and leaves the script to finish.
    saved=$(trap -p INT TERM HUP PIPE)
    trap 'if [ -n "$job_control" ]; then pkill -TERM -P "$runner" || kill -TERM "$runner"; else kill -TERM "$runner"; fi 2>/dev/null || true' \
        INT TERM HUP PIPE
    while :; do
        wait "$runner" && status=0 || status=$?
        # A signal to the script ends the wait early; the player is then still running, or not yet reaped.
        kill -0 "$runner" 2>/dev/null || break
    done
    trap - INT TERM HUP PIPE
    eval "$saved"
    return "$status"
}
