#!/usr/bin/env bash
# SnPeakFit: the report of the first pass for 16-bit, 24-bit and float
# inputs, the report-only run, the output's peak against "sox --norm", the
# target amplitude, offsets, a deeper output and the exit rules.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"
tool="$SN_BIN/SnPeakFit"

# Report lines of a report-only run (no output named): exit 0.
report() { "$tool" "$@" | grep -E '^(Peak|Gain)' | tr '\n' '|'; }
expect_report() {
  local want=$1; shift
  local got; got=$(report "$@") || fail "$*: exit $?"
  [ "$got" = "$want" ] || fail "$*: report '$got', want '$want'"
}
peak() { sox "$1" -n stats 2>&1 | awk '/^Max level/ { print $3 } '; }
samples() { sox "$1" -t raw -e signed -b 32 - | od -An -v -t d4 -w4 | awk '{ print $1 }'; }

# square NAME HEIGHT SOX-FORMAT...: a mono square wave of the given height
# (full scale 1), written exactly by sox from its text format.
square() {
  local name=$1 h=$2; shift 2
  awk -v h="$h" 'BEGIN { print "; Sample Rate 44100"; print "; Channels 1"
    for (i = 0; i < 4000; i++) printf "%d %s\n", i, (i % 400 < 200) ? h : -h }' >"$name.dat"
  sox -D "$name.dat" "$@" "$name.wav"
}
# A 16-bit square wave of height 16384: gain 32767/16384.
square sq16 0.5 -b 16
expect_report "Peak amplitude = 16384/32767|Gain           = 1.99994|" sq16.wav
# -32768 is above full scale: gain below 1.
square full16 -1 -b 16
expect_report "Peak amplitude = 32768/32767|Gain           = 0.999969|" full16.wav
# 24-bit and float inputs.
square sq24 0.25 -b 24
expect_report "Peak amplitude = 2097152/8388607|Gain           = 4|" sq24.wav
square sqf 0.5 -e floating-point -b 32
expect_report "Peak amplitude = 0.5/1.0|Gain           = 2|" sqf.wav
# Silence: peak 0, gain 1, the output equals the input.
sox -D -n -r 44100 -b 16 -c 2 silent.wav trim 0 0.1
expect_report "Peak amplitude = 0/32767|Gain           = 1|" silent.wav
"$tool" silent.wav silent_out.wav >/dev/null || fail "silent copy"
cmp -s <(samples silent.wav) <(samples silent_out.wav) || fail "silence is not copied as it is"
# The gain line shows the first channel's target.
expect_report "Peak amplitude = 16384/32767|Gain           = 0.999969|" sq16.wav -a 0.5
echo "ok reports"

# Only options: the banner and exit 0; an output without an input: refused.
out=$("$tool" -a 0.5) || fail "options only: exit $?"
[ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || fail "options only printed more than the banner: $out"
rc=0; "$tool" -o x.wav 2>err >/dev/null || rc=$?
[ $rc = 1 ] && grep -q "Input file is missing!" err || fail "output without input: $rc $(cat err)"
# An existing output is refused after the report.
rc=0; "$tool" sq16.wav sq24.wav >out 2>err || rc=$?
[ $rc = 1 ] && grep -q "Output file already exists!" err && grep -q "^Peak amplitude" out ||
  fail "existing output: $rc"
echo "ok exits"

# The normalized output against sox --norm: the same peak, sample for sample
# within one step.
sox -D -n -r 44100 -b 16 -c 2 music.wav synth 2 sine 440 sine 660 vol 0.3
"$tool" music.wav norm.wav >/dev/null || fail "normalize"
sox -D --norm music.wav soxnorm.wav
paste <(samples norm.wav) <(samples soxnorm.wav) |
  awk '{ d = $1 - $2; if (d < 0) d = -d; if (d > 65536) { print; exit 1 } }' >/dev/null ||
  fail "normalized samples differ from sox --norm by more than one step"
[ "$(peak norm.wav)" = "$(peak soxnorm.wav)" ] || fail "peak $(peak norm.wav), sox $(peak soxnorm.wav)"
# Half the target amplitude, per-channel targets, offsets and a deeper output.
"$tool" music.wav half.wav -a 0.5 >/dev/null
p=$(peak half.wav); awk -v p="$p" 'BEGIN { exit !(p > 0.49 && p < 0.51) }' || fail "-a 0.5 peak $p"
"$tool" music.wav deep.wav -bo 24 >/dev/null
max=$(sox deep.wav -t raw -e signed -b 32 - | od -An -v -t d4 -w4 | awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m / 256 }')
[ "$max" = 8388352 ] || fail "-bo 24: peak $max, want 8388352 (32767 * 256)"
"$tool" music.wav lr.wav -a 1:0.5 >/dev/null
l=$(sox lr.wav -n remix 1 stats 2>&1 | awk '/^Max level/ { print $3 }')
r=$(sox lr.wav -n remix 2 stats 2>&1 | awk '/^Max level/ { print $3 }')
awk -v l="$l" -v r="$r" 'BEGIN { exit !(r > 0.49 * l && r < 0.51 * l) }' || fail "-a 1:0.5: $l $r"
# The offset takes part in the peak: 100 on a square of 16384 gives 16484.
expect_report "Peak amplitude = 16484/32767|Gain           = 1.98781|" sq16.wav -dc 100
echo "ok copies"
