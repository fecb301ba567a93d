#!/usr/bin/env bash
# The island's memory over many microphone changes: the web process's and the app's PSS at the
# start, after 5,000 mute changes on the sound server (each one a status the page draws), and
# after a minute idle. Goal: back within a few MB of the start. Run inside scripts/test-env.sh.
#   bench/soak_bench.sh VORLIN_EXECUTABLE
set -euo pipefail
exe=$1
home=$(mktemp -d)
export XDG_DATA_HOME=$home
"$exe" --no-tray 2>/dev/null &
app=$!
trap 'kill $app 2>/dev/null; wait $app 2>/dev/null; rm -rf "$home"' EXIT
sleep 6
web=$(pgrep -n -P "$app" -f WebKitWebProcess || pgrep -n -f WebKitWebProcess)
pss() { awk '/^Pss:/ {printf "%.1f", $2 / 1024}' "/proc/$1/smaps_rollup"; }
row() { printf '%-34s web process %6s MB   app %6s MB\n' "$1" "$(pss "$web")" "$(pss "$app")"; }
echo "The island over 5,000 microphone changes (PSS; goal: back within a few MB of the start)"
row "at the start"
for ((i = 0; i < 5000; i++)); do pactl set-source-mute mic_usb toggle; done
sleep 2
row "after 5,000 microphone changes"
sleep 60
row "after a minute idle"
