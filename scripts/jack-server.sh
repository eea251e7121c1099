# Sourced by play.sh and run.sh: the JACK server to play on. The running one when there is one (a PipeWire
# desktop's too, under pw-jack); otherwise one started here, on the sound card with its ALSA MIDI ports, or on the
# dummy driver (silent) when the machine has no card that plays, and stopped when the script ends.
started_jack=
jack_log=

start_jack_if_needed() {
    if jack_lsp >/dev/null 2>&1; then
        echo "Playing on the running JACK server."
        return 0
    fi
    local args
    if grep -qs playback /proc/asound/pcm; then
        args=(-d alsa -X seq)  # -X seq: ALSA MIDI devices (a USB keyboard) appear as JACK MIDI ports
    else
        args=(-d dummy)
        echo "No sound card that plays: starting JACK on the dummy driver, which is silent."
    fi
    jack_log=$(mktemp "${TMPDIR:-/tmp}/subhowl-jackd.XXXXXX")
    echo "Starting jackd ${args[*]} (its messages go to $jack_log)."
    # A session of its own, so that Ctrl-C reaches the player and not the server, which is stopped last.
    JACK_NO_AUDIO_RESERVATION=1 setsid jackd "${args[@]}" >"$jack_log" 2>&1 &
    started_jack=$!
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$started_jack" 2>/dev/null || break
        sleep 0.1
    done
    echo "jackd did not start. What it said:" >&2
    cat "$jack_log" >&2
    echo "If another sound server holds the card, play through it instead (PipeWire: pw-jack make run)." >&2
    stop_jack
    return 1
}

stop_jack() {
    if [ -n "$started_jack" ]; then
        kill "$started_jack" 2>/dev/null || true
        wait "$started_jack" 2>/dev/null || true
        started_jack=
    fi
    if [ -n "$jack_log" ]; then rm -f "$jack_log"; jack_log=; fi
}
