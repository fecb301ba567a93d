#!/usr/bin/env bash
# Runs every benchmark; each prints its figures beside its floor or peer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/bench/statusline_bench" "$build/vorlin" "$build/bench/statusline_floor"
echo
scripts/test-env.sh node bench/island_bench.mjs "$build"
echo
node bench/render_bench.mjs "$build"
echo
scripts/test-env.sh "$build/bench/mic_bench" "$PWD/$build/vorlin"
echo
scripts/test-env.sh "$build/bench/mic_follow_bench"
echo
scripts/test-env.sh node bench/a11y_bench.mjs "$build"
echo
scripts/test-env.sh "$build/bench/media_bench" 10
echo
scripts/test-env.sh bench/media_cpu_bench.py "$PWD/$build/vorlin" 30
echo
scripts/test-env.sh "$build/bench/voice_bench"
echo
scripts/test-env.sh bench/earbuds_bench.py "$PWD/$build/vorlin" 30
echo
node bench/calendar_bench.mjs "$build"
echo
scripts/test-env.sh node bench/calendars_bench.mjs "$build"
echo
bench/store_bench.sh "$build/vorlin"
echo
scripts/test-env.sh bench/soak_bench.sh "$PWD/$build/vorlin"
