#!/usr/bin/env bash
# SnInspect under address-space and stack limits, offscreen and on an X
# server: every run either shows a working window or ends with
# "***  Memory error!" and exit 1; never a crash, an abort or a window that
# hangs while it draws. Limits so tight that the system loader cannot load
# the program's libraries fail before the program runs; they are told
# apart by the loader's own messages.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
prog="$SN_BIN/SnInspect"
export HOME="$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 0.5 sine 440

# Sanitizer builds reserve terabytes of address space and cannot run under
# a limit.
if ! (ulimit -v 4000000 && "$SN_BIN/SnList" "$work/in.wav" >/dev/null 2>&1); then
  echo "skipped: the programs cannot run under an address-space limit (sanitizer build)"
  exit 0
fi

pid=
sn_at_exit '[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null'
sn_start_xvfb
export DISPLAY="$display"

# Whether the program's main thread waits in the event loop (poll) rather
# than for a thread that never started (futex): a window that works.
idle() {
  local call
  call=$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null) || return 1
  [ "$call" = 7 ] || [ "$call" = 271 ]  # poll, ppoll
}
# Runs the program under `ulimit -s $1 -v $2` on platform $3 and sets
# `result`: "window" (it worked), "memory" (Memory error!), "loader" (the
# libraries could not be loaded), or fails.
run() {
  local case="$3 -s $1 -v $2" w= s= err
  result=
  if [ "$3" = x ]; then
    bash -c "ulimit -s $1 && ulimit -v $2 && exec \"$prog\" \"$work/in.wav\"" \
      >"$work/out" 2>"$work/err" &
  else
    QT_QPA_PLATFORM=offscreen bash -c "ulimit -s $1 && ulimit -v $2 && exec \"$prog\" \"$work/in.wav\"" \
      >"$work/out" 2>"$work/err" &
  fi
  pid=$!
  local last=
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    if [ "$3" = x ]; then
      # Qt may replace a window just after it first shows it.
      w=$(xdotool search --onlyvisible --pid "$pid" --name '^SnInspect$' 2>/dev/null | head -1 || true)
      [ -n "$w" ] && [ "$w" = "$last" ] && idle && break
      last=$w
    elif idle; then
      sleep 0.5
      idle && break
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    idle || fail "$case: the window hangs: $(cat "/proc/$pid/wchan" 2>/dev/null)"
    if [ "$3" = x ]; then
      # The statistics window too, then Escape ends both.
      for _ in $(seq 1 20); do
        xdotool key --window "$w" alt+s 2>/dev/null || true
        sleep 0.3
        s=$(xdotool search --onlyvisible --pid "$pid" --name '^WAV Statistics$' 2>/dev/null | head -1 || true)
        [ -n "$s" ] && break
      done
      [ -n "$s" ] || fail "$case: no statistics window"
      for _ in $(seq 1 20); do
        [ -n "$(xdotool search --onlyvisible --pid "$pid" --name '^WAV Statistics$' 2>/dev/null)" ] || break
        xdotool key --window "$s" Escape 2>/dev/null || true
        sleep 0.3
      done
      for _ in $(seq 1 30); do
        kill -0 "$pid" 2>/dev/null || break
        xdotool key --window "$w" Escape 2>/dev/null || true
        sleep 0.3
      done
      kill -0 "$pid" 2>/dev/null && fail "$case: Escape did not end the program"
      rc=0; wait "$pid" || rc=$?
      [ "$rc" = 0 ] || fail "$case: exit $rc after Escape: $(cat "$work/err")"
    else
      kill "$pid"
      wait "$pid" 2>/dev/null || true
    fi
    pid=
    [ ! -s "$work/err" ] || fail "$case: stderr of a working window: $(head -5 "$work/err")"
    result=window
    return
  fi
  rc=0; wait "$pid" || rc=$?
  pid=
  err=$(cat "$work/err")
  if [ "$rc" = 1 ] && [ "$err" = "***  Memory error!" ]; then
    result=memory
  elif { [ "$rc" = 127 ] && [[ "$err" == *"error while loading shared libraries"* ]]; } ||
       { [ "$rc" = 1 ] && [[ "$err" == *"libgomp: Out of memory"* ]]; }; then
    result=loader
  else
    fail "$case: exit $rc: $(printf '%s\n' "$err" | head -5)"
  fi
  [ ! -s "$work/out" ] || fail "$case: stdout: $(cat "$work/out")"
}

# Enough for the window on any machine: the program and its libraries, the
# window's room and a default stack for each thread Qt may start.
threads=$(($(nproc) + 4))
ample=$((400000 + threads * 8300))
for platform in offscreen x; do
  seen=" "
  # Below, across and above the bands where the window crashed or hung.
  for v in 70000 77000 77500 78000 78500 79000 80000 82000 84000 90000 100000 110000 120000 160000 \
           240000 "$ample"; do
    run 8192 "$v" "$platform"
    seen="$seen$result "
    # Up to well past the bands where the window crashed or hung, the
    # window's room is never there.
    if [ "$v" -le 120000 ] && [ "$result" = window ]; then
      fail "$platform -v $v: a window without its room"
    fi
  done
  [[ "$seen" == *" memory "* ]] || fail "$platform: no limit gave Memory error!:$seen"
  [ "$result" = window ] || fail "$platform -v $ample: no window"
  # Thread stacks count: small ones leave the window more room, huge ones
  # leave it none.
  run 1024 "$ample" "$platform"; [ "$result" = window ] || fail "$platform -s 1024: $result"
  run 900000 1000000 "$platform"; [ "$result" = memory ] || fail "$platform -s 900000 -v 1000000: $result"
  run 8192 unlimited "$platform"; [ "$result" = window ] || fail "$platform unlimited: $result"
  echo "$platform:$seen"
done
echo ok
