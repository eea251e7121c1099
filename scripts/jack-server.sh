# Sourced by play.sh and run.sh: the JACK server to play on. The running one when there is one (a PipeWire
# desktop's too, under pw-jack); otherwise one started here, on the sound card with its ALSA MIDI ports, or on the
# dummy driver (silent) when the machine has no card that plays, and stopped when the script ends unless another
# client still uses it.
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
    # A session of its own, away from the terminal, so that Ctrl-C reaches the player and not the server, which
    # is stopped last.
    JACK_NO_AUDIO_RESERVATION=1 setsid jackd "${args[@]}" </dev/null >"$jack_log" 2>&1 &
    started_jack=$!
    echo "Started jackd ${args[*]} as process $started_jack (its messages go to $jack_log)."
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

# Clients of the server other than its own driver ("system"), one a line, by the ports they hold. A client that
# just ended may still be listed for a moment, and a busy server may not answer at once: asked again for up to a
# second before a client counts. Only an answer that lists none ends the asking early.
other_jack_clients() {
    local ports clients=
    for _ in $(seq 10); do
        if ports=$(jack_lsp 2>/dev/null); then
            clients=$(sed -n 's/^\([^:]*\):.*/\1/p' <<<"$ports" | grep -vx system | sort -u || true)
            [ -z "$clients" ] && return 0
        fi
        sleep 0.1
    done
    echo "$clients"
}

stop_jack() {
    if [ -n "$started_jack" ]; then
        local others
        others=$(other_jack_clients)
        if [ -n "$others" ]; then
            echo "Leaving the JACK server running (pid $started_jack): other clients still use it:" \
                "$(paste -sd ' ' <<<"$others"). Its messages go to $jack_log."
            jack_log=
        else
            kill "$started_jack" 2>/dev/null || true
            wait "$started_jack" 2>/dev/null || true
        fi
        started_jack=
    fi
    if [ -n "$jack_log" ]; then rm -f "$jack_log"; jack_log=; fi
}
