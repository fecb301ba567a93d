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
pipewire-pulse </dev/null >"$root/pwp.log" 2>&1 & pids+=($!)
# Not a client before its socket is there: a client makes the runtime folder's pulse/ itself,
# and pipewire-pulse, starting just then, once gave up on it ("mkdir() …/pulse failed: File exists").
waitfor "test -S $XDG_RUNTIME_DIR/pulse/native"
waitfor "pactl info"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
# The server answers before it can load modules ("Not supported" for a moment on a busy
# machine), and a source exists a moment after its load: each step is tried until it is taken.
for mic in usb:UsbMic builtin:BuiltinMic; do
  waitfor "pactl load-module module-null-sink sink_name=mic_${mic%%:*} media.class=Audio/Source/Virtual \
    channel_map=mono sink_properties=device.description=${mic#*:}"
done
waitfor "pactl load-module module-pipe-source source_name=mic_tone file=$root/tone.fifo format=s16le \
  rate=16000 channels=1 source_properties=device.description=ToneMic"
sox -q -n -r 16000 -c 1 -b 16 -e signed -t raw "$root/chunk.raw" synth 0.1 sine 440 vol 0.5
setsid bash -c 'while :; do cat "$1"; sleep 0.1; done >"$2"' _ "$root/chunk.raw" "$root/tone.fifo" </dev/null 2>/dev/null &
pids+=("-$!")
waitfor "pactl list short sources | grep -q mic_tone"
waitfor "pactl set-default-source mic_usb"
waitfor "pactl set-source-mute mic_builtin 1"
services_ready
"$@"
