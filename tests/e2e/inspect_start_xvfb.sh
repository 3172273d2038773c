#!/usr/bin/env bash
# The X server ends while SnInspect starts, at a row of moments from before
# Qt opens the display to after the window is up: the program ends as it
# does without a display (its own line, exit 1), or, once its window was
# up, with the line of a lost display; it never aborts or crashes, and
# never shows Qt's text.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
prog="$SN_BIN/SnInspect"
export HOME="$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
nodisplay="SnInspect: no display to show the window on (DISPLAY is not set or does not answer)."
lost="SnInspect: the display was lost."

sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 0.5 sine 440

pid=
sn_at_exit '[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null'
start_x() {
  sn_start_xvfb
  export DISPLAY="$display"
}

# The row covers the start-up of a quick machine (the window is up after
# about 0.15 s) and of a slow one; with and without a file (the usage box).
up=0 early=0
for delay in 0.02 0.04 0.06 0.08 0.09 0.1 0.11 0.12 0.13 0.14 0.16 0.18 0.2 0.25 0.3 0.5 0.8; do
  for args in "$work/in.wav" "$work/in.wav" ""; do
    case="$delay ${args:-usage}"
    start_x
    # shellcheck disable=SC2086
    "$prog" $args >"$work/out" 2>"$work/err" &
    pid=$!
    sleep "$delay"
    sn_stop_xvfb
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "$case: the program did not end"
    rc=0; wait "$pid" || rc=$?
    pid=
    err=$(cat "$work/err")
    [ "$rc" = 1 ] || fail "$case: exit $rc: $err"
    case $err in
      "$nodisplay") early=$((early + 1)) ;;
      "$lost") up=$((up + 1)) ;;
      *) fail "$case: stderr: $err" ;;
    esac
    [ ! -s "$work/out" ] || fail "$case: stdout: $(cat "$work/out")"
  done
done
echo "ok: $early ended before the window was up, $up after"
