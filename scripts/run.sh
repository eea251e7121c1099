#!/usr/bin/env bash
# Runs the built standalone app on $DISPLAY, playing on a JACK server (see jack-server.sh). The app connects its
# outputs to the system's playback ports and opens every JACK MIDI source itself. Ctrl-C or closing the window
# ends it; a server started here is stopped then, unless another client still uses it. Ends with the app's status.
set -euo pipefail
BUILD=${1:-build}
shift || true
APP="$BUILD/Subhowl/App/subhowl"
[ -x "$APP" ] || { echo "no app at $APP: build it with make run" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/jack-server.sh"
trap stop_jack EXIT
trap 'exit 143' TERM  # run once the app has ended, so that the server is seen to
start_jack_if_needed
# Job control: the app runs in a process group of its own, the terminal's foreground one, so that Ctrl-C reaches
# the app alone. It quits on it cleanly, and neither this script nor a make around it is cut short.
set -m  # only now: under job control, the setsid that starts the server would fork and lose its process number
"$APP" "$@"
