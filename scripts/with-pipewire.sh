#!/usr/bin/env bash
# Runs a command against PipeWire (with its PulseAudio server) instead of PulseAudio, with the
# same fake microphones as scripts/test-env.sh: mic_usb (default), mic_builtin (muted), mic_tone.
# Needs the session bus of scripts/test-env.sh (WirePlumber talks over it).
set -euo pipefail
. "$(dirname "$0")/lib-services.sh"
services_begin vorlin-pw
mkdir -p -m 700 "$root/run"
export XDG_RUNTIME_DIR=$root/run
unset PULSE_SERVER
# In order, each once the one before answers: WirePlumber started before PipeWire listens gives
# up ("Failed to connect to PipeWire"), and without it no default source can be chosen.
pipewire </dev/null >"$root/pw.log" 2>&1 & pids+=($!)
waitfor "pw-cli info 0"
wireplumber </dev/null >"$root/wp.log" 2>&1 & pids+=($!)
waitfor "pw-cli ls Metadata | grep -q 'metadata.name = \"default\"'"
# The fake microphones are part of the pulse server's own configuration, so that it makes them
# again each time it starts; its socket is its own (no socket activation here). Like systemd's
# Restart=, the server is started again 300 ms after it ends: a test may kill it (the pid is in
# VORLIN_PIPEWIRE_PULSE_PID) to see a restarting sound server.
# Each runs as a real microphone's node does once the session manager has set it up: an idle
# node of PipeWire 1.4 made by a module reads its mute as off until a stream has used it (the
# mute is kept and holds as a stream starts; a real device's mute is its route's, which reads
# true at once). The tone's pipe source is fed all along, as it was.
# They rank as sound cards do (about 2000), the tone below them: WirePlumber 0.5 ranks a node by
# its priority.session, else by its priority.driver (a pipe source's is 50000), plus 30000 for
# the one the user chose and up to 20000 for those chosen before, so a tone left at 50000 won
# over every choice.
run='node.always-process=true priority.session=2000'
mics='{ cmd = "load-module" args = "module-null-sink sink_name=mic_usb media.class=Audio/Source/Virtual channel_map=mono sink_properties=\"device.description=UsbMic '"$run"'\"" }
    { cmd = "load-module" args = "module-null-sink sink_name=mic_builtin media.class=Audio/Source/Virtual channel_map=mono sink_properties=\"device.description=BuiltinMic '"$run"'\"" }
    { cmd = "load-module" args = "module-pipe-source source_name=mic_tone file='"$root"'/tone.fifo format=s16le rate=16000 channels=1 source_properties=\"device.description=ToneMic node.always-process=true priority.session=1000\"" }'
mkdir -p "$root/pwconf"
mics=$mics awk '{ print } /^pulse.cmd = \[/ { print "    " ENVIRON["mics"] }' \
  /usr/share/pipewire/pipewire-pulse.conf >"$root/pwconf/pipewire-pulse.conf"
export VORLIN_PIPEWIRE_PULSE_PID=$root/pipewire-pulse.pid
# Until the tone's writer below opens the pipe, the pipe source's start waits on it: the writer
# is started first. PipeWire reads the pipe on its own clock and plays silence when it runs dry:
# the writer keeps half a second ahead of the clock, on a schedule of its own (a shell loop of
# 100 ms chunks and sleeps fell behind on a busy machine, and PipeWire 0.3's pipe source then
# stayed silent for half a second; one that kept the pipe full had PipeWire 1.4's stay silent).
mkfifo "$root/tone.fifo"
sox -q -n -r 16000 -c 1 -b 16 -e signed -t raw "$root/chunk.raw" synth 0.1 sine 440 vol 0.5
setsid /usr/bin/python3 -c '
import sys, time
chunk = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb", buffering=0) as pipe:
    start, n = time.monotonic(), 0
    while True:
        pipe.write(chunk)
        n += 1
        time.sleep(max(0.0, start + n * 0.1 - 0.5 - time.monotonic()))
' "$root/chunk.raw" "$root/tone.fifo" </dev/null 2>/dev/null &
pids+=("-$!")
setsid bash -c 'while :; do PIPEWIRE_CONFIG_DIR=$1 pipewire-pulse & echo $! >"$2"; wait $!; sleep 0.3; done' \
  _ "$root/pwconf" "$VORLIN_PIPEWIRE_PULSE_PID" </dev/null >"$root/pwp.log" 2>&1 &
pids+=("-$!")
# Not a client before its socket is there: a client makes the runtime folder's pulse/ itself,
# and pipewire-pulse, starting just then, once gave up on it ("mkdir() …/pulse failed: File exists").
waitfor "test -S $XDG_RUNTIME_DIR/pulse/native"
waitfor "pactl info"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
waitfor "pactl list short sources | grep -q mic_usb"
waitfor "pactl list short sources | grep -q mic_builtin"
waitfor "pactl list short sources | grep -q mic_tone"
# Asked until it holds: the session manager has the last word on the default.
waitfor 'pactl set-default-source mic_usb && test "$(pactl get-default-source)" = mic_usb'
waitfor 'pactl set-source-mute mic_builtin 1 && pactl get-source-mute mic_builtin | grep -q yes'
services_ready
"$@"
