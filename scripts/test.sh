#!/usr/bin/env bash
# Runs every test of the project against the services scripts/test-env.sh starts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cd "$build"
ctest --output-on-failure -j "$(nproc)"
