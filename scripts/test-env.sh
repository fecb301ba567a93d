#!/usr/bin/env bash
# Starts the services the tests talk to, each private to this run, then runs the given command
# inside them and stops them all afterwards:
#   scripts/test-env.sh COMMAND...
# Xvfb with openbox (keep-above, active window and full screen need a window manager), a
# private D-Bus session bus, and a second private bus standing in for the system bus. HOME and
# the XDG folders point into a temporary folder, so nothing touches the developer's desktop.
set -euo pipefail

. "$(dirname "$0")/lib-services.sh"
services_begin vorlin-env

mkdir -p -m 700 "$root/run" "$root/home/.local/share" "$root/home/.config" "$root/home/.cache"
export HOME=$root/home XDG_RUNTIME_DIR=$root/run XDG_DATA_HOME=$root/home/.local/share \
       XDG_CONFIG_HOME=$root/home/.config XDG_CACHE_HOME=$root/home/.cache
export VORLIN_TEST_ROOT=$root
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

# Buses first: services activated through them inherit the environment above. The desktop
# portal is never started by asking for it: a test that wants one starts it (the real service or
# a stand-in), and one started by chance would keep its name from the next.
mkdir -p "$XDG_DATA_HOME/dbus-1/services"
printf '[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/false\n' \
  >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.portal.Desktop.service"
# Likewise the Secret Service: the keyring below is the one; asked before it has its name, the bus
# would start a second one, which would outlive the run.
printf '[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/false\n' \
  >"$XDG_DATA_HOME/dbus-1/services/org.freedesktop.secrets.service"
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/session.bus"
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/system.bus"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$root/session.bus")
export DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p "$root/system.bus")
pids+=("$(sed -n 2p "$root/session.bus")" "$(sed -n 2p "$root/system.bus")")
# Keep the accessibility bus out of the way: it is not ours and outlives the run otherwise.
export NO_AT_BRIDGE=1 WEBKIT_A11Y_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS

# The Secret Service: GNOME Keyring with a login keyring it creates and unlocks (a fixed password
# on standard input), started before anything asks for it: asked first, the bus would start a
# locked one.
printf '%s' vorlin-test >"$root/keyring.pw"
gnome-keyring-daemon --foreground --unlock --components=secrets <"$root/keyring.pw" \
  >"$root/keyring.log" 2>&1 &
pids+=($!)
waitfor "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true"
waitfor "gdbus call --session --dest org.freedesktop.secrets \
  --object-path /org/freedesktop/secrets/collection/login \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked \
  | grep -q false"

# An X display of our own.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
# -noreset: by default the server starts over when its last client leaves, and a client that
# connects just then (the window manager, right after the check below) is refused.
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
waitfor "xdpyinfo -display $DISPLAY"
openbox --sm-disable >"$root/openbox.log" 2>&1 &
pids+=($!)
# (Without the property xprop says "no such atom on any window": the window's id is looked for.)
waitfor "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id #'"

# A sound server with fake microphones: two plain ones (one already muted), a tone that a
# paced writer feeds, and a speaker whose monitor must never count as a microphone.
cat >"$root/ci.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$root/pulse.sock
load-module module-null-sink sink_name=spk sink_properties=device.description=FakeSpeaker
load-module module-null-source source_name=mic_usb description=UsbMic
load-module module-null-source source_name=mic_builtin description=BuiltinMic
load-module module-pipe-source source_name=mic_tone file=$root/tone.fifo format=s16le rate=16000 channels=1 source_properties=device.description=ToneMic
set-default-source mic_usb
set-default-sink spk
set-source-mute mic_builtin 1
PA
export PULSE_SERVER=unix:$root/pulse.sock
pulseaudio -n -F "$root/ci.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --log-target=file:"$root/pulse.log" </dev/null >/dev/null 2>&1 &
pids+=($!)
waitfor "pactl list short sources | grep -q mic_tone"
sox -q -n -r 16000 -c 1 -b 16 -e signed -t raw "$root/chunk.raw" synth 0.1 sine 440 vol 0.5
setsid bash -c 'while :; do cat "$1"; sleep 0.1; done >"$2"' _ "$root/chunk.raw" "$root/tone.fifo" </dev/null 2>/dev/null &
pids+=("-$!")

services_ready
"$@"
