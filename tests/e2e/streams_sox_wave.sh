#!/usr/bin/env bash
# WAVE files exchanged with sox: what sox writes is read sample-exactly, what
# SnRateConv writes (equal-rate copies, depth changes) sox reads back.
set -euo pipefail
command -v sox >/dev/null || { echo "sox is missing (scripts/deps.sh installs it)" >&2; exit 1; }
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
R="$SN_BIN/SnRateConv"
# Samples of a WAVE file as sox decodes them, in a given encoding.
samples() { sox "$1" ${2:-} -t raw -; }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

# Every depth sox writes, mono to 8 channels (sox writes the extensible
# format for more than 2 channels or more than 16 bits, with a channel mask
# from 4 channels on).
while read -r ch enc; do
  rm -f in.wav out.wav
  sox -n -r 8000 $enc -c "$ch" in.wav synth 0.05 sine 300 sine 700 noise gain -1
  "$R" in.wav -o out.wav >log.txt 2>&1 || fail "copy of $enc/$ch: $(cat log.txt)"
  cmp -s <(samples in.wav) <(samples out.wav) || fail "samples differ for $enc, $ch channels"
  # The channel mask survives; with a mask the output is extensible.
  if [ "$(le16 in.wav 20)" = 65534 ] && [ "$(le32 in.wav 40)" != 0 ]; then
    [ "$(le16 out.wav 20)" = 65534 ] && [ "$(le32 out.wav 40)" = "$(le32 in.wav 40)" ] ||
      fail "mask lost for $enc/$ch"
  fi
done <<'CASES'
1 -b 8
2 -b 16
3 -b 24
8 -b 24
6 -b 32
4 -e floating-point -b 32
8 -e floating-point -b 64
CASES

# A 16-bit stereo file without mask: 16-byte format, data at 44; "-cmask"
# forces the extensible form with data at 68.
sox -n -r 44100 -b 16 -c 2 -t wavpcm in16.wav synth 0.2 sine 1000 gain -3
"$R" in16.wav -o plain.wav >/dev/null
[ "$(le32 plain.wav 16)" = 16 ] && [ "$(le32 plain.wav 40)" = "$(($(stat -c %s plain.wav) - 44))" ] ||
  fail "plain header"
"$R" in16.wav -o masked.wav -cmask x3 >/dev/null
[ "$(le32 masked.wav 16)" = 40 ] && [ "$(le32 masked.wav 40)" = 3 ] &&
  [ "$(le32 masked.wav 64)" = "$(($(stat -c %s masked.wav) - 68))" ] || fail "masked header"
cmp -s <(samples in16.wav) <(samples masked.wav) || fail "masked samples"

# Depth changes are exact powers of two, as sox's own conversions are.
"$R" in16.wav -o d24.wav -bo 24 >/dev/null
cmp -s <(samples in16.wav "-b 24") <(samples d24.wav) || fail "16 to 24 bits"
"$R" d24.wav -o back16.wav -bo 16 >/dev/null
cmp -s <(samples in16.wav) <(samples back16.wav) || fail "24 back to 16 bits"
"$R" in16.wav -o f32.wav -bo F32 >/dev/null
[ "$(le16 f32.wav 20)" = 3 ] || fail "F32 tag"
cmp -s <(samples in16.wav "-e floating-point -b 32") <(samples f32.wav) || fail "16 bits to F32"
"$R" f32.wav -o f64.wav -bo F64 >/dev/null
cmp -s <(samples f32.wav "-e floating-point -b 64") <(samples f64.wav) || fail "F32 to F64"
"$R" f32.wav -o i16.wav -bo 16 >/dev/null
cmp -s <(samples in16.wav) <(samples i16.wav) || fail "F32 back to 16 bits"

# Gain and offset: sox's "vol 0.5" of a file whose samples are all even is
# exact, so both tools must agree bit for bit.
sox -n -r 22050 -b 16 -c 2 src.wav synth 0.3 sine 440 gain -8
"$R" src.wav -o double.wav -a 2 >/dev/null   # every sample even now
sox -D double.wav half_sox.wav vol 0.5
"$R" double.wav -o half_sn.wav -a 0.5 >/dev/null
cmp -s <(samples half_sox.wav) <(samples half_sn.wav) || fail "gain 0.5 differs from sox"

# Offset before gain, depth scaling last: 1000 + 100, times 2, times 256.
printf '1000\n-1000\n' >one.txt
"$R" -i:tab one.txt -c 1 -bi 16 -sr 44100 -dc 100 -a 2 -bo 24 -o:tab two.txt >/dev/null
[ "$(cat two.txt)" = "$(printf '563200\n-460800')" ] || fail "offset/gain/depth order: $(cat two.txt)"
echo ok
