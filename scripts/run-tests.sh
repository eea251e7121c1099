#!/usr/bin/env bash
# Runs the test suite of a configured build folder: unit tests first, then the integration tests
# (label "integration") against a dummy JACK server and a virtual display started here and stopped at the end.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
source "$(dirname "$0")/test-environment.sh"

test_environment_prepare_jack
ctest --test-dir "$build" -LE integration --output-on-failure -j "$jobs" --timeout 600

if [ -z "$(ctest --test-dir "$build" -N -L integration | grep -E '^ *Test +#' || true)" ]; then
  exit 0
fi

# Everything started here is asked to end and waited for, on every way out.
cleanup() {
  local status=$?
  test_environment_stop || [ "$status" != 0 ] || status=1
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

test_environment_start "$build"
# Integration tests share one server and one display: run them one at a time.
ctest --test-dir "$build" -L integration --output-on-failure -j 1 --timeout 600
