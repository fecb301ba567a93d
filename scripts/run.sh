#!/usr/bin/env bash
# Starts the island from the build folder. On a machine without a display, starts one virtual
# display (Xvfb with openbox and a private session bus), keeps the island running there and
# writes a screenshot of the screen's top every few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exe="$PWD/$build/vorlin"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot=$PWD/$build/island-screenshot.png
echo "No display here: starting a virtual one. The top of its screen is saved to $shot"
exec scripts/test-env.sh bash -c '
  "$1" & app=$!
  trap "kill $app 2>/dev/null" EXIT INT TERM
  while kill -0 $app 2>/dev/null; do
    sleep 3
    import -window root -crop 640x200+640+0 "$2.tmp.png" 2>/dev/null && mv "$2.tmp.png" "$2"
  done
  wait $app' run "$exe" "$shot"
