#!/usr/bin/env bash
# "-vumeter" on an X server that ends at any moment of the window's start:
# before the window finds the display, while the GUI library connects, while
# the window is made, or once it shows. The tool never pays for it: every run
# exits 0 with the output of a run without the window, says at most one of
# the window's lines, and never passes on the GUI library's own text (it
# aborted with "This application failed to start because no Qt platform
# plugin could be initialized", or crashed, leaving a header of zero sizes).
set -euo pipefail
tool="$SN_BIN/SnRateConv"
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work"

# 0.1 s of audio, then an input that stays open a while: the run lasts
# past every kill below. The window is on the display some 0.25 s after the
# start and counts as shown 0.3 s later, so the kills fall before the
# display is found, while the window is made, and (the last) once it shows.
head -c 17640 /dev/urandom >"$work/slow.raw"
args=(-i:raw /dev/stdin -sr 44100 -c 2 -bi 16)
"$tool" "${args[@]}" -o "$work/plain.wav" <"$work/slow.raw" >"$work/plain.out" 2>"$work/plain.err" \
  || fail "plain run: $(cat "$work/plain.err")"


lines=$'Warning: no display; running without the VU-meter window.
***  Cannot start the VU-meter window; running without it.
***  The VU-meter window lost its display; running on without it.'
declare -A seen=([none]=0)
for delay in 0.05 0.1 0.15 0.2 0.25 0.3 0.9; do
  for round in 1 2 3; do
    [ "$delay" != 0.9 ] || [ "$round" != 3 ] || continue
    name="kill $delay s, run $round"
    sn_start_xvfb
    rm -f "$work/out.wav"
    { cat "$work/slow.raw"; sleep 1.2; } |
      env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" \
        "$tool" "${args[@]}" -o "$work/out.wav" -vumeter >"$work/out.out" 2>"$work/out.err" &
    pid=$!
    sleep "$delay"
    sn_stop_xvfb
    rc=0; wait "$pid" || rc=$?
    [ "$rc" = 0 ] || fail "$name: exit $rc: $(cat "$work/out.err")"
    cmp -s "$work/plain.wav" "$work/out.wav" || fail "$name: output differs: $(cat "$work/out.err")"
    cmp -s "$work/plain.out" "$work/out.out" || fail "$name: standard output differs"
    if grep -qi 'qt' "$work/out.err"; then fail "$name: the GUI library speaks: $(cat "$work/out.err")"; fi
    n=$(wc -l <"$work/out.err")
    [ "$n" -le 1 ] || fail "$name: $n lines: $(cat "$work/out.err")"
    if [ "$n" = 1 ]; then
      grep -qxF -- "$(cat "$work/out.err")" <<<"$lines" || fail "$name: stderr: $(cat "$work/out.err")"
      line=$(cat "$work/out.err")
      seen[$line]=$((${seen[$line]:-0} + 1))
    else
      seen[none]=$((seen[none] + 1))
    fi
  done
done
for line in "${!seen[@]}"; do echo "${seen[$line]} x $line"; done
echo ok
