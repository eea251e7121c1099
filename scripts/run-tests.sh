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
# Every program started here is asked to end and waited for, on every way out: a JACK server that is killed, or
# left behind, keeps its entry in JACK's server registry, which holds eight servers for the whole machine.
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  local status=0
  for p in "${pids[@]}"; do
    if [ "$p" = "${jackd_pid:-}" ]; then wait "$p" 2>/dev/null || status=$?; else wait "$p" 2>/dev/null || true; fi
  done
  # A server that died (SIGTERM's own status, 143, is a clean quit) keeps its entry: a server of the same name
  # takes it over and, asked to quit, gives it back.
  if [ -n "${jackd_pid:-}" ] && [ "$status" != 0 ] && [ "$status" != 143 ]; then
    echo "The tests' JACK server did not quit cleanly (status $status): giving its name back to JACK's registry." >&2
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
    local heir=$!
    for _ in $(seq 100); do jack_lsp -s "$JACK_DEFAULT_SERVER" >/dev/null 2>&1 && break; sleep 0.1; done
    kill -TERM "$heir" 2>/dev/null || true
    wait "$heir" 2>/dev/null || true
  fi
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
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$build/jackd.log" 2>&1 &
jackd_pid=$!
pids+=("$jackd_pid")
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$build/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
# Ready once the dummy driver's playback ports are listed (the server answers a little before it has them).
ready=
for _ in $(seq 100); do
  if jack_lsp -s "$JACK_DEFAULT_SERVER" 2>/dev/null | grep -q '^system:playback_'; then ready=1; break; fi
  kill -0 "$jackd_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "The tests' JACK server did not start. What it said:" >&2
  cat "$build/jackd.log" >&2
  exit 1
fi

# Integration tests share one server and one display: run them one at a time.
ctest --test-dir "$build" -L integration --output-on-failure -j 1 --timeout 600
