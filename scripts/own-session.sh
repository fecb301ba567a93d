#!/usr/bin/env bash
# Runs a command in a home and on a session bus of its own, where what it starts by D-Bus
# activation (a calendar server) sees nothing of other tests:
#   scripts/own-session.sh [--no-services | --uninstalled NAME] COMMAND...
# --no-services: a bus that can activate nothing, like a desktop without those services.
# --uninstalled NAME: the same bus, but knowing the service NAME by a service file whose program
#   is not installed (a -dev package brings the file without the server).
set -euo pipefail
. "$(dirname "$0")/lib-services.sh"
bare=0 uninstalled=
if [ "${1:-}" = --no-services ]; then bare=1; shift; fi
if [ "${1:-}" = --uninstalled ]; then bare=1 uninstalled=$2; shift 2; fi
services_begin vorlin-session
export HOME=$root/home XDG_RUNTIME_DIR=$root/run XDG_DATA_HOME=$root/home/.local/share \
       XDG_CONFIG_HOME=$root/home/.config XDG_CACHE_HOME=$root/home/.cache
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
config=(--session)
if [ "$bare" = 1 ]; then
  # Debian's session bus without its folders of services.
  sed -e '/<standard_session_servicedirs/d' /usr/share/dbus-1/session.conf >"$root/bus.conf"
  if [ -n "$uninstalled" ]; then
    mkdir "$root/services"
    printf '[D-BUS Service]\nName=%s\nExec=%s/not-installed\n' "$uninstalled" "$root" \
      >"$root/services/$uninstalled.service"
    sed -i "s|</busconfig>|<servicedir>$root/services</servicedir></busconfig>|" "$root/bus.conf"
  fi
  config=(--config-file="$root/bus.conf")
fi
dbus-daemon "${config[@]}" --fork --print-address=1 --print-pid=1 >"$root/session.bus" 2>"$root/bus.log"
pids+=("$(sed -n 2p "$root/session.bus")")
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$root/session.bus")
services_ready
# What the bus started ends with it; the command's status is the script's.
status=0
"$@" || status=$?
exit "$status"
