#!/usr/bin/env bash
# The window on a device stream: it reads the levels the audio callback
# writes while the tool plays, and goes away cleanly at the end and on Ctrl+C.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
export QT_QPA_PLATFORM=offscreen
sn_devices dev=loopback
sox -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 1 sine 440 gain -3
"$tool" "$work/tone.wav" -o:dev "$dev" -vumeter >"$work/out" 2>"$work/err" || fail "play: exit $?"
[ ! -s "$work/err" ] || fail "play: stderr: $(cat "$work/err")"

"$tool" -i:dev "$dev" -sr 48000 -o:dev "$dev" -vumeter:Duplex >"$work/out" 2>"$work/err" &
pid=$!
sn_wait_for_device
sleep 1
sn_break "$work/err" duplex
echo ok
