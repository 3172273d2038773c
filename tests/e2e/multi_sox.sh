#!/usr/bin/env bash
# The many-to-one tools against sox on the same inputs: SnBlend against
# "sox -m", SnBundle against "sox -M", SnChain against sox concatenation;
# then the input-set rules (common rate, best depth, channel counts, masks,
# a missing input) as a table.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

gen() {  # gen NAME RATE BITS CHANNELS SECONDS [ENCODING]
  sox -D -q -n -r "$2" -b "$3" ${6:+-e $6} -c "$4" "$1.wav" synth "$5" whitenoise sine 300 vol 0.5
}
raw16() { sox -D "$1" -t raw -e signed -b "${2:-16}" -; }
gen a 44100 16 2 3
gen b 44100 16 2 5
gen m1 44100 16 1 2
gen m2 44100 16 1 3

run() {  # run TOOL ARGS... ; the tool must succeed
  "$SN_BIN/$@" >/dev/null 2>err.txt || fail "$*: exit $?: $(cat err.txt)"
}
exact() {  # exact OURS SOX
  cmp -s <(raw16 "$1") <(raw16 "$2") || fail "$1 differs from $2"
  [ "$(soxi -s "$1")" = "$(soxi -s "$2")" ] || fail "$1: $(soxi -s "$1") frames, sox $(soxi -s "$2")"
}

# sox rounds a half step up, we round it away from zero: one step at most.
run SnBlend -i:wav a.wav -i:wav b.wav -o:wav blend.wav
sox -D -m a.wav b.wav ref_blend.wav
[ "$(soxi -s blend.wav)" = "$(soxi -s ref_blend.wav)" ] || fail "blend length"
python3 - <<'PY' || fail "blend further than one step from sox -m"
import sys, wave, array
def pcm(name):
    w = wave.open(name); a = array.array('h'); a.frombytes(w.readframes(w.getnframes())); return a
x, y = pcm('blend.wav'), pcm('ref_blend.wav')
sys.exit(max(abs(p - q) for p, q in zip(x, y)) > 1)
PY
echo "ok blend ~ sox -m"

run SnBundle -i:wav m1.wav -i:wav m2.wav -o:wav bundle.wav
sox -D -M m1.wav m2.wav ref_bundle.wav
exact bundle.wav ref_bundle.wav
run SnBundle -i:wav a.wav -i:wav m2.wav -o:wav bundle3.wav
sox -D -M a.wav m2.wav ref_bundle3.wav
exact bundle3.wav ref_bundle3.wav
echo "ok bundle = sox -M"

gen c 44100 16 2 1
run SnChain -i:wav a.wav -i:wav b.wav -i:wav c.wav -o:wav chain.wav
sox -D a.wav b.wav c.wav ref_chain.wav
exact chain.wav ref_chain.wav
# A mono part of a stereo output has a silent right channel.
run SnChain -i:wav m1.wav -i:wav a.wav -o:wav chainm.wav
sox -D m1.wav -c 2 m1s.wav remix 1 0
sox -D m1s.wav a.wav ref_chainm.wav
exact chainm.wav ref_chainm.wav
echo "ok chain = sox concatenation"

# One input of SnBlend is the input unchanged; two identical inputs too.
run SnBlend -i:wav a.wav -o:wav one.wav
exact one.wav a.wav
run SnBlend -i:wav a.wav -i:wav a.wav -o:wav twice.wav
exact twice.wav a.wav
# "-start 1 -length 2": frames 44101 to 132300 of the mix.
run SnBlend -i:wav a.wav -i:wav a.wav -o:wav cut.wav -start 0:01 -length 2
sox -D a.wav ref_cut.wav trim 44100s 88200s
exact cut.wav ref_cut.wav
# Gain in dB applies after the mean: -6 dB of two inputs.
run SnBlend -i:wav a.wav -i:wav a.wav -o:wav gain.wav -a dB -6.0206 -bo F32
sox -D a.wav -e floating-point -b 32 ref_gain.wav vol 0.5
sox -m -v 1 gain.wav -v -1 ref_gain.wav -n stat 2>&1 | awk '/Maximum amplitude/ { exit !($3 < 1e-6) }' ||
  fail "gain -6 dB"
echo "ok blend cases"

# The input-set rules: tool, inputs, expected channels, bits, encoding, mask.
gen s24 44100 24 2 1
gen f32 44100 32 1 1 floating-point
gen f64 44100 64 1 1 floating-point
gen s8 44100 8 1 1 unsigned-integer
gen r48 48000 16 2 1
while read -r tool ins ch bits; do
  args=()
  for f in ${ins//,/ }; do args+=(-i:wav "$f.wav"); done
  rm -f out.wav
  run "$tool" "${args[@]}" -o:wav out.wav
  got="$(soxi -c out.wav) $(soxi -b out.wav)"
  [ "$got" = "$ch $bits" ] || fail "$tool $ins: $got, expected $ch $bits"
done <<'TABLE'
SnBlend a,s24 2 24
SnChain s24,f32 2 32
SnBundle f32,f64 2 64
SnBlend s8,m1 1 16
SnBlend m1,a 2 16
SnChain m1,a 2 16
SnBundle a,m1 3 16
SnBundle m1,m2,a,s24 6 24
TABLE
[ "$(soxi -e out.wav)" = "Signed Integer PCM" ] || fail "mixed 16/24 bundle not integer"
echo "ok best depth and channel table"

# Mixed rates and a missing input: refused, no output written.
for tool in SnBlend SnBundle SnChain; do
  rm -f out.wav
  if "$SN_BIN/$tool" -i:wav a.wav -i:wav c.wav -i:wav r48.wav -o:wav out.wav >/dev/null 2>log.txt; then
    fail "$tool: mixed rates accepted"
  fi
  [ "$(cat log.txt)" = "***  Unsupported WAVE format!
***  input 3, r48.wav: 48000 Hz, while input 1, a.wav, has 44100 Hz" ] || fail "$tool: $(cat log.txt)"
  [ ! -e out.wav ] || fail "$tool: output written on a rate error"
  if "$SN_BIN/$tool" -i:wav a.wav -i:wav c.wav -i:wav none.wav -o:wav out.wav >log.txt 2>&1; then
    fail "$tool: missing input accepted"
  fi
  grep -q 'Cannot open input!' log.txt || fail "$tool: $(cat log.txt)"
  [ ! -e out.wav ] || fail "$tool: output written with a missing input"
done
echo "ok refusals"

# Masks: SnChain takes the first non-zero one, SnBundle and SnBlend "-cmask".
mask() { python3 - "$1" <<'PY'
import sys, struct
d = open(sys.argv[1], 'rb').read(); i = d.find(b'fmt ')
size, tag = struct.unpack('<IH', d[i+4:i+10])
print(struct.unpack('<I', d[i+28:i+32])[0] if tag == 0xFFFE and size >= 40 else 0)
PY
}
run SnBundle -i:wav m1.wav -i:wav m2.wav -o:wav bm.wav -cmask x3
[ "$(mask bm.wav)" = 3 ] || fail "bundle -cmask: $(mask bm.wav)"
run SnBlend -i:wav m1.wav -i:wav m2.wav -o:wav blm.wav -cmask x4
[ "$(mask blm.wav)" = 4 ] || fail "blend -cmask: $(mask blm.wav)"
run SnChain -i:wav m1.wav -i:wav bm.wav -o:wav cm.wav
[ "$(mask cm.wav)" = 3 ] || fail "chain first mask: $(mask cm.wav)"
echo "ok masks"

# Through the suite's standard streams: standard input first, standard
# output last.
"$SN_BIN/SnExcerpt" a.wav -stdout 2>/dev/null | "$SN_BIN/SnChain" -stdin -i:wav b.wav -stdout 2>/dev/null |
  "$SN_BIN/SnExcerpt" -stdin piped.wav >/dev/null
sox -D a.wav b.wav ref_piped.wav
exact piped.wav ref_piped.wav
echo "ok pipes"

# SnCompare: a file against itself is silent; the length verdicts; the
# automatic "diff.wav" and its refusal when it exists; its own checks.
mkdir cmp && cp a.wav b.wav s24.wav m1.wav r48.wav cmp/ && cd cmp
"$SN_BIN/SnCompare" a.wav a.wav >log.txt 2>&1 || fail "compare self: $(cat log.txt)"
[ "$(soxi -s diff.wav)" = "$(soxi -s a.wav)" ] || fail "compare self: length"
[ -z "$(raw16 diff.wav | tr -d '\0')" ] || fail "compare self: not silent"
! grep -q 'than' log.txt || fail "compare self: verdict $(cat log.txt)"
if "$SN_BIN/SnCompare" a.wav b.wav >log.txt 2>&1; then fail "diff.wav overwritten"; fi
grep -q 'already exists' log.txt || fail "existing diff.wav: $(cat log.txt)"
"$SN_BIN/SnCompare" a.wav b.wav -overwrite >log.txt 2>&1 || fail "compare: $(cat log.txt)"
grep -qx 'a.wav is shorter than b.wav' log.txt || fail "shorter: $(cat log.txt)"
sox -D -m -v 1 a.wav -v -1 "|sox -D b.wav -p trim 0 3" -b 16 ref_diff.wav
[ "$(soxi -s diff.wav)" = 132300 ] || fail "shorter: $(soxi -s diff.wav) frames"
cmp -s <(raw16 diff.wav) <(raw16 ref_diff.wav) || fail "difference differs from sox"
"$SN_BIN/SnCompare" b.wav a.wav d2.wav >log.txt 2>&1 || fail "compare: $(cat log.txt)"
grep -qx 'b.wav is longer than a.wav' log.txt || fail "longer: $(cat log.txt)"
[ "$(soxi -s d2.wav)" = 132300 ] || fail "longer: $(soxi -s d2.wav) frames"
"$SN_BIN/SnCompare" a.wav s24.wav d3.wav >/dev/null 2>&1 || fail "16/24 compare"
[ "$(soxi -b d3.wav)" = 24 ] || fail "16/24 compare: $(soxi -b d3.wav) bits"
while IFS='|' read -r second message; do
  if "$SN_BIN/SnCompare" a.wav "$second" d4.wav >/dev/null 2>log.txt; then fail "compare $second accepted"; fi
  [ "$(cat log.txt)" = "$(printf "$message")" ] || fail "compare $second: $(cat log.txt)"
  [ ! -e d4.wav ] || fail "compare $second: output written"
done <<'TABLE'
r48.wav|***  Different sample rate!\n***  input 2, r48.wav: 48000 Hz, while input 1, a.wav, has 44100 Hz
m1.wav|***  Different number of channels!
none.wav|***  Cannot open input!\n***  input 2, none.wav: No such file or directory
TABLE
if "$SN_BIN/SnCompare" -i:wav a.wav >log.txt 2>&1; then fail "one input accepted"; fi
grep -q '2 input files are needed!' log.txt || fail "one input: $(cat log.txt)"
echo "ok compare"
