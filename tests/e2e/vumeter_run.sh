#!/usr/bin/env bash
# "-vumeter": console tools start the window only at run time; the output is
# the same with and without the window, with a display (offscreen), without
# any display (one warning line), and from an installed copy of the suite.
set -euo pipefail
tool="$SN_BIN/SnRateConv"
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work"
banner="SnRateConv version"

# No console program links Qt; the window program does, and runs apart.
for prog in "$SN_BIN"/Sn*; do
  [ -x "$prog" ] || continue
  case "$(basename "$prog")" in SnCapture|SnInspect) continue ;; esac
  if ldd "$prog" | grep -i 'libQt' >/dev/null; then fail "$(basename "$prog") links Qt"; fi
done
window=$(find "$SN_BUILD/lib" -name sn_vumeter -type f | head -1)
[ -n "$window" ] && [ -x "$window" ] || fail "window program not built"
ldd "$window" | grep 'libQt6Widgets' >/dev/null || fail "the window program does not link Qt Widgets"

sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 2 sine 440 sine 660 gain -3
"$tool" "$work/in.wav" -o "$work/plain.wav" >/dev/null 2>"$work/err" || fail "plain run: $(cat "$work/err")"

run() {  # name, env..., then the tool's extra arguments after --
  local name=$1; shift
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  rc=0; env "${envs[@]}" "$@" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$work/$name.err")"
}

run offscreen QT_QPA_PLATFORM=offscreen -- "$tool" "$work/in.wav" -o "$work/offscreen.wav" -vumeter:Levels
[ ! -s "$work/offscreen.err" ] || fail "offscreen: stderr: $(cat "$work/offscreen.err")"
cmp "$work/plain.wav" "$work/offscreen.wav" || fail "offscreen: output differs"

run nodisplay -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -- "$tool" "$work/in.wav" -o "$work/nodisplay.wav" -vumeter
[ "$(cat "$work/nodisplay.err")" = "Warning: no display; running without the VU-meter window." ] \
  || fail "no display: stderr: $(cat "$work/nodisplay.err")"
cmp "$work/plain.wav" "$work/nodisplay.wav" || fail "no display: output differs"
grep -q "^$banner" "$work/nodisplay.out" || fail "no display: banner"

# The tool's side of the window (the shared block, the window's process and
# the thread that waits for it) is clean under valgrind, which runs the
# window program itself untraced. A failed run keeps its exit code with the
# window.
if ! ldd "$tool" | grep libasan >/dev/null; then
  sox -n -r 44100 -c 1 -b 16 "$work/short.wav" synth 0.2 sine 440
  run valgrind QT_QPA_PLATFORM=offscreen -- valgrind -q --error-exitcode=99 \
    "$tool" "$work/short.wav" -o "$work/short_out.wav" -vumeter
  [ ! -s "$work/valgrind.err" ] || fail "valgrind: $(cat "$work/valgrind.err")"
fi
rc=0; QT_QPA_PLATFORM=offscreen "$tool" "$work/in.wav" -stdout -vumeter >/dev/full 2>"$work/full.err" || rc=$?
[ "$rc" = 1 ] && grep -q "File write error!" "$work/full.err" || fail "write error with the window: exit $rc: $(cat "$work/full.err")"

# A nonsense rate must not make the meters of the window take gigabytes.
head -c 40000 /dev/urandom >"$work/in.raw"
(
  # (The address sanitizer reserves terabytes of address space up front.)
  ldd "$tool" | grep libasan >/dev/null || ulimit -v 2000000
  run bigrate QT_QPA_PLATFORM=offscreen -- "$tool" -i:raw "$work/in.raw" -sr 2147483647 -o:raw "$work/out.raw" -vumeter
)
cmp "$work/in.raw" "$work/out.raw" || fail "huge rate: output differs"

# The window is never worth the run. Its process takes threads of a sane
# stack size whatever the stack limit says, so a limit that reserves more
# than the address-space limit leaves neither refuses the window (it did)
# nor leaves it stuck waiting for a helper thread (it did): the window shows
# and the tool ends with its output. (vumeter_limits sweeps the limits.)
head -c 88200 /dev/urandom >"$work/slow.raw"
"$tool" -i:raw "$work/slow.raw" -sr 44100 -c 2 -bi 16 -o "$work/slow_plain.wav" >/dev/null
if ! ldd "$tool" | grep -E 'lib(a|t)san' >/dev/null; then
  limited() {  # name, stack limit in KiB, then the tool's arguments
    local name=$1 stack=$2; shift 2
    rc=0
    timeout -k 1 60 env QT_QPA_PLATFORM=offscreen bash -c \
      'ulimit -s "$0"; ulimit -v 1000000; exec "$@"' "$stack" "$tool" "$@" \
      >"$work/$name.out" 2>"$work/$name.err" || rc=$?
    [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$work/$name.err")"
  }
  limited hugestack 1048576 "$work/in.wav" -o "$work/hugestack.wav" -vumeter
  [ ! -s "$work/hugestack.err" ] || fail "huge stack limit: stderr: $(cat "$work/hugestack.err")"
  cmp "$work/plain.wav" "$work/hugestack.wav" || fail "huge stack limit: output differs"
  { cat "$work/slow.raw"; sleep 1.5; } |
    limited stuck 470000 -i:raw /dev/stdin -sr 44100 -c 2 -bi 16 -o "$work/stuck.wav" -vumeter
  cmp "$work/slow_plain.wav" "$work/stuck.wav" || fail "stuck window: output differs"
fi

# The window's display goes away during the run: the window is killed, or
# the X server ends. The tool says so at once and runs on; the output is
# whole. Ctrl+C at a terminal (to the whole process group) reaches the tool
# only, which closes the window without a word; a tool that is killed takes
# its window with it. The tool's input stays open until the case has seen
# what it looks for (at most a minute), however long a loaded machine takes
# to show the window.
gone() {  # pid: ended (an orphan may stay a zombie a moment)
  [ ! -e "/proc/$1" ] || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}
refused="***  Cannot start the VU-meter window; running without it."
for how in windowkill server interrupt toolkilled; do
  for try in 1 2 3; do
    sn_start_xvfb
    rm -f "$work/lost.wav"
    rel="$work/release_${how}_$try"
    { cat "$work/slow.raw"; for _ in $(seq 1 1200); do [ -e "$rel" ] && break; sleep 0.05; done; } |
      setsid env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" \
        "$tool" -i:raw /dev/stdin -sr 44100 -c 2 -bi 16 -o "$work/lost.wav" -vumeter \
        >"$work/lost.out" 2>"$work/lost.err" &
    pid=$!
    w= child=
    for _ in $(seq 1 600); do
      child=$(pgrep -P "$pid" -x sn_vumeter || true)
      [ -z "$child" ] || w=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$child" 2>/dev/null | head -1 || true)
      [ -n "$w" ] && break
      grep -qF "$refused" "$work/lost.err" && break
      kill -0 "$pid" 2>/dev/null || fail "$how: the tool ended before its window showed: $(cat "$work/lost.err")"
      sleep 0.05
    done
    if [ -z "$w" ] && grep -qF "$refused" "$work/lost.err"; then
      # A machine under heavy load can keep the GUI library from its display
      # while it starts: a window that could not start, which the tool tells
      # and runs on without, its output whole. The case needs a window, so it
      # starts over.
      touch "$rel"
      rc=0; wait "$pid" || rc=$?
      [ "$rc" = 0 ] || fail "$how: window refused: exit $rc"
      cmp "$work/slow_plain.wav" "$work/lost.wav" || fail "$how: window refused: output differs"
      sn_stop_xvfb
      [ "$try" -lt 3 ] || fail "$how: the window could not start in 3 tries"
      continue
    fi
    [ -n "$w" ] || fail "$how: no window"
    # The window's process holds the block of levels and /dev/null, none of
    # the tool's descriptors (its input pipe here), and leaves no core file;
    # the GUI library never enters the tool's process.
    fds=$(find "/proc/$child/fd" -mindepth 1 -printf '%f %l\n' | sort -n)
    if echo "$fds" | grep -q 'pipe:'; then fail "$how: the window holds a pipe: $fds"; fi
    grep -E '^Max core file size +0 ' "/proc/$child/limits" >/dev/null || fail "$how: the window may dump core"
    if grep -i 'libQt' "/proc/$pid/maps" >/dev/null; then fail "$how: the tool's process maps Qt"; fi
    case $how in
      windowkill|server)
        # Past the window's start (it counts as shown after some 0.3 s on the
        # display, longer on a loaded machine): a loss before is a window that
        # could not start.
        sleep 2
        if [ "$how" = windowkill ]; then
          DISPLAY="$display" xdotool windowkill "$w"
        else
          sn_stop_xvfb
        fi
        # Told when it happens, not at the end of the run.
        for _ in $(seq 1 600); do [ -s "$work/lost.err" ] && break; sleep 0.05; done
        kill -0 "$pid" 2>/dev/null || fail "$how: the loss was told only at the end"
        touch "$rel"
        rc=0; wait "$pid" || rc=$?
        [ "$rc" = 0 ] || fail "$how: exit $rc: $(cat "$work/lost.err")"
        [ "$(cat "$work/lost.err")" = "***  The VU-meter window lost its display; running on without it." ] \
          || fail "$how: stderr: $(cat "$work/lost.err")"
        cmp "$work/slow_plain.wav" "$work/lost.wav" || fail "$how: output differs"
        ;;
      interrupt)
        kill -INT -- "-$pid"
        # The break is seen once the read that waits for input returns.
        touch "$rel"
        rc=0; wait "$pid" || rc=$?
        [ "$rc" = 0 ] || fail "$how: exit $rc: $(cat "$work/lost.err")"
        [ "$(cat "$work/lost.err")" = $'\nUser break (Ctrl+C signal)' ] || fail "$how: stderr: $(cat "$work/lost.err")"
        gone "$child" || fail "$how: the window outlived the tool"
        ;;
      toolkilled)
        kill -KILL "$pid"
        touch "$rel"  # the wait takes the whole pipeline
        wait "$pid" 2>/dev/null || true
        for _ in $(seq 1 40); do gone "$child" && break; sleep 0.05; done
        gone "$child" || fail "$how: the window outlived the tool"
        ;;
    esac
    touch "$rel"
    sn_stop_xvfb
    break
  done
done

# An installed copy finds its window program beside it.
cmake --install "$SN_BUILD" --prefix "$work/inst" >/dev/null || fail "install"
run installed QT_QPA_PLATFORM=offscreen -- "$work/inst/bin/SnRateConv" "$work/in.wav" -o "$work/inst.wav" -vumeter
[ ! -s "$work/installed.err" ] || fail "installed: stderr: $(cat "$work/installed.err")"
cmp "$work/plain.wav" "$work/inst.wav" || fail "installed: output differs"
# ... and says so when the window program is missing, running on all the same.
find "$work/inst" -name sn_vumeter -type f -delete
run nowindow QT_QPA_PLATFORM=offscreen -- "$work/inst/bin/SnRateConv" "$work/in.wav" -o "$work/nowindow.wav" -vumeter
[ "$(wc -l <"$work/nowindow.err")" = 1 ] && grep -q '^Warning: the VU-meter window cannot be loaded' "$work/nowindow.err" \
  || fail "no window program: stderr: $(cat "$work/nowindow.err")"
cmp "$work/plain.wav" "$work/nowindow.wav" || fail "no window program: output differs"
echo ok
