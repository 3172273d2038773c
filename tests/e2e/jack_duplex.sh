#!/usr/bin/env bash
# The same device named as input and output runs as one duplex stream.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
sn_devices dev=loopback

# One client, its capture and playback ports both on the loopback device.
sn_duplex duplex "$tool" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2
grep -qx 'in:  loopback' "$work/duplex.out" && grep -qx 'out: loopback' "$work/duplex.out" || fail "in/out lines"
echo ok
