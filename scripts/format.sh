#!/usr/bin/env bash
# The house formatting: clang-format (.clang-format) on the C++, Prettier (ui/.prettierrc.json)
# on the TypeScript and the test scripts.
#   scripts/format.sh check   lists what the formatters would change and fails if anything
#   scripts/format.sh fix     rewrites those files
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (scripts/deps.sh test installs it)" >&2; exit 1; }

mapfile -t cpp < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
  'tests/*.h' 'bench/*.cpp' 'bench/*.c' 'tools/*.cpp')
ts_globs=(src tests vite.config.ts ../tests/e2e ../bench)

if [ "$mode" = fix ]; then
  clang-format -i "${cpp[@]}"
  (cd ui && npx prettier --log-level warn --write "${ts_globs[@]}")
  exit 0
fi

status=0
bad=()
for f in "${cpp[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'format: clang-format would change %s\n' "${bad[@]}" >&2
  status=1
fi
if ! (cd ui && npx prettier --log-level warn --check "${ts_globs[@]}"); then
  status=1
fi
[ $status -eq 0 ] || echo "format: run 'make format' to fix" >&2
exit $status
