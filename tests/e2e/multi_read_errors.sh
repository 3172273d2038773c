#!/usr/bin/env bash
# A damaged input fails the many-stream tools' runs as it fails a one-to-one
# run: a text stream on standard input that ends without its closing line,
# and a FLAC file cut in the middle, as the first input of SnBlend, SnBundle,
# SnChain and SnCompare and as the input of SnBranch and SnUnbundle. Each
# run ends with "File read error!" and exit code 1, and every output is a
# valid WAVE file that holds the frames read before the fault. A tool of
# several inputs names the one that failed on a second line.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
export HOME="$work"

sox -D -n -r 44100 -b 16 -c 2 a.wav synth 2 sine 440 sine 660 vol 0.4
# 30000 frames after the opening lines, and no closing line.
"$SN_BIN/SnRateConv" a.wav -stdout 2>/dev/null | head -n 30010 >cut.txt || true
flac -s -o a.flac a.wav
head -c $(( $(stat -c %s a.flac) / 2 )) a.flac >cut.flac

# valid_wave CASE FILE: sox reads at least 20000 frames, and the header's
# sizes describe the file exactly.
valid_wave() {
  local n
  n=$(soxi -s "$2") || fail "$1: sox cannot read $2"
  [ "$n" -ge 20000 ] || fail "$1: only $n frames in $2"
  python3 - "$2" "$n" <<'PY' || fail "$1: the header of $2 does not describe the file"
import struct, sys
name, n = sys.argv[1], int(sys.argv[2])
data = open(name, "rb").read()
assert data[:4] == b"RIFF" and struct.unpack("<I", data[4:8])[0] == len(data) - 8
at = data.index(b"data", 12)
align = struct.unpack("<H", data[32:34])[0]
assert struct.unpack("<I", data[at + 4:at + 8])[0] == n * align == len(data) - at - 8
PY
}

# NAME|COMMAND|NAMED: BAD stands for the damaged input; NAMED is 1 where the
# tool has several inputs, so that the failed one is named.
cases=(
  "blend|SnBlend -i:wav a.wav BAD -o:wav o1.wav|1"
  "bundle|SnBundle BAD -i:wav a.wav -o:wav o1.wav|1"
  "chain|SnChain BAD -i:wav a.wav -o:wav o1.wav|1"
  "compare|SnCompare BAD -i:wav a.wav -o:wav o1.wav|1"
  "branch|SnBranch BAD -o:wav o1.wav -o:wav o2.wav|0"
  "unbundle|SnUnbundle BAD -o:wav o1.wav -o:wav o2.wav|0"
)
for bad in -stdin "-i:flac cut.flac"; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name cmd named <<<"$c"
    name="$name ${bad%% *}"
    rm -f o1.wav o2.wav
    rc=0
    # shellcheck disable=SC2086
    "$SN_BIN"/${cmd/BAD/$bad} <cut.txt >out.txt 2>err.txt || rc=$?
    [ "$rc" = 1 ] || fail "$name: exit code $rc: $(cat err.txt)"
    want='***  File read error!'
    if [ "$named" = 1 ]; then
      place=1
      [[ $cmd != *"a.wav BAD"* ]] || place=2
      label="standard input"
      [ "$bad" = -stdin ] || label=cut.flac
      want="$want
***  input $place, $label: it ends early, cut short or damaged"
    fi
    [ "$(cat err.txt)" = "$want" ] || fail "$name: stderr: $(cat err.txt)"
    for f in o1.wav o2.wav; do
      [[ $cmd != *$f* ]] || valid_wave "$name" "$f"
    done
  done
done
echo ok
