#!/usr/bin/env bash
# Measures the built app's delay from a JACK MIDI note-on to its sound, and that delay's jitter: starts a dummy JACK
# server of its own (48 kHz, PERIOD frames a cycle, 1024 by default), a virtual display and the app with a home of
# its own, then runs build/bench/midi_timing_probe against them. Every process started here is asked to end, and
# waited for, whatever happens; the server is run by the tests' server guard (scripts/test-jack-server.sh), which
# sees to it even when this script is killed outright.
#   scripts/midi-timing.sh [build folder] [period]
set -euo pipefail
BUILD=${1:-build}
PERIOD=${2:-1024}
APP="$BUILD/Subhowl/App/subhowl"
PROBE="$BUILD/bench/midi_timing_probe"
for program in "$APP" "$PROBE" "$BUILD/tests/jack_test_server"; do
  [ -x "$program" ] || { echo "no $program: build it first (cmake --build $BUILD --target subhowl midi_timing_probe jack_test_server)" >&2; exit 1; }
done
source "$(dirname "$0")/test-jack-server.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/subhowl-midi-timing.XXXXXX")
xvfb_pid= app_pid=
stop() {
  local status=$? pid
  for pid in "$app_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  test_jack_server_stop || [ "$status" != 0 ] || status=1
  rm -rf "$work"
  exit "$status"
}
trap stop EXIT
trap 'exit 143' TERM INT

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="subhowl-midi-timing-$$"
test_jack_server_start "$BUILD" "$JACK_DEFAULT_SERVER" "$work/jackd.log" -r 48000 -p "$PERIOD"

display=
for _ in $(seq 20); do
  candidate=$(( 300 + RANDOM % 100 ))
  [ -e "/tmp/.X11-unix/X$candidate" ] || [ -e "/tmp/.X$candidate-lock" ] || { display=":$candidate"; break; }
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"

# Past the first run, so that the intro does not wait on the screen.
container="$work/home/data/subhowl/Shared/group.org.subhowl.shared"
mkdir -p "$container"
echo '{"firstRun": false}' >"$container/settings.json"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
  "$APP" >"$work/app.log" 2>&1 &
app_pid=$!

"$PROBE" || { echo "the probe failed; the app said:" >&2; cat "$work/app.log" >&2; exit 1; }
