# Sourced by the test scripts (run-tests.sh, run-shuffled-tests.sh): what the integration tests run against, a dummy
# JACK server (see test-jack-server.sh) and a virtual display, started here and stopped at the end.
#
#   test_environment_prepare_jack
#       With no JACK server running on the machine, removes what earlier servers and clients left of JACK's shared
#       state; then has JACK's metadata store made by one client alone, before the tests (see below).
#   test_environment_start BUILD
#       Starts both, their messages into BUILD/jackd.log and BUILD/xvfb.log, and exports JACK_DEFAULT_SERVER and
#       DISPLAY for the tests; false when the server does not come up.
#   test_environment_stop
#       Stops both, waiting for them; false when the server left its name taken in JACK's registry.
# The script ends with test_environment_stop on every way out (a trap on EXIT); the server's guard sees to the
# server even when the script is killed outright.
source "$(dirname "${BASH_SOURCE[0]}")/test-jack-server.sh"
test_environment_xvfb=

# A server that was killed leaves its entry in JACK's shared registry, which holds only a few servers, and a client
# that died while it opened or closed JACK's metadata store (the folder /dev/shm/jack_db-<user>) leaves the store
# locked: every client and every server started after it then waits for it forever. With no server running, nothing
# uses either: they are cleared. The store is made by the first client or server that opens it, and several tests
# opening it at once while it is made (on a new machine, or once cleared) get in each other's way (one said that a
# file of it was not there): one client that finds no server makes it here, alone.
test_environment_prepare_jack() {
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -rf /dev/shm/jack-* /dev/shm/jack_* 2>/dev/null || true
  fi
  JACK_NO_START_SERVER=1 timeout -k 1 10 jack_lsp -s subhowl-tests-no-server >/dev/null 2>&1 || true
}

test_environment_start() {
  local build=$1
  test_environment_prepare_jack
  export JACK_NO_AUDIO_RESERVATION=1
  export JACK_DEFAULT_SERVER="subhowl-test-$$"
  test_jack_server_start "$build" "$JACK_DEFAULT_SERVER" "$build/jackd.log" || return 1
  local display=":$(( 90 + RANDOM % 100 ))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$build/xvfb.log" 2>&1 &
  test_environment_xvfb=$!
  export DISPLAY="$display"
}

test_environment_stop() {
  if [ -n "$test_environment_xvfb" ]; then
    kill -TERM "$test_environment_xvfb" 2>/dev/null || true
    wait "$test_environment_xvfb" 2>/dev/null || true
    test_environment_xvfb=
  fi
  test_jack_server_stop
}
