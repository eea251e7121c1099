#!/usr/bin/env bash
# Runs the test suite of a configured build folder: unit tests first, then the integration tests
# (label "integration") against a dummy JACK server and a virtual display started here and stopped at the end.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)

ctest --test-dir "$build" -LE integration --output-on-failure -j "$jobs" --timeout 600

if [ -z "$(ctest --test-dir "$build" -N -L integration | grep -E '^ *Test +#' || true)" ]; then
  exit 0
fi

source "$(dirname "$0")/test-jack-server.sh"
xvfb_pid=
# Everything started here is asked to end and waited for, on every way out; the JACK server's guard sees to the
# server even when this script is killed outright.
cleanup() {
  local status=$?
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  test_jack_server_stop || [ "$status" != 0 ] || status=1
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A server that was killed leaves its entry in JACK's shared registry, which holds only a few servers;
# with no server running, nothing uses those entries, so clear them before starting ours.
if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
  rm -f /dev/shm/jack-* /dev/shm/jack_* 2>/dev/null || true
fi

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="subhowl-test-$$"
test_jack_server_start "$build" "$JACK_DEFAULT_SERVER" "$build/jackd.log"
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$build/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"

# Integration tests share one server and one display: run them one at a time.
ctest --test-dir "$build" -L integration --output-on-failure -j 1 --timeout 600
