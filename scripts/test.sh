#!/usr/bin/env bash
# Runs every test of the project inside the private services of scripts/test-env.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exec scripts/test-env.sh ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
