#!/usr/bin/env bash
# FLAC files made by the flac encoder are read by SnRateConv exactly: 8, 16
# and 24 bits, one to six channels, from a file and from standard input
# ("-i:flac /dev/stdin"); "-" is a file name like any other. Damaged and cut
# files end the run with "File read error!" and exit code 1, and the output
# keeps the frames before the damage.
set -euo pipefail
. "$SN_SOURCE/tests/e2e/support/common.sh"
cd "$work"
conv="$SN_BIN/SnRateConv"

raw() { sox "$1" -t raw -; }

# Starting a tool does not load libFLAC; opening a FLAC input does.
if ldd "$conv" | grep -q libFLAC; then fail "SnRateConv links libFLAC"; fi

# Each depth with one and two channels (libFLAC decodes a stereo pair
# through its own side-channel modes), each larger count once, at block
# sizes from a few frames to the encoder's largest usual one, so that the
# reader's copies cross block ends at every depth. Not the full cross
# product: the reader's code does not depend on depth and channel count
# together.
cases="8/1/4096 8/2/192 16/1/576 16/2/4096 24/1/1152 24/2/4608 24/3/4096 8/4/4096 16/5/192 24/6/1152"
for c in $cases; do
  IFS=/ read -r bits ch block <<<"$c"
  sox -D -q -r 44100 -c "$ch" -b "$bits" -n "s.wav" synth 0.4 whitenoise vol 0.9
  # Plain PCM (no extensible header) so flac takes every channel count.
  sox -D -q s.wav -t wavpcm "p.wav"
  flac -s -f --channel-map=none --blocksize="$block" -o s.flac p.wav 2>/dev/null
  "$conv" -i:flac s.flac -o file.wav -overwrite >/dev/null 2>err.txt || fail "$c: $(cat err.txt)"
  "$conv" -i:flac /dev/stdin -o stdin.wav -overwrite <s.flac >/dev/null 2>err.txt || fail "$c stdin: $(cat err.txt)"
  for out in file.wav stdin.wav; do
    cmp -s <(raw s.wav) <(raw "$out") || fail "$c $out: samples differ"
    [ "$(soxi -b "$out")/$(soxi -c "$out")/$(soxi -r "$out")" = "$bits/$ch/44100" ] ||
      fail "$c $out: format $(soxi -b "$out")/$(soxi -c "$out")/$(soxi -r "$out")"
  done
  echo "ok $bits bits, $ch channels, blocks of $block frames, file and standard input"
done

# Standard input may be a live pipe from the encoder: a stream whose header
# carries neither its length nor its MD5 signature.
sox -D -q -r 48000 -c 2 -b 16 -n long.wav synth 20 whitenoise vol 0.5
flac -s -f -o long.flac long.wav 2>/dev/null
flac -s -c long.wav 2>/dev/null | "$conv" -i:flac /dev/stdin -o piped.wav >/dev/null 2>err.txt ||
  fail "piped: $(cat err.txt)"
cmp -s <(raw long.wav) <(raw piped.wav) || fail "piped: samples differ"
echo "ok flac -c long.wav | SnRateConv -i:flac /dev/stdin"

# "-" names a file here, not standard input.
cp long.flac ./-
"$conv" -i:flac - -o dash.wav </dev/null >/dev/null 2>err.txt || fail "file -: $(cat err.txt)"
cmp -s <(raw long.wav) <(raw dash.wav) || fail "file -: samples differ"
rm ./-
echo "ok -i:flac - reads the file -"

size=$(stat -c %s long.flac)
python3 - "$size" <<'EOF'
import sys
size = int(sys.argv[1])
data = open("long.flac", "rb").read()
def save(name, d):
    open(name, "wb").write(d)
flip = bytearray(data); flip[size // 2] ^= 0x40
save("flip.flac", flip)
save("half.flac", data[: size // 2])
save("end.flac", data[:-5])
md5 = bytearray(data); md5[8 + 18] ^= 1
save("md5.flac", md5)
EOF
for bad in flip half end md5; do
  for source in file stdin; do
    if [ $source = file ]; then
      "$conv" -i:flac "$bad.flac" -o "$bad.wav" -overwrite >/dev/null 2>err.txt && fail "$bad: exit 0"
    else
      "$conv" -i:flac /dev/stdin -o "$bad.wav" -overwrite <"$bad.flac" >/dev/null 2>err.txt &&
        fail "$bad stdin: exit 0"
    fi
    grep -q "File read error!" err.txt || fail "$bad $source: $(cat err.txt)"
    frames=$(soxi -s "$bad.wav")
    [ "$frames" -gt 0 ] || fail "$bad $source: nothing kept"
    cmp -s <(raw "$bad.wav") <(raw long.wav | head -c $((frames * 4))) || fail "$bad $source: kept frames differ"
  done
  echo "ok $bad: $frames frames kept, then File read error!"
done

# Not FLAC at all, or nothing: the input cannot be opened.
for bad in long.wav /dev/null missing.flac; do
  "$conv" -i:flac "$bad" -o x.wav -overwrite >/dev/null 2>err.txt && fail "$bad accepted"
  grep -q "Cannot open input!" err.txt || fail "$bad: $(cat err.txt)"
done
"$conv" -i:flac /dev/stdin -o x.wav -overwrite </dev/null >/dev/null 2>err.txt && fail "empty stdin accepted"
grep -q "Cannot open input!" err.txt || fail "empty stdin: $(cat err.txt)"
echo "ok non-FLAC inputs are refused"
