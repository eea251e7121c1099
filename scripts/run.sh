#!/usr/bin/env bash
# Runs the built standalone app on $DISPLAY, playing on a JACK server (see jack-server.sh). The app connects its
# outputs to the system's playback ports and opens every JACK MIDI source itself. Ctrl-C or closing the window
# ends it; a server started here is stopped then.
set -euo pipefail
BUILD=${1:-build}
shift || true
APP="$BUILD/Subhowl/App/subhowl"
[ -x "$APP" ] || { echo "no app at $APP: build it with make run" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/jack-server.sh"
trap stop_jack EXIT
trap 'exit 0' INT TERM   # the app ends on the same Ctrl-C
start_jack_if_needed
"$APP" "$@"
