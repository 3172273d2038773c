#!/usr/bin/env bash
# SnCapture on an audio server that stops answering (frozen by SIGSTOP, as a
# server stuck in the kernel or under a debugger is): stopped moments later
# by Cancel (Escape), a termination request, Ctrl+C or a hang-up, it ends
# within seconds as it ends on a server that answers: exit code 0 and
# nothing on its streams. This part: idle, and with the device dialog open;
# then, in process, a device change on a frozen server and the device
# dialog's OK after the server died. jack_capture_frozen_take.sh runs the
# cases of a running take (SN_FROZEN_PART=take): its file complete with the
# frames that came, and the display lost while recording, which ends it
# with its line and exit 1. Each case has a private server of its own,
# resumed and killed after it.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
export HOME="$work"
# A sanitizer build reports the suppressed leaks of the GUI library's own
# libraries at exit; the program's streams stay its own.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
cd "$work"
pid=
sn_at_exit '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null'
. "$SN_SOURCE/tests/e2e/support/jack_dying.sh"
# A frozen server takes no signal but SIGKILL until it is resumed.
sn_at_exit '[ -z "$server" ] || kill -CONT "$server" 2>/dev/null'
# end_server: the case's server resumed and killed; a test that killed it
# itself leaves it to be reaped.
end_server() {
  kill -CONT "$server" 2>/dev/null || true
  kill -KILL "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}
sn_start_xvfb 1280x1024x24
export DISPLAY="$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The bound on a stop: the hang it guards against lasted as long as the
# server stayed frozen (a minute and more).
limit=15

# window TITLE: the program's ($pid) visible window of that title, once it
# has stayed the same for a moment (Qt may replace a window just shown).
# xdotool takes a window that meets any one condition unless told --all.
window() {
  local w= last=
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || fail "$name: the program ended early: $(cat "err_$name")"
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && [ "$w" = "$last" ] && { echo "$w"; return 0; }
    last=$w
    sleep 0.1
  done
  fail "$name: no window $1"
}
# key WINDOW KEY: a key that closes its window leaves xdotool without the
# window for the key's release; that is no failure.
key() { xdotool key --window "$1" "$2" 2>/dev/null || true; }

# A take whose header's sizes are those of its file, with at least 0.3 s.
check_take() {  # file
  python3 - "$1" "$name" <<'PY' || fail "$name: the take is not complete"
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

# frozen NAME STATE STOP: SnCapture on a private server, in STATE (idle,
# record: a take running, dialog: the device dialog open); the server
# freezes, and STOP (escape: Escape as Stop and Cancel; TERM, INT, HUP: that
# signal; windowkill: the window killed) ends the program within $limit s.
frozen() {
  name=$1
  local state=$2 stop=$3 main box t0 ended
  sn_start_dying_server "$name"
  printf '[LastValues]\nDeviceIndex=%d\nSampleRate=48000\nNumberChannels=2\nBitDepth=16\nFileRecord=%s/%s.wav\n' \
    "$((dev - 1))" "$work" "$name" >"$HOME/SnCapture.ini"
  "$SN_BIN/SnCapture" >"out_$name" 2>"err_$name" &
  pid=$!
  sn_wait_for_device
  main=$(window SnCapture)
  case $state in
    record)
      key "$main" Return
      for _ in $(seq 1 100); do [ -s "${name}_0001.wav" ] && break; sleep 0.05; done
      [ -s "${name}_0001.wav" ] || fail "$name: no take"
      sleep 1 ;;
    dialog)
      key "$main" alt+d
      box=$(window "Audio Parameters") ;;
  esac
  kill -STOP "$server"
  sleep 0.5
  t0=$(date +%s%N)
  case $stop in
    escape)
      if [ "$state" = dialog ]; then
        key "$box" Escape
        for _ in $(seq 1 50); do
          xdotool search --all --onlyvisible --pid "$pid" --name "^Audio Parameters\$" >/dev/null 2>&1 || break
          sleep 0.1
        done
        sleep 0.2
      fi
      # Stop: the take ends (its header is written last), then Cancel.
      if [ "$state" = record ]; then
        key "$main" Escape
        for _ in $(seq 1 $((limit * 10))); do
          python3 -c 'import os, struct, sys
f = sys.argv[1]
sys.exit(struct.unpack("<I", open(f, "rb").read(8)[4:])[0] != os.path.getsize(f) - 8)' \
            "${name}_0001.wav" 2>/dev/null && break
          sleep 0.1
        done
      fi
      key "$main" Escape ;;
    windowkill) xdotool windowkill "$main" ;;
    *) kill -"$stop" "$pid" ;;
  esac
  ended=yes
  for _ in $(seq 1 $((limit * 20))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && ended=no
  if [ $ended = no ]; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    end_server
    fail "$name: SnCapture still ran $limit s after the stop on a frozen server"
  fi
  rc=0
  wait "$pid" || rc=$?
  pid=
  end_server
  echo "$name: ended $(( ($(date +%s%N) - t0) / 1000000 )) ms after the stop"
  if [ "$stop" = windowkill ]; then
    [ "$rc" = 1 ] || fail "$name: exit $rc: $(cat "err_$name")"
    [ "$(cat "err_$name")" = "SnCapture: the display was lost; the recording was stopped; $work/${name}_0001.wav holds the frames recorded before." ] ||
      fail "$name: stderr: $(cat "err_$name")"
  else
    [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "err_$name")"
    [ ! -s "err_$name" ] || fail "$name: stderr: $(cat "err_$name")"
  fi
  [ ! -s "out_$name" ] || fail "$name: stdout: $(cat "out_$name")"
  if [ "$state" = record ]; then check_take "${name}_0001.wav"; fi
}

if [ "${SN_FROZEN_PART:-idle}" = take ]; then
  frozen record_escape record escape
  frozen record_int record INT
  frozen record_hup record HUP
  echo "ok recording: Stop and Cancel, Ctrl+C and a hang-up end it with the take complete"
  frozen record_windowkill record windowkill
  echo "ok the display lost while recording ends it with its line"
  exit 0
fi

frozen idle_escape idle escape
frozen idle_term idle TERM
frozen idle_hup idle HUP
echo "ok idle: Cancel, a termination request and a hang-up end it"
frozen dialog_escape dialog escape
frozen dialog_term dialog TERM
echo "ok the device dialog open: Escape and Cancel, or a termination request, end it"

# In process: the dialog's own paths, each test on a server of its own.
for test in ADeviceChangeOnAFrozenServerEndsWithinSeconds DeviceDialogOkAfterTheServerDiedSaysTheDeviceStoppedResponding; do
  name=$test
  sn_start_dying_server "$test"
  rc=0
  SN_CAPTURE_FROZEN_SERVER=$server QT_QPA_PLATFORM=offscreen timeout -s KILL 40 "$SN_BIN/test_gui" \
    --gtest_filter="TFrozenServer.$test" --gtest_brief=1 >"gtest_$test" 2>&1 || rc=$?
  end_server
  [ "$rc" = 0 ] || fail "$test: exit $rc: $(cat "gtest_$test")"
  grep -q 'PASSED.* 1 test' "gtest_$test" || fail "$test did not run: $(cat "gtest_$test")"
done
echo "ok a device change on a frozen server, and the device dialog after the server died"
