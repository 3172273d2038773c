#!/usr/bin/env bash
# SnInspect run as a user runs it: on an X server (Xvfb, no window manager),
# driven by key presses; the clipboard is read while the program still owns
# it. Copy in the main window and in the statistics window, then Escape.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
prog="$SN_BIN/SnInspect"
export HOME="$work"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Under the sanitizers the list of suppressed library leaks is no output.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"

sox -n -r 44100 -c 2 -b 16 "$work/take 1.wav" synth 1.5 sine 440 sine 660 gain -6

# Without any display the program says so and fails.
rc=0; env -u DISPLAY "$prog" "$work/take 1.wav" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || rc=$?
[ "$rc" = 1 ] && grep -q "no display" "$work/nodisplay.err" || fail "no display: exit $rc: $(cat "$work/nodisplay.err")"

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
pid=""
sn_at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
sn_at_exit 'kill "$xvfb" 2>/dev/null; wait 2>/dev/null'
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$(head -1 "$work/display")"

# Waits are long: on a loaded machine Qt may take many seconds to start. A
# key is pressed again every few seconds until its effect shows (a copy
# twice is the same copy; a second Alt+S reaches no window while the
# statistics window is open).
find_window() {  # the program's visible window with the given title, or nothing
  xdotool search --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1 || true
}
window() {  # waits for the window
  local w=""
  for _ in $(seq 600); do
    w=$(find_window "$1")
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "no window \"$1\""
  echo "$w"
}
press_for_window() {  # window, key, title of the window the key opens
  local w=""
  for _ in $(seq 20); do
    xdotool key --window "$1" "$2"
    for _ in $(seq 30); do
      w=$(find_window "$3")
      [ -n "$w" ] && break 2
      sleep 0.1
    done
  done
  [ -n "$w" ] || fail "$2 opened no window \"$3\""
  echo "$w"
}
press_for_clipboard() {  # window, key, the beginning of the text the key copies
  local text=""
  for _ in $(seq 20); do
    xdotool key --window "$1" "$2"
    for _ in $(seq 30); do
      text=$(xclip -o -selection clipboard 2>/dev/null) || true
      [[ "$text" == "$3"* ]] && break 2
      sleep 0.1
    done
  done
  printf '%s' "$text"
}

"$prog" -pal "$work/take 1.wav" 2>"$work/run.err" &
pid=$!
main=$(window SnInspect)
got=$(press_for_clipboard "$main" alt+c "File name")
want=$(printf '%s\n' \
  "File name	take 1.wav" "WAVEFORMATEX:	" "Format tag	0x0001 (PCM)" "Channels	2" \
  "Samples per second	44100" "Avg. bytes per second	176400" "Block align	4" "Bits per sample	16" \
  "DURATION:	" "Number of samples	66150" "Sound length	00:00:01.500" "SMPTE 25 fps	00:00:01:12" \
  "SMPTE 24 fps	00:00:01:12" "SMPTE 25 fps	00:00:01:12")
[ "$got" = "$want" ] || fail "main copy: $(printf '%s' "$got" | od -c | head -20)"

# Statistics, Copy with its header line, then back.
stat=$(press_for_window "$main" alt+s "WAV Statistics")
got=$(press_for_clipboard "$stat" alt+c "	Channel 1")
lines=$(printf '%s\n' "$got" | wc -l)
[ "$lines" = 5 ] && [[ "$(printf '%s\n' "$got" | head -1)" == $'\tChannel 1\tChannel 2' ]] \
  || fail "statistics copy: $got"
# The values are those SnList measures.
list=$("$SN_BIN/SnList" -stat "$work/take 1.wav")
for row in Minimum Maximum; do
  mine=$(printf '%s\n' "$got" | awk -F'\t' -v r="$row" '$1 == r { print $2 + 0, $3 + 0 }')
  theirs=$(printf '%s\n' "$list" | awk -v r="$row value" 'index($0, r) == 1 { print $3 + 0, $4 + 0 }')
  [ "$mine" = "$theirs" ] || fail "$row: SnInspect $mine, SnList $theirs"
done
for _ in $(seq 600); do
  [ -n "$(find_window "WAV Statistics")" ] || break
  xdotool key --window "$stat" Escape 2>/dev/null || true
  sleep 0.2
done
[ -z "$(find_window "WAV Statistics")" ] || fail "Escape left the statistics window open"
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  xdotool key --window "$main" Escape 2>/dev/null || true
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
rc=0; wait "$pid" || rc=$?
pid=""
[ "$rc" = 0 ] || fail "exit $rc: $(cat "$work/run.err")"
[ ! -s "$work/run.err" ] || fail "stderr: $(cat "$work/run.err")"
echo ok
