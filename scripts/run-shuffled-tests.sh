#!/usr/bin/env bash
# Runs each test program of a configured build folder whole, in one process, its tests in a shuffled order, once with
# each seed (1 and 2 unless given): a test that leaves state behind for another, or needs another to have run before
# it, fails here, where ctest runs each test in a process of its own. The unit programs run side by side, as ctest
# runs them, seeing no JACK server; the integration programs then run one at a time against a dummy JACK server and a
# virtual display started here, as run-tests.sh runs them. Each run's output goes to BUILD/shuffled-tests/.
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

mapfile -t programs < <(find "$build/tests" -maxdepth 1 -type f -executable -name '*_tests' | sort)
[ ${#programs[@]} -gt 0 ] || { echo "no test programs in $build/tests: build them first" >&2; exit 1; }
unit=() integration=()
for program in "${programs[@]}"; do
  case $program in
    *integration_tests) integration+=("$program") ;;
    *) unit+=("$program") ;;
  esac
done
rm -rf "$logs"
mkdir -p "$logs"
source "$(dirname "$0")/test-environment.sh"
test_environment_clear_jack

passed=0 failed=0 failures=()
# Runs one program with one seed in the environment given (VARIABLE=VALUE...), its output into its log.
run_shuffled() {
  local program=$1 seed=$2 log
  shift 2
  log="$logs/$(basename "$program")-seed-$seed.log"
  local start=$SECONDS status=0
  env "$@" timeout -k 10 "$limit" "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1 || status=$?
  echo "$status $((SECONDS - start))" >"$log.status"
}
# Tells how one run went, and counts it.
report() {
  local program=$1 seed=$2 log status seconds
  log="$logs/$(basename "$program")-seed-$seed.log"
  read -r status seconds <"$log.status"
  rm -f "$log.status"
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    echo "$(basename "$program") --gtest_random_seed=$seed: passed ($seconds s)"
    return
  fi
  failed=$((failed + 1))
  failures+=("$log")
  local how="failed"
  [ "$status" = 124 ] || [ "$status" = 137 ] && how="did not end within $limit s"
  echo "$(basename "$program") --gtest_random_seed=$seed: $how ($seconds s; $log)"
  grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | sort -u | sed 's/^/    /' || true
}

# The unit programs and their seeds, side by side.
unit_environment=(JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=subhowl-tests-no-server)
jobs=$(nproc)
running=0
for program in "${unit[@]}"; do
  for seed in "${seeds[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_shuffled "$program" "$seed" "${unit_environment[@]}" &
    running=$((running + 1))
  done
done
wait
for program in "${unit[@]}"; do
  for seed in "${seeds[@]}"; do report "$program" "$seed"; done
done

if [ ${#integration[@]} -gt 0 ]; then
  cleanup() {
    local status=$?
    test_environment_stop || [ "$status" != 0 ] || status=1
    exit "$status"
  }
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  test_environment_start "$build"
  for program in "${integration[@]}"; do
    for seed in "${seeds[@]}"; do
      run_shuffled "$program" "$seed" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" DISPLAY="$DISPLAY"
      report "$program" "$seed"
    done
  done
fi

for log in "${failures[@]}"; do
  echo
  echo "=== $log"
  grep -B 2 -A 20 -E 'Failure$|^\[  FAILED  \]|Segmentation|Abort|terminate called|pure virtual' "$log" | head -n 200
done
echo
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
