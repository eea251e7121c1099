#!/usr/bin/env bash
# Runs the built standalone app on $DISPLAY, playing on a JACK server (see jack-server.sh). The app connects its
# outputs to the system's playback ports and opens every JACK MIDI source itself. Ctrl-C, a signal to the script or
# closing the window ends it, with or without a terminal (see player.sh); a server started here is stopped then,
# unless another client still uses it. Ends with the app's status.
set -euo pipefail
BUILD=${1:-build}
shift || true
APP="$BUILD/Subhowl/App/subhowl"
[ -x "$APP" ] || { echo "no app at $APP: build it with make run" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/jack-server.sh"
. "$here/player.sh"
trap stop_jack EXIT
trap 'exit 143' TERM  # run once the app has ended, so that the server is seen to
start_jack_if_needed
run_player "$APP" "$@"
