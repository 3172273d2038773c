#!/usr/bin/env bash
# SnUnbundle against "sox in.wav out.wav remix N" on the same input, its
# automatic output names, "-pair" and "-co"; SnBranch outputs identical to
# the input, one of them on standard output.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

raw() { sox -D "$1" -t raw -; }
gen() {  # gen NAME CHANNELS BITS
  sox -D -q -n -r 44100 -b "$3" -c "$2" "$1.wav" synth 1 whitenoise sine 300 sine 500 sine 700 \
    sine 900 sine 1100 vol 0.5
}
run() { "$SN_BIN/$@" >/dev/null 2>err.txt || fail "$*: exit $?: $(cat err.txt)"; }
same_as_remix() {  # OUT INPUT REMIX...
  local out=$1 in=$2; shift 2
  sox -D "$in" ref.wav remix "$@"
  cmp -s <(raw "$out") <(raw ref.wav) || fail "$out differs from remix $*"
  [ "$(soxi -c "$out")" = "$(soxi -c ref.wav)" ] || fail "$out: $(soxi -c "$out") channels"
}

gen st 2 16
gen mo 1 16
gen six 6 24
gen five 5 16

# Automatic names: mono, stereo, multichannel, "-pair", "-co" completed.
run SnUnbundle st.wav
same_as_remix st_L.wav st.wav 1
same_as_remix st_R.wav st.wav 2
run SnUnbundle mo.wav
same_as_remix mo_M.wav mo.wav 1
run SnUnbundle six.wav
for k in 1 2 3 4 5 6; do same_as_remix "six_0$k.wav" six.wav "$k"; done
mkdir pairs && cp six.wav pairs/
run SnUnbundle pairs/six.wav -pair
same_as_remix pairs/six_01.wav six.wav 1 2
same_as_remix pairs/six_03.wav six.wav 5 6
[ ! -e pairs/six_04.wav ] || fail "-pair: a fourth output"
# Five channels in pairs: the third output's second channel is silent.
run SnUnbundle five.wav -pair
same_as_remix five_03.wav five.wav 5 0
mkdir co && cp six.wav co/
run SnUnbundle co/six.wav -co 2.7:1
same_as_remix co/six_01.wav six.wav 1 2
same_as_remix co/six_02.wav six.wav 3
same_as_remix co/six_05.wav six.wav 6
[ ! -e co/six_06.wav ] || fail "-co 2:1: a sixth output"
# A dot only in a folder name: nothing is cut.
mkdir take.old && cp st.wav take.old/take
run SnUnbundle take.old/take
same_as_remix take.old/take_L.wav st.wav 1
# A long path is no problem for the names.
long=$(printf 'd%.0s' $(seq 1 200))/$(printf 'e%.0s' $(seq 1 200))
mkdir -p "$long" && cp st.wav "$long/x.wav"
run SnUnbundle "$long/x.wav"
same_as_remix "$long/x_R.wav" st.wav 2
echo "ok automatic names"

# Named outputs: "-co 3" on a stereo input pads with 0, the second output
# (entry padded to 1) gets 0.
run SnUnbundle st.wav -o:wav a.wav -o:wav b.wav -co 3
same_as_remix a.wav st.wav 1 2 0
same_as_remix b.wav st.wav 0
# The outputs exist already: refused, the input stays closed.
if "$SN_BIN/SnUnbundle" st.wav >log.txt 2>&1; then fail "existing outputs overwritten"; fi
grep -q 'already exists' log.txt || fail "existing outputs: $(cat log.txt)"
# Invalid "-co" lists.
for co in 0 1:0 -1 1:0.5 100000; do
  if "$SN_BIN/SnUnbundle" st.wav -co "$co" -overwrite >log.txt 2>&1; then fail "-co $co accepted"; fi
  grep -q 'Invalid -co channel list!' log.txt || fail "-co $co: $(cat log.txt)"
done
echo "ok named outputs and refusals"

# SnBranch: every output carries the input's data unchanged, also a 24-bit
# input on standard output.
run SnBranch -i:wav six.wav -o:wav t1.wav -o:wav t2.wav -o:wav t3.wav -bo 16
for t in t1 t2 t3; do
  cmp -s <(raw $t.wav) <(raw six.wav) || fail "tee $t differs"
  [ "$(soxi -b $t.wav)" = 24 ] || fail "tee $t: $(soxi -b $t.wav) bits"
done
"$SN_BIN/SnBranch" -i:wav six.wav -o:wav f.wav -stdout 2>/dev/null | "$SN_BIN/SnExcerpt" -stdin s.wav >/dev/null
cmp -s <(raw f.wav) <(raw six.wav) || fail "tee file next to stdout"
cmp -s <(raw s.wav) <(raw six.wav) || fail "tee stdout"
# A second output that cannot be created: the run fails, nothing copied.
if "$SN_BIN/SnBranch" -i:wav st.wav -o:wav ok.wav -o:wav nodir/x.wav >log.txt 2>&1; then
  fail "tee with a bad output succeeded"
fi
grep -q 'Cannot open output!' log.txt || fail "tee bad output: $(cat log.txt)"
echo "ok tee"
