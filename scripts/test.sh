#!/usr/bin/env bash
# Runs every test of the project inside the private services of scripts/test-env.sh: the whole
# suite on the release build, then the C++ tests once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer (in BUILD-sanitize), where any report fails the run, then each
# fuzz target for a few seconds (scripts/fuzz.sh; `make fuzz` runs them long).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sanitize=$build-sanitize

cmake -S . -B "$sanitize" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DVORLIN_SANITIZE=ON \
  -DVORLIN_BENCH=OFF >/dev/null
cmake --build "$sanitize" -j "$(nproc)" --target vorlin_unit_tests vorlin_pulse_tests \
  vorlin_services_tests vorlin_fetch_tests vorlin_media_tests vorlin_shelf_tests vorlin_voice_tests \
  vorlin_earbuds_tests vorlin_ai_tests vorlin_calendars_tests

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/cpp/lsan.supp
exec scripts/test-env.sh bash -c '
  status=0
  ctest --test-dir "$1" --output-on-failure -j "$(nproc)" || status=1
  echo "--- the C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ctest --test-dir "$2" --output-on-failure -j "$(nproc)" || status=1
  echo "--- fuzzing, ${VORLIN_FUZZ_SECONDS:-10} s a target"
  scripts/fuzz.sh "$3" "${VORLIN_FUZZ_SECONDS:-10}" || status=1
  exit $status' _ "$build" "$sanitize" "$build"
