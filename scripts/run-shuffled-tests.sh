#!/usr/bin/env bash
# Runs each unit test program of a configured build folder whole, in one process, its tests in a shuffled order, once
# with each seed (1 and 2 unless given): a test that leaves state behind for another, or needs another to have run
# before it, fails here, where ctest runs each test in a process of its own. The programs run side by side, as ctest
# runs them, seeing no JACK server; those holding tests that start a server of their own run one after another, as
# ctest runs such tests (a server that quits removes JACK's metadata store from under every JACK client on the
# machine). Each run's output goes to BUILD/shuffled-tests/.
#
# The integration programs are left out: what they test holds one JACK client for the whole process, made once
# (libjack keeps one view of a server for all of a process's clients, and the app closes its client only as it
# ends), while their tests each point the process at a server of their own, as the app finds one at its start.
#
#   run-shuffled-tests.sh [BUILD [SEED...]]
set -euo pipefail
build=${1:-build}
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2)
logs="$build/shuffled-tests"
# A program that hangs is ended and counted as failed.
limit=1800

mapfile -t programs < <(find "$build/tests" -maxdepth 1 -type f -executable -name '*_tests' \
                          ! -name '*integration_tests' | sort)
[ ${#programs[@]} -gt 0 ] || { echo "no test programs in $build/tests: build them first" >&2; exit 1; }
rm -rf "$logs"
mkdir -p "$logs"
source "$(dirname "$0")/test-environment.sh"
test_environment_prepare_jack

# Runs one program with one seed, its output into its log and how it ended beside it.
run_shuffled() {
  local program=$1 seed=$2 log start=$SECONDS status=0
  log="$logs/$(basename "$program")-seed-$seed.log"
  JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=subhowl-tests-no-server \
    timeout -k 10 "$limit" "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1 || status=$?
  echo "$status $((SECONDS - start))" >"$log.status"
}

# The suites whose tests start a JACK server of their own, as tests/CMakeLists.txt names them.
own_server_suites=$(sed -n 's/^set(SX_SUITES_WITH_OWN_JACK_SERVER \(.*\))$/\1/p' \
                      "$(dirname "$0")/../tests/CMakeLists.txt" | tr ' ' '|')
serverless=() with_servers=()
for program in "${programs[@]}"; do
  if "$program" --gtest_list_tests 2>/dev/null | grep -Eq "^($own_server_suites)\.\$"; then
    with_servers+=("$program")
  else
    serverless+=("$program")
  fi
done
(
  for program in "${with_servers[@]}"; do
    for seed in "${seeds[@]}"; do run_shuffled "$program" "$seed"; done
  done
) &
jobs=$(( $(nproc) > 2 ? $(nproc) - 1 : 1 ))
running=0
for program in "${serverless[@]}"; do
  for seed in "${seeds[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_shuffled "$program" "$seed" &
    running=$((running + 1))
  done
done
wait

passed=0 failed=0 failures=()
for program in "${programs[@]}"; do
  for seed in "${seeds[@]}"; do
    log="$logs/$(basename "$program")-seed-$seed.log"
    read -r status seconds <"$log.status"
    rm -f "$log.status"
    if [ "$status" = 0 ]; then
      passed=$((passed + 1))
      echo "$(basename "$program") --gtest_random_seed=$seed: passed ($seconds s)"
      continue
    fi
    failed=$((failed + 1))
    failures+=("$log")
    how=failed
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then how="did not end within $limit s"; fi
    echo "$(basename "$program") --gtest_random_seed=$seed: $how ($seconds s; $log)"
    sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\).*/    \1/p' "$log" | sort -u
  done
done

for log in "${failures[@]}"; do
  echo
  echo "=== $log"
  grep -B 2 -A 20 -E 'Failure$|Segmentation|Abort|terminate called|pure virtual' "$log" | head -n 200 || true
  tail -n 5 "$log"
done
echo
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
