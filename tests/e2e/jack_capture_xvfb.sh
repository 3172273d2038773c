#!/usr/bin/env bash
# SnCapture as a user runs it, on a display of its own and driven by key
# presses: the help box, then a recording of the test tone looped back on the
# JACK test server, the settings it keeps, and recordings ended by a
# termination request, by Ctrl+C and by the loss of the display.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin
sn_start_xvfb 1280x1024x24
export DISPLAY="$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Sends a key to the visible window named $1 of the program started in the
# background ($pid). Qt may still replace a window just after it first shows
# it, so the window must stay the same for a moment first. A key that closes
# its window makes xdotool report the release it could not deliver; the
# window gone is then the key's effect.
send_key() {
  local w= last=
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/err")"
    w=$(xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && [ "$w" = "$last" ] && break
    last=$w
    sleep 0.2
  done
  [ -n "$w" ] && [ "$w" = "$last" ] || fail "no window $1 for the key $2"
  xdotool key --window "$w" "$2" 2>/dev/null && return 0
  sleep 0.2
  if kill -0 "$pid" 2>/dev/null && xdotool getwindowname "$w" >/dev/null 2>&1; then
    fail "the key $2 did not reach the window $1"
  fi
}
wait_for_end() {
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  rc=0; wait "$pid" || rc=$?
  pid=
}

# -help shows the information box without touching the audio server.
"$SN_BIN/SnCapture" -help >"$work/out" 2>"$work/err" &
pid=$!
send_key SnCapture Return
sn_lsp | grep -q '^PortAudio' && fail "the help box opened the audio library"
wait_for_end
[ "$rc" = 0 ] || fail "help: exit $rc"

sn_devices dev=system
printf '; mine\n[LastValues]\nDeviceIndex=%d\nSampleRate=48000\nNumberChannels=2\nBitDepth=16\nFileRecord=%s/take.wav\n' \
  "$((dev - 1))" "$work" >"$HOME/SnCapture.ini"
echo keep >"$work/take_0001.wav"

"$SN_BIN/SnCapture" >"$work/out" 2>"$work/err" &
pid=$!
sn_wait_for_device
# PortAudio's outputs into its inputs: the tone comes back on both channels.
for c in 1 2; do
  out=$(sn_lsp PortAudio | grep ":out_" | sed -n "${c}p")
  in=$(sn_lsp PortAudio | grep ":in_" | sed -n "${c}p")
  sn_connect "$out" "$in"
done
send_key SnCapture alt+t   # test tone on
sleep 0.3
send_key SnCapture Return  # Record
sleep 1.5
send_key SnCapture Escape  # Stop
sleep 0.3
send_key SnCapture Escape  # Cancel ends the program
wait_for_end
[ "$rc" = 0 ] || fail "exit $rc: $(cat "$work/err")"
[ "$(cat "$work/take_0001.wav")" = keep ] || fail "an existing recording was touched"

python3 - "$work/take_0002.wav" <<'PY'
import sys, wave
import numpy as np
with wave.open(sys.argv[1]) as w:
    assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 48000)
    a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2).astype(float)
n = len(a)
# Recorded for 1.5 s by the wall clock; a late dummy server runs fewer periods.
assert 0.3 * 48000 <= n <= 3 * 48000, n
for c in range(2):
    x = a[:, c]
    # Level 10000 of 32767 (the default), one step of rounding through JACK.
    assert abs(np.max(np.abs(x)) - 10000) <= 2, np.max(np.abs(x))
    spectrum = np.abs(np.fft.rfft(x * np.hanning(n)))
    f = np.argmax(spectrum) * 48000 / n
    assert abs(f - 440) < 2, f
print("ok", n)
PY
grep -qx "FileRecord=$work/take" "$HOME/SnCapture.ini" || fail "settings: $(cat "$HOME/SnCapture.ini")"
grep -qx 'ChannelMask=xFFFFFFFF' "$HOME/SnCapture.ini" || fail "tone mask: $(cat "$HOME/SnCapture.ini")"
grep -qx '; mine' "$HOME/SnCapture.ini" || fail "a line of the user's was lost"
grep -qx 'DeviceName=system' "$HOME/SnCapture.ini" || fail "device name: $(cat "$HOME/SnCapture.ini")"

# A take whose sizes are those of its file, with at least 0.3 s recorded.
check_take() {  # file, case
  python3 - "$1" "$2" <<'PY'
import os, struct, sys, wave
name, case = sys.argv[1], sys.argv[2]
with open(name, "rb") as f:
    head = f.read(44)
size = os.path.getsize(name)
riff, data = struct.unpack_from("<I", head, 4)[0], struct.unpack_from("<I", head, 40)[0]
assert (riff, data) == (size - 8, size - 44), (case, riff, data, size)
with wave.open(name) as w:
    assert w.getnframes() >= 0.3 * 48000, (case, w.getnframes())
PY
}
# Starts the recorder and a recording into take number $take.
start_take() {
  sn_wait_for_no_clients
  "$SN_BIN/SnCapture" >"$work/out" 2>"$work/err" &
  pid=$!
  sn_wait_for_device
  # A file-size limit is not let kill it (SIGXFSZ ignored): a take's write
  # then fails as on a full disk.
  ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
  (((16#$ignored >> 24) & 1)) || fail "take $take: SIGXFSZ is not ignored ($ignored)"
  send_key SnCapture Return  # Record
  for _ in $(seq 1 200); do [ -s "$work/take_000$take.wav" ] && break; sleep 0.05; done
  sleep 1
}

# A termination request, Ctrl+C or a hang-up (the terminal it was started
# from closed) while recording ends the recording as Stop does, with a
# complete file, and then the program, as Cancel does. (A background job of
# a script starts with Ctrl+C ignored, as a program started from a desktop
# may: the recorder takes it all the same.)
take=3
for sig in TERM INT HUP; do
  start_take
  kill -"$sig" "$pid"
  sn_wait_for_exit 30 "SIG$sig: the program did not end"
  [ "$rc" = 0 ] || fail "SIG$sig: exit $rc: $(cat "$work/err")"
  check_take "$work/take_000$take.wav" "SIG$sig"
  take=$((take + 1))
done

# The display goes away while recording: the window is killed, or the X
# server ends (the last case: the display is gone after it). The recording
# ends as Stop ends it, with a complete file; the program says so and ends
# with an error.
for how in windowkill server; do
  start_take
  if [ "$how" = windowkill ]; then
    w=$(xdotool search --onlyvisible --pid "$pid" --name SnCapture 2>/dev/null | head -1 || true)
    [ -n "$w" ] || fail "$how: no window"
    xdotool windowkill "$w"
  else
    sn_stop_xvfb
  fi
  sn_wait_for_exit 30 "$how: the program did not end"
  [ "$rc" = 1 ] || fail "$how: exit $rc: $(cat "$work/err")"
  grep -qxF "SnCapture: the display was lost; the recording was stopped; $work/take_000$take.wav holds the frames recorded before." "$work/err" \
    || fail "$how: stderr: $(cat "$work/err")"
  check_take "$work/take_000$take.wav" "$how"
  take=$((take + 1))
done
echo ok
