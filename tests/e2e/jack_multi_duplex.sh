#!/usr/bin/env bash
# The multi-stream tools with an input that is the output device: the device
# opens once, as one duplex stream (one client, capture and playback ports
# both on the device), runs until Ctrl+C and is closed once. SnBlend mixes a
# file into it, SnBundle puts a file beside it, SnChain follows a file with
# it, SnCompare subtracts it from a file; SnBranch copies it to the device and
# to a file as well, SnUnbundle splits its channels between them. The duplex
# device keeps the channel count of its input in both directions.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
sn_devices dev=loopback
sox -D -n -r 48000 -b 16 -c 2 "$work/tone.wav" synth 1 sine 440
sox -D -n -r 48000 -b 16 -c 1 "$work/mono.wav" synth 1 sine 440
sox -D -n -r 48000 -b 16 -c 2 "$work/long.wav" synth 60 sine 440

# duplex NAME TOOL ARGS...: runs the tool, checks its ports and its end.
duplex() {
  sn_duplex "$@"
  sn_wait_for_no_clients
  echo "ok $1"
}

duplex blend "$SN_BIN/SnBlend" -i:wav "$work/tone.wav" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2
grep -qx "in:  $work/tone.wav" "$work/blend.out" && grep -qx 'in:  loopback' "$work/blend.out" &&
  grep -qx 'out: loopback' "$work/blend.out" || fail "blend: in/out lines: $(cat "$work/blend.out")"

duplex branch "$SN_BIN/SnBranch" -i:dev "$dev" -o:dev "$dev" -o:wav "$work/copy.wav" -sr 48000 -c 2
frames=$(soxi -s "$work/copy.wav") || fail "branch: the copy is no WAVE file"
[ "$frames" -gt 0 ] || fail "branch: the copy holds no frames"
[ "$(soxi -r "$work/copy.wav")" = 48000 ] && [ "$(soxi -c "$work/copy.wav")" = 2 ] ||
  fail "branch: copy format"

duplex_in=1 duplex_out=1 duplex bundle "$SN_BIN/SnBundle" -i:wav "$work/mono.wav" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 1
duplex chain "$SN_BIN/SnChain" -i:wav "$work/tone.wav" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2
duplex compare "$SN_BIN/SnCompare" -i:wav "$work/long.wav" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2
! grep -q 'than' "$work/compare.out" || fail "compare: a length verdict after Ctrl+C: $(cat "$work/compare.out")"

duplex unbundle "$SN_BIN/SnUnbundle" -i:dev "$dev" -o:dev "$dev" -o:wav "$work/right.wav" -sr 48000 -c 2
frames=$(soxi -s "$work/right.wav") || fail "unbundle: the second channel is no WAVE file"
[ "$frames" -gt 0 ] && [ "$(soxi -c "$work/right.wav")" = 1 ] || fail "unbundle: second channel: $frames frames"
