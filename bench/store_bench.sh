#!/usr/bin/env bash
# The stored files under stress, counted: concurrent status-line runs writing claude-limits.json
# at once, and runs killed with SIGKILL in the middle of their save. After each round the file
# must read as JSON; the figure is how many rounds left it unreadable (the goal is 0).
#   bench/store_bench.sh VORLIN_EXECUTABLE
set -euo pipefail
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home
file=$home/app.vorlin.desktop/claude-limits.json
status='{"model":{"display_name":"Opus"},"rate_limits":{"five_hour":{"used_percentage":62,"resets_at":9999999999},"seven_day":{"used_percentage":41}}}'
valid() { python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$file" 2>/dev/null; }

writers=6 rounds=300 broken=0
for ((r = 0; r < rounds; r++)); do
  for ((w = 0; w < writers; w++)); do "$exe" --claude-statusline <<<"$status" >/dev/null & done
  wait
  valid || broken=$((broken + 1))
done
printf '%-46s %6s rounds  %3s unreadable  (goal 0)\n' "concurrent writers ($writers at once)" "$rounds" "$broken"

rounds=300 broken=0
for ((r = 0; r < rounds; r++)); do
  "$exe" --claude-statusline <<<"$status" >/dev/null &
  pid=$!
  # anywhere from before its start to after its end
  sleep "0.00$((RANDOM % 4))"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -e "$file" ] && ! valid; then broken=$((broken + 1)); fi
done
leftovers=$(find "$home/app.vorlin.desktop" -name '*.tmp*' | wc -l)
printf '%-46s %6s rounds  %3s unreadable  (goal 0), %s temporary files left for the island to remove at its next start\n' "killed with SIGKILL while saving" "$rounds" "$broken" "$leftovers"
