#!/usr/bin/env bash
# The linters: clang-tidy (.clang-tidy) on the C++ of src/ and tools/, with the compile commands
# of BUILD; ESLint with the TypeScript rules (ui/eslint.config.mjs) on the interface and its
# tests; the shape of both import graphs (tools/import_layers.py). Fails on any finding.
#   scripts/lint.sh cpp BUILD    scripts/lint.sh ui    scripts/lint.sh layers
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  cpp)
    build=$(cd "${2:?the build folder}" && pwd)
    out=$(mktemp) && trap 'rm -f "$out"' EXIT
    # run-clang-tidy's status does not always say; its findings do.
    run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$PWD/(src|tools)/.*\.cpp$" >"$out" 2>&1 || true
    if grep -qE "(warning|error):" "$out"; then
      grep -E -A3 "(warning|error):" "$out" | sed 's/\x1b\[[0-9;]*m//g' >&2
      exit 1
    fi
    grep -q "warnings generated\|clang-tidy" "$out" || { cat "$out" >&2; exit 1; }
    ;;
  ui)
    cd ui && exec node node_modules/eslint/bin/eslint.js --max-warnings 0 src tests vite.config.ts
    ;;
  layers)
    exec /usr/bin/python3 tools/import_layers.py
    ;;
  *)
    echo "usage: scripts/lint.sh cpp BUILD | ui | layers" >&2
    exit 2
    ;;
esac
