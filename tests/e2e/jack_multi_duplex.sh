#!/usr/bin/env bash
# The multi-stream tools with an input that is the output device: the device
# opens once, as one duplex stream (one client, capture and playback ports
# both on the device), runs until Ctrl+C and is closed once. SnBlend mixes a
# file into it; SnBranch copies it to the device and to a file as well.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
dev=$(sn_device_number loopback)
[ -n "$dev" ] || fail "no device loopback"
sox -D -n -r 48000 -b 16 -c 2 "$work/tone.wav" synth 1 sine 440

# duplex NAME TOOL ARGS...: runs the tool, checks its ports and its end.
duplex() {
  local name=$1; shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  sn_wait_for_device
  sleep 0.8
  jack_lsp -c >"$work/$name.ports"
  sn_interrupt
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$work/$name.err")"
  sn_expect_user_break "$work/$name.err" || fail "$name: stderr: $(cat "$work/$name.err")"
  python3 - "$work/$name.ports" "$name" <<'PY'
import sys
links, port = {}, None
for line in open(sys.argv[1]):
    if line.startswith(" "):
        links.setdefault(port, []).append(line.strip())
    else:
        port = line.strip()
ours = {p: l for p, l in links.items() if p.startswith("PortAudio")}
want = ["PortAudio:in_0", "PortAudio:in_1", "PortAudio:out_0", "PortAudio:out_1"]
assert sorted(ours) == want, (sys.argv[2], ours)
assert ours["PortAudio:in_1"] == ["loopback:capture_2"], (sys.argv[2], ours)
assert ours["PortAudio:out_0"] == ["loopback:playback_1"], (sys.argv[2], ours)
PY
  sn_wait_for_no_clients
  echo "ok $name"
}

duplex blend "$SN_BIN/SnBlend" -i:wav "$work/tone.wav" -i:dev "$dev" -o:dev "$dev" -sr 48000 -c 2
grep -qx "in:  $work/tone.wav" "$work/blend.out" && grep -qx 'in:  loopback' "$work/blend.out" &&
  grep -qx 'out: loopback' "$work/blend.out" || fail "blend: in/out lines: $(cat "$work/blend.out")"

duplex branch "$SN_BIN/SnBranch" -i:dev "$dev" -o:dev "$dev" -o:wav "$work/copy.wav" -sr 48000 -c 2
frames=$(soxi -s "$work/copy.wav") || fail "branch: the copy is no WAVE file"
[ "$frames" -gt 0 ] || fail "branch: the copy holds no frames"
[ "$(soxi -r "$work/copy.wav")" = 48000 ] && [ "$(soxi -c "$work/copy.wav")" = 2 ] ||
  fail "branch: copy format"
