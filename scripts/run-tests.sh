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

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# A server that was killed leaves its entry in JACK's shared registry, which holds only a few servers;
# with no server running, nothing uses those entries, so clear them before starting ours.
if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
  rm -f /dev/shm/jack-* /dev/shm/jack_* 2>/dev/null || true
fi

export JACK_NO_AUDIO_RESERVATION=1
export JACK_DEFAULT_SERVER="subhowl-test-$$"
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
pids+=($!)
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$build/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
# Ready once the dummy driver's playback ports are listed (the server answers a little before it has them).
for _ in $(seq 100); do
  jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -q '^system:playback_' && break
  sleep 0.1
done

# Integration tests share one server and one display: run them one at a time.
ctest --test-dir "$build" -L integration --output-on-failure -j 1 --timeout 600
