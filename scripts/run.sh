#!/usr/bin/env bash
# Runs the built standalone app on $DISPLAY, playing on a JACK server (see jack-server.sh). The app connects its
# outputs to the system's playback ports and opens every JACK MIDI source itself. Ctrl-C, a signal to the script,
# make ending or closing the window ends it, with or without a terminal (see player.sh); a server started here is
# stopped then, unless another client still uses it. Ends with the app's status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/player.sh"
end_with_parent "$@"
BUILD=${1:-build}
shift || true
APP="$BUILD/Subhowl/App/subhowl"
[ -x "$APP" ] || { echo "no app at $APP: build it with make run" >&2; exit 1; }
. "$here/jack-server.sh"
player_clients='subhowl(-[0-9]+)?'  # the app's client, renamed by the server when the name is taken
# Once the app has ended; what it printed to may be gone (a pipe whose reader Ctrl-C ended).
trap 'set +e; trap "" PIPE; stop_jack' EXIT
trap 'exit 143' TERM  # run once the app has ended, so that the server is seen to
start_jack_if_needed
run_player "$APP" "$@"
