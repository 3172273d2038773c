#!/usr/bin/env bash
# The same device named as input and output runs as one duplex stream.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
dev=$(sn_device_number loopback)

"$tool" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2 >"$work/out" 2>"$work/err" &
pid=$!
sn_wait_for_device
sleep 0.8
# One client, its capture and playback ports both on the loopback device.
jack_lsp -c >"$work/ports"
sn_interrupt
[ "$rc" = 0 ] || fail "exit $rc: $(cat "$work/err")"
sn_expect_user_break "$work/err" || fail "stderr: $(cat "$work/err")"
grep -qx 'in:  loopback' "$work/out" && grep -qx 'out: loopback' "$work/out" || fail "in/out lines"
python3 - "$work/ports" <<'PY'
import sys
links, port = {}, None
for line in open(sys.argv[1]):
    if line.startswith(" "):
        links.setdefault(port, []).append(line.strip())
    else:
        port = line.strip()
ours = {p: l for p, l in links.items() if p.startswith("PortAudio:")}
assert sorted(ours) == ["PortAudio:in_0", "PortAudio:in_1", "PortAudio:out_0", "PortAudio:out_1"], ours
assert ours["PortAudio:in_0"] == ["loopback:capture_1"], ours
assert ours["PortAudio:out_1"] == ["loopback:playback_2"], ours
PY
echo ok
