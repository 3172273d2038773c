#!/usr/bin/env bash
# SnSynth plays into a device of the private JACK server: a run of short
# segments (0.25 s, shorter than their two fades) ends at Ctrl+C with the
# break message and exit code 0, and a plain tone plays to its end.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin SnSynth
sn_devices dev=system

# Many short segments, so the run is still going when Ctrl+C comes.
freqs=$(seq 100 10 2000 | tr '\n' ' ')
# shellcheck disable=SC2086
"$tool" -o:dev "$dev" -sr 48000 -c 2 -length 0.25 -f $freqs >"$work/out" 2>"$work/err" &
pid=$!
sn_wait_for_device
sleep 0.4
sn_break "$work/err" "short segments"
echo "ok short segments end at Ctrl+C"

sn_wait_for_no_clients
start=$(date +%s%N)
"$tool" -o:dev "$dev" -sr 48000 -c 2 -f 440 -length 0.5 >"$work/out" 2>"$work/err" ||
  fail "tone: exit $?, $(cat "$work/err")"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed" -ge 400 ] || fail "tone: played in $elapsed ms"
grep -q '^       440 Hz$' "$work/out" || fail "tone: frequency list $(cat "$work/out")"
echo "ok tone played in $elapsed ms"
