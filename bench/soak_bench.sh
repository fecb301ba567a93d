#!/usr/bin/env bash
# The island's memory over many microphone changes: the web process's and the app's PSS at the
# start, after 5,000 mute changes made on the sound server (each one a status the page draws),
# after 1,000 presses of the mute shortcut's path (`vorlin --toggle-mute`: the notice, the
# compact line, the window's size), after 100 presses far enough apart for each notice to end
# (the island folds back between them), and after a minute idle. Goal: back within a few MB of
# the start. Run inside scripts/test-env.sh.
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
row() { printf '%-44s web process %6s MB   app %6s MB\n' "$1" "$(pss "$web")" "$(pss "$app")"; }
echo "The island over microphone changes and mute presses (PSS; goal: back within a few MB of the start)"
row "at the start"
for ((i = 0; i < 5000; i++)); do pactl set-source-mute mic_usb toggle; done
sleep 2
row "after 5,000 changes on the sound server"
# COUNT presses of the mute shortcut's path, GAP seconds apart.
presses() { for ((i = 0; i < $1; i++)); do "$exe" --toggle-mute >/dev/null && sleep "$2"; done; }
presses 1000 0.15
sleep 2
row "after 1,000 presses 150 ms apart"
# The mute notice shows for 1.4 s: each press here is drawn, shown, and folded away again.
presses 100 1.7
row "after 100 presses 1.7 s apart"
sleep 60
row "after a minute idle"
