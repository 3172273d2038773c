#!/usr/bin/env bash
# Time options take a time only when the whole text is one ("1m30s" is not
# 90 s, nor 1 s), and a positive length that comes to no whole frame is
# refused where 0 would mean "to the end": exit 1, one message that names
# the text, no output created. An explicit 0 keeps its meaning.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
export HOME="$work"
cd "$work"

sox -n -r 44100 -c 2 -b 16 in.wav synth 2 sine 440
sox -n -r 44100 -c 2 -b 16 in2.wav synth 2 sine 660

# refused MESSAGE PROGRAM ARGS...: exit 1, exactly that error line, and
# no out.wav.
refused() {
  local msg=$1 rc=0
  shift
  rm -f out.wav
  "$SN_BIN/$1" "${@:2}" >stdout 2>err </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "$*: exit $rc, stderr $(cat err)"
  [ "$(cat err)" = "***  $msg" ] || fail "$*: stderr '$(cat err)', wanted '***  $msg'"
  [ ! -e out.wav ] || fail "$*: out.wav was created"
}

refused "Invalid time: 1m30s" SnExcerpt in.wav out.wav -start 1m30s
refused "Invalid time: 1:30x" SnExcerpt in.wav out.wav -length 1:30x
refused "Invalid time: 1::30" SnExcerpt in.wav out.wav -lpad 1::30
refused "Invalid time: -1" SnExcerpt in.wav out.wav -rpad -1
refused "Invalid time: 0.5s" SnMeasure in.wav -o out.wav -start 0.5s
refused "Invalid time: 2sec" SnMeasure in.wav -o out.wav -repeat 2sec
refused "Invalid time: 1e-3" SnBlend -i:wav in.wav -i:wav in2.wav -o:wav out.wav -start 1e-3
refused "Invalid time: 5s" SnSynth out.wav -f 440 -length 5s
refused "Invalid time: 1k" SnSynth out.wav -f 440 -separator 1k
# A frame count after a unit word must be a whole count, as before.
refused "Invalid frame count: 10.5" SnExcerpt in.wav out.wav -length smpl 10.5

short="-length 1e-05 is shorter than one frame at 44100 Hz (0 means to the end)"
refused "$short" SnExcerpt in.wav out.wav -length 0.00001
refused "$short" SnMeasure in.wav -o out.wav -length 0.00001
refused "$short" SnBlend -i:wav in.wav -i:wav in2.wav -o:wav out.wav -length 0.00001

frames() { soxi -s "$1"; }
# The forms that are times still work: 0:1 is one second, a length of
# one frame and more is that length, 0 is the whole rest.
"$SN_BIN/SnExcerpt" in.wav cut.wav -start 0:1 -length 0.5 >/dev/null
[ "$(frames cut.wav)" = 22050 ] || fail "-start 0:1 -length 0.5: $(frames cut.wav) frames"
# A time of five fields or more is read by its last four: 0:0:0:0:1 is 1 s.
"$SN_BIN/SnExcerpt" in.wav five.wav -start 0:0:0:0:1 >/dev/null
[ "$(frames five.wav)" = 44100 ] || fail "-start 0:0:0:0:1: $(frames five.wav) frames"
"$SN_BIN/SnExcerpt" in.wav one.wav -start 1 -length 0.0000227 >/dev/null
[ "$(frames one.wav)" = 1 ] || fail "-length of one frame: $(frames one.wav) frames"
"$SN_BIN/SnExcerpt" in.wav rest.wav -start 1.5 -length 0 >/dev/null
[ "$(frames rest.wav)" = 22050 ] || fail "-length 0: $(frames rest.wav) frames"
"$SN_BIN/SnMeasure" in.wav -length 0 -output m.txt >/dev/null
[ "$(wc -l <m.txt)" = 1 ] || fail "SnMeasure -length 0: $(cat m.txt)"
echo "ok times"
