#!/usr/bin/env bash
# Plays the built plug-in in jalv on a JACK server (see jack-server.sh), its outputs connected to the system's
# playback ports: in jalv.gtk3's window, showing the plug-in's interface, when there is a display, else in the
# console jalv. Connect a MIDI source to its midi_in with any patchbay. Ctrl-C, a signal to the script, make
# ending or closing the window ends it, with or without a terminal (see player.sh); a server started here is
# stopped then, unless another client still uses it. Ends with jalv's status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/player.sh"
end_with_parent "$@"
BUILD=${1:-build}
BUNDLE_PARENT=$(cd "$BUILD" && pwd)
URI=$(sed -n 's/^<\([^>]*\)>.*/\1/p' "$BUNDLE_PARENT/subhowl.lv2/manifest.ttl" | head -n 1)
[ -n "$URI" ] || { echo "no plug-in in $BUNDLE_PARENT/subhowl.lv2" >&2; exit 1; }
. "$here/jack-server.sh"

# A folder of the script's own: in it, the LV2 path jalv looks at, the build's bundle and the user's bundles of
# ~/.lv2 (the presets saved in the app and in jalv) but no installed copy of the plug-in (see lv2-path.sh).
work=$(mktemp -d)
lv2_dir=$("$here/lv2-path.sh" "$BUILD" "$work/lv2") || { rm -rf "$work"; exit 1; }
connector=
# Once jalv has ended; what it printed to may be gone (a pipe whose reader Ctrl-C ended).
cleanup() {
    set +e
    trap '' PIPE
    if [ -n "$connector" ]; then kill "$connector" 2>/dev/null; fi
    stop_jack
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM  # run once jalv has ended, so that the server is seen to
start_jack_if_needed

client="subhowl-$$"
player_clients=$client
# The plug-in's outputs to the first two playback ports, once jalv has made them.
(
    for _ in $(seq 100); do
        jack_ports "$client:out_right" 2>/dev/null | grep -q . && break
        sleep 0.1
    done
    mapfile -t playback < <(jack_ports -p 2>/dev/null | awk '/^system:playback_/ {print $1}' | head -n 2)
    if [ ${#playback[@]} -ge 2 ]; then
        jack_connect "$client:out_left" "${playback[0]}" && jack_connect "$client:out_right" "${playback[1]}" &&
            echo "$client:out_left and $client:out_right play on ${playback[0]} and ${playback[1]}."
    else
        echo "Connect $client:out_left and $client:out_right to your outputs with any JACK patchbay."
    fi
    echo "Connect a MIDI source to $client:midi_in (jack_connect, or any patchbay)."
) &
connector=$!
# Each front end names the client in its own way (jalv.gtk3's -n hides its menus, Presets among them).
if [ -n "${DISPLAY:-}" ]; then
    jalv_program=jalv.gtk3
    name_option=(--jack-name "$client")
else
    jalv_program=jalv
    name_option=(-n "$client")
    # The console jalv reads commands and quits at the end of its input: without a terminal it reads a pipe that
    # never ends (opened for writing too, so that opening it waits for nobody).
    mkfifo "$work/commands"
    PLAYER_INPUT="$work/commands"
fi
run_player env LV2_PATH="$lv2_dir${LV2_PATH:+:$LV2_PATH}" "$jalv_program" -x "${name_option[@]}" "$URI"
