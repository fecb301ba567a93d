#!/usr/bin/env bash
# Runs a command on an X display of its own with no window manager:
#   scripts/bare-display.sh COMMAND...
set -euo pipefail
. "$(dirname "$0")/lib-services.sh"
services_begin vorlin-bare
display=150
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display" VORLIN_BARE_DISPLAY=1
waitfor "xdpyinfo -display $DISPLAY"
services_ready
"$@"
