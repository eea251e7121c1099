# Sourced by play.sh and run.sh: the JACK server to play on. The running one when there is one (a PipeWire
# desktop's too, under pw-jack); otherwise one started here, on the sound card with its ALSA MIDI ports, or on the
# dummy driver (silent) when the machine has no card that plays or SUBHOWL_JACKD_DRIVER=dummy asks for it.
#
# A server these scripts started ends with the last of them that plays on it: each one, as it ends, stops it
# unless another client still uses it, whichever script started it. A server the user started is never stopped.
# The scripts know theirs by a mark in its environment, SUBHOWL_SCRIPTS_JACKD=<server name>.
started_jack=
jack_log=
jack_server=${JACK_DEFAULT_SERVER:-default}
# The names the player's JACK client may have (an extended regular expression), set by the script.
player_clients=

# jack_lsp, given at most ten seconds: a client that meets a server in the middle of ending can wait for it forever.
jack_ports() { timeout -k 1 10 jack_lsp "$@"; }

start_jack_if_needed() {
    if jack_ports >/dev/null 2>&1; then
        echo "Playing on the running JACK server."
        return 0
    fi
    local args
    # A device that plays is a line of the kernel's PCM list with ": playback N" (a MIDI keyboard lists none).
    if [ "${SUBHOWL_JACKD_DRIVER:-}" != dummy ] && grep -qs ': playback ' /proc/asound/pcm; then
        args=(-d alsa -X seq)  # -X seq: ALSA MIDI devices (a USB keyboard) appear as JACK MIDI ports
    else
        args=(-d dummy)
        [ "${SUBHOWL_JACKD_DRIVER:-}" = dummy ] || echo "No sound card that plays:" \
            "starting JACK on the dummy driver, which is silent."
    fi
    jack_log=$(mktemp "${TMPDIR:-/tmp}/subhowl-jackd.XXXXXX")
    # A session of its own, away from the terminal, so that Ctrl-C reaches the player and not the server, which
    # is stopped last.
    SUBHOWL_SCRIPTS_JACKD="$jack_server" JACK_NO_AUDIO_RESERVATION=1 setsid jackd "${args[@]}" \
        </dev/null >"$jack_log" 2>&1 &
    started_jack=$!
    echo "Started jackd ${args[*]} as process $started_jack (its messages go to $jack_log)."
    for _ in $(seq 100); do
        jack_ports >/dev/null 2>&1 && return 0
        kill -0 "$started_jack" 2>/dev/null || break
        sleep 0.1
    done
    echo "jackd did not start. What it said:" >&2
    cat "$jack_log" >&2
    echo "If another sound server holds the card, play through it instead (PipeWire: pw-jack make run)." >&2
    stop_jack
    return 1
}

# Whether the process runs (a process that ended but was not yet reaped counts as ended).
process_runs() {
    local state
    state=$(sed -n 's/^[^)]*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# Whether the process is gone altogether. A server that ended but still awaits its parent can hold its name: one
# that quit after losing a client may not have given the name back, and JACK counts the name as taken while the
# process is there, so a server of the same name would not start.
process_gone() { [ ! -e "/proc/$1" ]; }

# The process of the server one of these scripts started under this server name, when it runs.
scripts_jackd() {
    local pid
    for pid in $(pgrep -x -u "$(id -u)" jackd); do
        if process_runs "$pid" &&
            tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "SUBHOWL_SCRIPTS_JACKD=$jack_server"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# Microseconds since the epoch.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

# Clients of the server other than its own driver ("system"), one a line, by the ports they hold. The first answer
# decides, unless it lists nothing but the player's own client, which may still be listed for a moment after the
# player ended, or the server does not answer at once: then it is asked again, for about a second at most.
other_jack_clients() {
    local ports clients= until=$(($(now_us) + 1000000))
    while :; do
        if ports=$(jack_ports 2>/dev/null); then
            clients=$(sed -n 's/^\([^:]*\):.*/\1/p' <<<"$ports" | grep -vx system | sort -u || true)
            [ -z "$clients" ] && return 0
            if [ -z "$player_clients" ] || grep -Evxq "$player_clients" <<<"$clients"; then break; fi
        fi
        [ "$(now_us)" -lt "$until" ] || break
        sleep 0.1
    done
    echo "$clients"
}

# Stops the server one of these scripts started, unless another client still uses it.
stop_jack() {
    local server others
    if server=$(scripts_jackd); then
        others=$(other_jack_clients)
        if [ -z "$others" ]; then
            # Its messages went to a file of the script that started it, which may have ended since.
            if [ "$server" != "$started_jack" ]; then
                jack_log=$(readlink "/proc/$server/fd/1" 2>/dev/null || true)
                case "$jack_log" in */subhowl-jackd.*) ;; *) jack_log= ;; esac
            fi
            kill "$server" 2>/dev/null || true
            if [ "$server" = "$started_jack" ]; then
                wait "$server" 2>/dev/null || true
            else
                # Another script's server awaits whoever took it over as its parent, which may be slow to see to it.
                for _ in $(seq 100); do process_gone "$server" && break; sleep 0.1; done
            fi
        elif [ "$server" = "$started_jack" ]; then
            echo "Leaving the JACK server running (pid $server): other clients still use it:" \
                "$(paste -sd ' ' <<<"$others"). The last \`make run\` or \`make play\` on it stops it as it ends," \
                "if nothing else uses it then. Its messages go to $jack_log."
            jack_log=
        fi
    fi
    started_jack=
    if [ -n "$jack_log" ]; then rm -f "$jack_log"; jack_log=; fi
}
