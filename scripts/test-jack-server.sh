# Sourced by the test scripts (run-tests.sh, midi-timing.sh): a dummy JACK server of their own, run by the tests'
# server guard, BUILD/tests/jack_test_server, as every test's own server is (see tests/tools/JackServerGuard.h).
# The guard watches the script: however it ends, killed outright too, the server is asked to quit and waited for,
# and a server that died holding its entry in JACK's registry (eight for the whole machine) has its name given back.
#
#   test_jack_server_start BUILD NAME MESSAGES-FILE [DRIVER-OPTION...]
#       Starts it (by default at 48000 Hz, 256 frames a period) and waits until its playback ports are listed;
#       false, having said why and what the server said, when it does not come up.
#   test_jack_server_stop
#       Asks it to quit and waits; says how it ended when that was not a clean quit; false when its name stays
#       taken in JACK's registry, or the guard did not finish.
test_jack_guard_in= test_jack_guard_out= test_jack_server_name= test_jack_server_messages=

test_jack_server_start() {
  local build=$1 fifos line until
  test_jack_server_name=$2 test_jack_server_messages=$3
  shift 3
  fifos=$(mktemp -d "${TMPDIR:-/tmp}/test-jack-server.XXXXXX")
  mkfifo "$fifos/in" "$fifos/out"
  "$build/tests/jack_test_server" serve "$test_jack_server_name" "$test_jack_server_messages" "$@" \
    <"$fifos/in" >"$fifos/out" &
  # Opened in the order the guard opens them.
  exec {test_jack_guard_in}>"$fifos/in" {test_jack_guard_out}<"$fifos/out"
  rm -rf "$fifos"
  wait $! || true  # the process started hands over to the guard at once
  read -r -t 30 -u "$test_jack_guard_out" line || line=
  if [[ $line != started\ * ]]; then
    test_jack_server_failed "${line:-its guard said nothing}"
    return 1
  fi
  # Up once the dummy driver's playback ports are listed (the server answers a little before it has them).
  until=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$until" ]; do
    if timeout -k 1 10 jack_lsp -s "$test_jack_server_name" 2>/dev/null | grep -q '^system:playback_'; then
      return 0
    fi
    if read -r -t 0.1 -u "$test_jack_guard_out" line; then  # "ended ..."
      test_jack_server_failed "$line"
      return 1
    fi
  done
  test_jack_server_failed "not up after 30 s"
  return 1
}

test_jack_server_failed() {
  echo "The tests' JACK server $test_jack_server_name did not start ($1). What it said:" >&2
  cat "$test_jack_server_messages" >&2 2>/dev/null || true
}

test_jack_server_stop() {
  [ -n "$test_jack_guard_in" ] || return 0
  local line ended= outcome=
  # In a subshell: a guard that is gone would end this script with SIGPIPE.
  (printf 'stop\nfinish\n' >&"$test_jack_guard_in") 2>/dev/null || true
  while read -r -t 120 -u "$test_jack_guard_out" line; do
    case $line in
      stopped\ *) ended=${line#stopped } ;;
      done\ *) outcome=${line#done }; break ;;
    esac
  done
  exec {test_jack_guard_in}>&- {test_jack_guard_out}<&-
  test_jack_guard_in= test_jack_guard_out=
  if [ -n "$ended" ] && [ "$ended" != "exit 0" ]; then
    echo "The tests' JACK server $test_jack_server_name did not quit cleanly ($ended)." >&2
  fi
  case $outcome in
    clean|"given back") return 0 ;;
    lost) echo "The tests' JACK server $test_jack_server_name left its entry in JACK's registry." >&2 ;;
    *) echo "The guard of the tests' JACK server $test_jack_server_name did not finish." >&2 ;;
  esac
  return 1
}
