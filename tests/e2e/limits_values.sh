#!/usr/bin/env bash
# Sizes and values from options and files: a size whose state no memory holds
# is refused before any output exists, an allocation that fails anyway ends
# with "Memory error!" and exit code 1 (never an abort), a value that is not
# finite is refused naming where it stands, and inputs (a gain WAVE, the
# target of a dangling link) are never overwritten by an output.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
B="$SN_BIN"

"$B/SnSynth" tone.wav -f 440 -length 1 >/dev/null

# Runs a program that must fail: exit code 1 and `pattern` (a fixed text) in
# its standard error, and no file `absent` afterwards.
refused() {
  local what=$1 pattern=$2 absent=$3
  shift 3
  [ -z "$absent" ] || rm -f "$absent"
  local rc=0
  "$@" >out.txt 2>err.txt || rc=$?
  [ "$rc" = 1 ] || fail "$what: exit $rc: $(cat err.txt)"
  grep -qF -- "$pattern" err.txt || fail "$what: message: $(cat err.txt)"
  [ -z "$absent" ] || [ ! -e "$absent" ] || fail "$what: $absent was created"
}

# Address-space limits show an allocation failing; sanitizer builds reserve
# terabytes of address space and cannot run under one.
limited=0
if (ulimit -v 1000000 && "$B/SnRateConv" tone.wav probe.wav >/dev/null 2>&1); then limited=1; fi
rm -f probe.wav

# ---- sizes asked for by options and files ----------------------------------
# Under a limit of the address space as a guard: a regression fails here
# instead of filling the machine's memory.
guard() { if [ "$limited" = 1 ]; then (ulimit -v 3000000 && "$@"); else "$@"; fi; }
limit='would take more than 1 GiB of memory!'
refused "SnSquash -rms" "-rms window of 1e+08 ms at 44100 Hz on 2 channels $limit" big.wav \
  guard "$B/SnSquash" tone.wav big.wav -rms 100000000
refused "SnAutoGain -rms" "$limit" big.wav guard "$B/SnAutoGain" tone.wav big.wav -rms 100000000
refused "SnOffsetBal -avg" "-avg window of" big.wav guard "$B/SnOffsetBal" tone.wav big.wav -avg 99999999999
# Within the limit the same options run.
"$B/SnSquash" tone.wav ok.wav -rms 2000 >/dev/null || fail "SnSquash -rms 2000"

# One long section among a thousand short ones: every stage keeps a history
# as long as the longest.
python3 - <<'EOF'
with open("long.dft", "w") as f:
    f.write("65536\n1\n" + "0\n" * 65535 + "1\n1\n")
    f.write("1\n1\n1\n1\n" * 1000)
EOF
refused "SnDifEq cascade" "A cascade of 1001 filter sections of up to 65536 coefficients on 2 channels $limit" \
  big.wav guard "$B/SnDifEq" tone.wav big.wav -filter long.dft

# A 4096-column matrix with imaginary parts: a transformer per channel.
python3 - <<'EOF'
n = 4096
with open("wide.txt", "w") as f:
    f.write(f"{n} 1\n" + "0 " * n + "\n" + "0.5 " + "0 " * (n - 1) + "\n")
EOF
"$B/SnGridText" wide.txt wide.mtx >/dev/null
refused "SnChanMap -tap" "A matrix chain 4096 channels wide with 1 transformers of 65536 taps" big.wav \
  guard "$B/SnChanMap" tone.wav big.wav -matrix wide.mtx -tap 65536

# ---- an allocation that fails anyway ---------------------------------------
if [ "$limited" = 1 ]; then
  # 10 minutes of window: within the state limit, beyond 300 MB of address
  # space. The output stays a valid (empty) WAVE file.
  refused "SnSquash out of memory" "***  Memory error!" "" \
    bash -c "ulimit -v 300000 && exec '$B/SnSquash' tone.wav mem.wav -rms 600000"
  "$B/SnList" mem.wav | grep -Eq '^Number of samples +0$' || fail "SnSquash out of memory: output header"
  # The converter's buffers for 128 channels beyond 100 MB of address
  # space (two channels fit): the pair is not refused, the memory is.
  sox -D -q -r 44100 -c 128 -n -b 16 many.wav synth 4410s sine 1000
  refused "SnRateConv out of memory" "***  Memory error!" "" \
    bash -c "ulimit -v 100000 && exec '$B/SnRateConv' many.wav mem.wav -sro 48000 -overwrite"
  grep -q "filter tables" err.txt && fail "SnRateConv out of memory: $(cat err.txt)"
  "$B/SnList" mem.wav | grep -Eq '^Number of samples +0$' || fail "SnRateConv out of memory: output header"
  sox -D -q many.wav two.wav remix 1 2
  (ulimit -v 100000 && "$B/SnRateConv" two.wav mem.wav -sro 48000 -overwrite >/dev/null) ||
    fail "SnRateConv 2 channels within 100 MB"
  # A utility reading a text larger than its memory.
  rc=0
  (ulimit -v 150000 && head -c 300000000 /dev/zero | tr '\0' ' ' |
    "$B/SnGridText" /dev/stdin mem.mtx >/dev/null 2>err.txt) || rc=$?
  [ "$rc" = 1 ] && grep -qx '\*\*\*  Memory error!' err.txt || fail "SnGridText out of memory: $rc $(cat err.txt)"
  [ ! -e mem.mtx ] || fail "SnGridText out of memory: an output was created"
fi

# ---- values that are not finite --------------------------------------------
# Options: like any other invalid number, in every tool shape, whether the
# frame, the option table or a tool's own parser reads the value. LONG
# stands for a time of 400 digits, beyond a double's range.
long=$(printf '9%.0s' {1..400})
printf '100\n1e400\n' >inf.lst
while IFS='|' read -r what pattern args; do
  # shellcheck disable=SC2086
  refused "$what" "${pattern//LONG/$long}" big.wav "$B/"${args//LONG/$long}
done <<'EOF'
SnRateConv -a 1e400|***  Invalid gain: 1e400|SnRateConv tone.wav big.wav -a 1e400
SnRateConv -a dB 1e400|***  Invalid gain: 1e400|SnRateConv tone.wav big.wav -a dB 1e400
SnRateConv -a list|***  Invalid gain: 1:1e400|SnRateConv tone.wav big.wav -a 1:1e400
SnDownmix -dc 1e400|***  Invalid offset: 1e400|SnDownmix tone.wav big.wav -dc 1e400
SnSquash -a dB 1e400|***  Invalid gain: 1e400|SnSquash tone.wav big.wav -a dB 1e400
SnAutoGain -reflevel|***  Invalid reference level: 1e400|SnAutoGain tone.wav big.wav -reflevel dB 1e400
SnWiden -w|***  Invalid stereo base: 1e400|SnWiden tone.wav big.wav -w 1e400
SnBlend -a 1e400|***  Invalid gain: 1e400|SnBlend tone.wav tone.wav big.wav -a 1e400
SnPeakFit -a 1e400|***  Invalid gain: 1e400|SnPeakFit tone.wav big.wav -a 1e400
SnRateConv -dither|***  Invalid dither amplitude: 1e400|SnRateConv tone.wav big.wav -bo 8 -dither std:rect:1e400
SnWiden -mono|***  Invalid mono position: 1e400|SnWiden tone.wav big.wav -mono 1e400
SnSincRate -speed|***  Speed must be positive number!|SnSincRate tone.wav big.wav -speed 1e300/1e-300
SnSquash -rms attack|***  Invalid detector times: 10:1e400|SnSquash tone.wav big.wav -rms 10:1e400
SnOffsetBal -avg|***  Invalid detector times: 1e400|SnOffsetBal tone.wav big.wav -avg 1e400
SnChanMap -delay|***  Invalid delay: 0:1e400|SnChanMap tone.wav big.wav -delay 0:1e400
SnSynth -square|***  Invalid impulse width: 1e400|SnSynth big.wav -f 100 -square 1e400
SnSynth -flist|***  Invalid frequency in inf.lst: 1e400|SnSynth big.wav -flist inf.lst
SnMeasure -start|***  Invalid time: LONG|SnMeasure tone.wav -start LONG
SnExcerpt -length|***  Invalid time: LONG|SnExcerpt tone.wav big.wav -length LONG
SnBlend -length|***  Invalid time: 1:LONG|SnBlend tone.wav tone.wav big.wav -length 1:LONG
EOF
# A frame rate that is not finite is no rate: SnList shows the default.
"$B/SnList" tone.wav -fps:1e400 | grep -q '^SMPTE 23.976 fps' || fail "SnList -fps:1e400"

# Filter and matrix files: NaN or infinity in the exact (hexadecimal) block
# or beyond a double's range in decimal, named by file and line.
printf '#BINARY.01\n;comment\n#0001\n#7FF8000000000000\n#0001\n#3FF0000000000000\n' >nan.dft
printf '1\n1e400\n1\n1\n' >inf.dft
printf '#BINARY.01\n#0001\n#0001\n#3FF0000000000000\n#0000000000000000\n' >one.mtx
printf '#BINARY.01\n#0001\n#0001\n#7FF0000000000000\n#0000000000000000\n' >inf.mtx
refused "SnDifEq NaN" "***  Cannot load digital filter nan.dft: line 4 holds a coefficient that is not a finite number" \
  big.wav "$B/SnDifEq" tone.wav big.wav -filter nan.dft
refused "SnDifEq 1e400" "***  Cannot load digital filter inf.dft: line 2 holds" big.wav \
  "$B/SnDifEq" tone.wav big.wav -filter inf.dft
refused "SnChanMap inf" "***  Cannot load matrix file inf.mtx: line 4 holds a coefficient that is not a finite number" \
  big.wav "$B/SnChanMap" tone.wav big.wav -matrix inf.mtx
"$B/SnChanMap" tone.wav one.wav -matrix one.mtx >/dev/null || fail "SnChanMap finite matrix"
printf '1 2\n0.5\n1e400\n' >inf.txt
refused "SnGridText 1e400" "***  inf.txt, line 3: a value that is not a finite number!" inf.mtx2 \
  "$B/SnGridText" inf.txt inf.mtx2

# SnPeakFit: an infinite sample counts as 0, so the finite peak (0.5) sets
# the gain; a gain of 0 is refused.
python3 - <<'EOF'
import sys
sys.path.insert(0, __import__("os").environ["SN_SOURCE"] + "/tests/e2e/support")
import numpy as np, wavio
x = np.zeros((1000, 1))
x[10, 0] = 0.5
x[20, 0] = np.inf
wavio.write("inf.wav", x, 44100, kind="float")
EOF
"$B/SnPeakFit" inf.wav fit.wav >report.txt 2>err.txt || fail "SnPeakFit infinite sample: $(cat err.txt)"
grep -qx 'Gain           = 2' report.txt || fail "SnPeakFit infinite sample: $(cat report.txt)"
python3 - <<'EOF' || fail "SnPeakFit infinite sample: output"
import sys
sys.path.insert(0, __import__("os").environ["SN_SOURCE"] + "/tests/e2e/support")
import wavio
y, _ = wavio.read("fit.wav")
assert y[10, 0] == 1.0, y[10, 0]
EOF
refused "SnPeakFit gain 0" "***  Invalid normalization gain: 0" big.wav "$B/SnPeakFit" inf.wav big.wav -a 0

# ---- inputs that an output would overwrite ---------------------------------
# A file a tool reads besides its audio (gain WAVE or list, filter, matrix,
# frequency list) named as an output too, also by another name, with or
# without -overwrite: refused before any output is opened, the file kept.
cp tone.wav g.wav
printf '0 1\n' >g.txt
printf '1\n1\n1\n1\n' >f.dft
cp one.mtx m.mtx
printf '440\n' >f.txt
while IFS='|' read -r what side head tail; do
  before=$(md5sum <"$side")
  for out in "$side -overwrite" "./$side -overwrite" "-o:raw $side -overwrite" "$side"; do
    # shellcheck disable=SC2086  # the words of the case
    refused "$what ($out)" "***  Cannot convert file to itself!" "" "$B"/$head $out $tail </dev/null
    [ "$(md5sum <"$side")" = "$before" ] || fail "$what ($out): $side changed"
  done
done <<'CASES'
SnGainMap -awave|g.wav|SnGainMap tone.wav|-awave g.wav
SnGainMap -alist|g.txt|SnGainMap tone.wav|-alist g.txt
SnDifEq -filter|f.dft|SnDifEq tone.wav|-filter f.dft
SnChanMap -matrix|m.mtx|SnChanMap tone.wav|-matrix m.mtx
SnSynth -flist|f.txt|SnSynth|-flist f.txt -length 0.1
CASES

# A dangling link as the second output leads to the first.
ln -s first.wav link.wav
refused "SnBranch dangling link" "***  Cannot write to identical files/pipes/devices!" first.wav \
  "$B/SnBranch" tone.wav first.wav link.wav
refused "SnUnbundle dangling link" "***  Cannot write to identical files/pipes/devices!" first.wav \
  "$B/SnUnbundle" tone.wav first.wav link.wav
rm link.wav
mkdir sub
ln -s ../first.wav sub/link.wav
refused "SnBranch relative link" "***  Cannot write to identical files/pipes/devices!" first.wav \
  "$B/SnBranch" tone.wav sub/link.wav first.wav -overwrite

# ---- a WAVE file beyond 4 GiB ---------------------------------------------
# Written by the suite, its data size is saturated at 0xFFFFFFFF: the frames
# count from the file's length (sparse: no disk space taken).
python3 - <<'EOF'
import struct
frames = 600048000
fmt = struct.pack("<HHIIHH", 3, 2, 48000, 48000 * 8, 8, 32)
with open("huge.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", 0xFFFFFFFF))
    f.truncate(44 + frames * 8)
EOF
"$B/SnList" huge.wav >list.txt || fail "SnList huge: $(cat list.txt)"
grep -Eq '^Number of samples +600048000$' list.txt || fail "SnList huge: $(cat list.txt)"
grep -Eq '^Sound length +03:28:21.000$' list.txt || fail "SnList huge length: $(cat list.txt)"
"$B/SnList" huge.wav -tab >list.txt
grep -q $'\t600048000\t03:28:21.000' list.txt || fail "SnList -tab huge: $(cat list.txt)"

echo "limits_values: all passed"
