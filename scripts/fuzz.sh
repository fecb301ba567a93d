#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in BUILD-fuzz) and runs each for SECONDS, starting
# from the seed corpus in tests/fuzz/corpus. A crash fails the run; its input is left in
# BUILD-fuzz/crashes to become a regression case.
#   scripts/fuzz.sh BUILD SECONDS [merge]   (merge: new inputs join the seed corpus)
#   VORLIN_FUZZ_TARGETS="spend store" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}-fuzz
seconds=${2:-10}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DVORLIN_FUZZ=ON -DVORLIN_TESTS=OFF -DVORLIN_BENCH=OFF >/dev/null
targets=(${VORLIN_FUZZ_TARGETS:-statusline marker store bridge mpris voice earbuds spend start_entry})
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$build/crashes"
status=0
printf '%-12s %12s %8s\n' target executions crashes
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$t/." "$work/"
  log="$build/$t.log"
  if "$build/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$t-" "$work" >"$log" 2>&1; then
    crashes=0
  else
    crashes=1
    status=1
  fi
  runs=$(grep -o 'Done [0-9]* runs' "$log" | grep -o '[0-9]*' || echo "?")
  printf '%-12s %12s %8s\n' "$t" "$runs" "$crashes"
  [ "$crashes" = 0 ] || tail -30 "$log"
  [ "${3:-}" = merge ] && "$build/tests/fuzz/${t}_fuzz" -merge=1 "tests/fuzz/corpus/$t" "$work" >/dev/null 2>&1
  rm -rf "$work"
done
exit $status
