#!/usr/bin/env bash
# SnCapture loses its display while no take runs: with its window idle, or
# with the device dialog, the file dialog or a message box open over it; the
# window is killed or the X server ends. Each time the program closes its
# audio stream (no client of it is left on the server), says so in one line
# and exits with 1. Then the X server ends at a row of moments while the
# program starts: it ends as it does without a display.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
. "$SN_SOURCE/tests/e2e/support/jack_env.sh"
sn_test_begin SnCapture
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

start_x() {
  sn_start_xvfb 1280x1024x24
  export DISPLAY="$display"
}
# The visible window of the program ($pid) named $1 once it stays the same
# for a moment (Qt may replace a window just after it first shows it).
window_of() {
  local w= last=
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || fail "$case: the program ended early: $(cat "$work/err")"
    w=$(xdotool search --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && [ "$w" = "$last" ] && break
    last=$w
    sleep 0.1
  done
  [ -n "$w" ] && [ "$w" = "$last" ] || fail "$case: no window $1"
  echo "$w"
}
# Presses $2 in the window named $1 until the window named $3 shows.
open_over() {
  local main w=
  main=$(window_of "$1")
  for _ in $(seq 1 10); do
    xdotool key --window "$main" "$2" 2>/dev/null || true
    for _ in $(seq 1 20); do
      w=$(xdotool search --onlyvisible --pid "$pid" --name "^$3\$" 2>/dev/null | head -1 || true)
      [ -n "$w" ] && break 2
      sleep 0.1
    done
  done
  [ -n "$w" ] || fail "$case: $2 opened no window $3"
  window_of "$3" >/dev/null
}

sn_devices dev=system
settings() {  # the file name of the recordings (empty: none chosen)
  printf '[LastValues]\nDeviceIndex=%d\nSampleRate=48000\nNumberChannels=2\nBitDepth=16\nFileRecord=%s\n' \
    "$((dev - 1))" "$1" >"$HOME/SnCapture.ini"
}

# open: what is open over the window; how: windowkill (the main window is
# killed) or server (the X server ends).
for open in idle device file box; do
  for how in windowkill server windowkill server; do
    case="$open/$how"
    if [ "$open" = box ]; then settings ""; else settings "$work/take"; fi
    start_x
    sn_wait_for_no_clients
    "$SN_BIN/SnCapture" >"$work/out" 2>"$work/err" &
    pid=$!
    sn_wait_for_device
    case $open in
      idle) window_of SnCapture >/dev/null ;;
      device) open_over SnCapture alt+d "Audio Parameters" ;;
      file) open_over SnCapture alt+f "Record Wave File" ;;
      box) open_over SnCapture Return Error ;;  # Record without a file name
    esac
    if [ "$how" = windowkill ]; then
      xdotool windowkill "$(window_of SnCapture)"
    else
      sn_stop_xvfb
    fi
    sn_wait_for_exit 30 "$case: the program did not end"
    [ "$rc" = 1 ] || fail "$case: exit $rc: $(cat "$work/err")"
    [ "$(cat "$work/err")" = "SnCapture: the display was lost." ] || fail "$case: stderr: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "$case: stdout: $(cat "$work/out")"
    # The stream was closed as the program ended, not left to the server.
    ports=$(sn_lsp) || fail "$case: the server does not answer"
    ! grep -q '^PortAudio' <<<"$ports" || fail "$case: a client of the program is left on the server"
    ls "$work"/take_*.wav >/dev/null 2>&1 && fail "$case: a recording was made"
    sn_stop_xvfb
  done
done

# The X server ends while the program starts: its no-display line and exit
# 1; once its window is up, the line of a lost display.
settings "$work/take"
nodisplay="SnCapture: no display; the recorder needs a graphical display."
for delay in 0.03 0.06 0.09 0.12 0.15 0.2 0.25 0.3 0.4 0.6; do
  for _ in 1 2; do
    case="start/$delay"
    start_x
    sn_wait_for_no_clients
    "$SN_BIN/SnCapture" >"$work/out" 2>"$work/err" &
    pid=$!
    sleep "$delay"
    sn_stop_xvfb
    sn_wait_for_exit 30 "$case: the program did not end"
    err=$(cat "$work/err")
    [ "$rc" = 1 ] || fail "$case: exit $rc: $err"
    [ "$err" = "$nodisplay" ] || [ "$err" = "SnCapture: the display was lost." ] || fail "$case: stderr: $err"
  done
done
sn_wait_for_no_clients
echo ok
