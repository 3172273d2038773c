#!/usr/bin/env bash
# Pairs the converter cannot handle end with two lines on standard error
# and exit code 1; the output is a valid WAVE file without frames.
set -uo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"

expect_refusal() {
  local in=$1 out=$2 second=$3
  sox -D -q -r "$in" -c 1 -n -b 16 "in_$in.wav" synth 0.1 sine 300
  "$SN_BIN/SnRateConv" "in_$in.wav" -o "out.wav" -sro "$out" -overwrite >stdout.txt 2>stderr.txt
  local rc=$?
  [ $rc = 1 ] || fail "$in -> $out exit code $rc"
  printf 'Resampling from %sHz to %sHz is not supported.\n%s\n' "$in" "$out" "$second" > want.txt
  diff want.txt stderr.txt || fail "$in -> $out message"
  [ "$(soxi -s out.wav)" = 0 ] || fail "$in -> $out output not empty"
  [ "$(od -An -t u4 -j 24 -N 4 out.wav | tr -d " ")" = "$out" ] || fail "$in -> $out output rate"
  echo "ok refused $in -> $out"
}

expect_refusal 5000 8000 "5000/gcd(5000,8000)=5 must be divided by 2 or 3."
expect_refusal 8000 5000 "5000/gcd(8000,5000)=5 must be divided by 2 or 3."
expect_refusal 10000000 10000002 \
  "10000000/gcd(10000000,10000002)=5000000 needs 1350MB of filter tables, more than 512MB."
# At 1 Hz nothing of the band is left: refused, not converted to silence.
# (sox cannot synthesize at 1 Hz, so that input is written here.)
python3 -c '
import struct, sys
data = struct.pack("<4h", 1000, -1000, 500, 0)
fmt = struct.pack("<HHIIHH", 1, 1, 1, 2, 2, 16)
body = b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open("in_1.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)'
"$SN_BIN/SnRateConv" in_1.wav -o out.wav -sro 8000 -overwrite >stdout.txt 2>stderr.txt
rc=$?
[ $rc = 1 ] || fail "1 -> 8000 exit code $rc"
printf 'Resampling from 1Hz to 8000Hz is not supported.\nSample rates must be from 2Hz to 2147483647Hz.\n' >want.txt
diff want.txt stderr.txt || fail "1 -> 8000 message"
echo "ok refused 1 -> 8000"
expect_refusal 8000 1 "Sample rates must be from 2Hz to 2147483647Hz."
# Down to a few hertz the first filter's transition band would reach below
# 0 Hz.
expect_refusal 44100 2 "The output rate must be at least twice the filter's transition width of 7.59Hz."

# Rates below 1 never reach the converter as a crash.
sox -D -q -r 44100 -c 1 -n -b 16 in.wav synth 0.1 sine 300
"$SN_BIN/SnRateConv" in.wav -o neg.wav -sro -1 >/dev/null 2>err.txt
rc=$?
[ $rc = 1 ] || fail "-sro -1 exit code $rc"
echo "ok -sro -1 refused: $(tr '\n' ' ' < err.txt)"
