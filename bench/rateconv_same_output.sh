#!/usr/bin/env bash
# Checks that two builds of SnRateConv write the same conversions: run
# before and after a change to the converter, with the earlier binary kept
# aside.
#   bench/rateconv_same_output.sh OLD_SnRateConv NEW_SnRateConv
# Integer outputs must be byte-identical; float outputs may differ by the
# rounding of a reordered sum, at most 2e-15 on signals of amplitude 0.5
# (F32 outputs: plus the one step of float rounding that such a difference
# can flip, which near a zero crossing is far finer than 2e-15 anyway).
# The table covers up and down pairs of every oversampling factor, 16, 24,
# F32 and F64 outputs, 1 to 6 channels, offset and gain, inputs from a few
# frames to several blocks, and the end of input at every block boundary.
. "$(dirname "$0")/bench_common.bash"
old=$(realpath "$1")
new=$(realpath "$2")
bench_begin
mkdir old new

# Largest difference between two float WAVE files of the same layout, or
# "length" when they hold different numbers of samples. 32-bit samples are
# each rounded from a double: two doubles d apart can round one float step
# apart, so that step is taken off their difference.
cat >diff.py <<'EOF'
import math, struct, sys
from array import array
def samples(path):
    d = open(path, 'rb').read()
    pos, fmt = 12, None
    while pos + 8 <= len(d):
        tag, size = d[pos:pos + 4], struct.unpack('<I', d[pos + 4:pos + 8])[0]
        body = d[pos + 8:pos + 8 + size]
        if tag == b'fmt ':
            bits = struct.unpack('<H', body[14:16])[0]
        elif tag == b'data':
            a = array('d' if bits == 64 else 'f')
            a.frombytes(body[:len(body) // a.itemsize * a.itemsize])
            return a
        pos += 8 + size + (size & 1)
def step(x, y):  # spacing of 32-bit floats at the larger of x and y
    e = math.frexp(max(abs(x), abs(y)))[1]
    return math.ldexp(1.0, max(e - 24, -149))
a, b = samples(sys.argv[1]), samples(sys.argv[2])
single = a.typecode == 'f'
d = (max(abs(x - y) - step(x, y), 0.0) if single and x != y else abs(x - y) for x, y in zip(a, b))
print('length' if len(a) != len(b) else max(d, default=0.0))
EOF

fails=0
cases=0
run() {  # run NAME INPUT RATE DEPTH [extra options...]
  local name=$1 input=$2 rate=$3 depth=$4
  shift 4
  local source=("../$input") feed=
  case $input in
    *.raw) source=(-i:raw "../$input") ;;
    *.flac) source=(-i:flac "../$input") ;;
    # A FIFO fed from the raw file of the same name: a length not known.
    *.fifo) source=(-i:raw "../$input") feed=${input%.fifo}.raw ;;
  esac
  # The same output name for both: the tools print it.
  [ -z "$feed" ] || { timeout 120 cat "$feed" >"$input" & }
  (cd old && "$old" "${source[@]}" -o out.wav -sro "$rate" -bo "$depth" "$@" >../old.txt 2>&1 || true)
  [ -z "$feed" ] || { wait || true; timeout 120 cat "$feed" >"$input" & }
  (cd new && "$new" "${source[@]}" -o out.wav -sro "$rate" -bo "$depth" "$@" >../new.txt 2>&1 || true)
  [ -z "$feed" ] || wait || true
  cases=$((cases + 1))
  if ! cmp -s old.txt new.txt; then
    echo "FAIL $name: messages differ"
    fails=$((fails + 1))
    return
  fi
  case $depth in
    F32 | F64)
      local d
      d=$(python3 diff.py old/out.wav new/out.wav)
      if [ "$d" = length ] || awk -v d="$d" 'BEGIN { exit !(d > 2e-15) }'; then
        echo "FAIL $name: largest difference $d"
        fails=$((fails + 1))
      fi
      ;;
    *)
      if ! cmp -s old/out.wav new/out.wav; then
        echo "FAIL $name: bytes differ"
        fails=$((fails + 1))
      fi
      ;;
  esac
  rm -f old/out.wav new/out.wav
}

# Inputs: two tones and noise at amplitude 0.5 (noise with a fixed seed).
# Channels take the types in turn. sox reads a length of 0 as "endless",
# so the empty input is a trimmed one.
make_input() {  # make_input FILE RATE CHANNELS BITS FRAMES
  sox -D -q -R -r "$2" -c "$3" -n -b "$4" "$1" synth "$(( $5 > 0 ? $5 : 1 ))s" \
    sine 1000 whitenoise sine 440 vol 0.5
  if [ "$5" = 0 ]; then sox "$1" empty.wav trim 0 0 && mv empty.wav "$1"; fi
}

pairs="44100:48000 48000:44100 96000:44100 44100:96000 32000:48000 48000:32000 8000:44100
       44100:11025 22050:44100 44100:22050 44101:44100 44100:88200"
for pair in $pairs; do
  in=${pair%:*}
  out=${pair#*:}
  for ch in 1 2; do
    make_input "in_${in}_$ch.wav" "$in" "$ch" 16 $((in * 3 / 2))
    for depth in 16 24 F32 F64; do run "${in}_${out}_${ch}_$depth" "in_${in}_$ch.wav" "$out" "$depth"; done
  done
done

# Several channels, a 24-bit input, offset and gain.
make_input in6.wav 44100 6 24 30000
for depth in 24 F64; do
  run "six_up_$depth" in6.wav 48000 "$depth"
  run "six_down_$depth" in6.wav 22050 "$depth"
  run "six_dc_gain_$depth" in6.wav 96000 "$depth" -dc 0.01 -a 0.7
done
make_input in3.wav 48000 3 16 20000
run three_down in3.wav 44100 16
run three_up in3.wav 96000 F32

# Lengths: empty, a few frames, and inputs ending near block boundaries of
# every plan (several blocks long).
for frames in 0 1 7 1000 20000 65536 131071 131072 200000 600000; do
  make_input "len_$frames.wav" 44100 2 16 "$frames"
  run "len_${frames}_up" "len_$frames.wav" 48000 16
  run "len_${frames}_down" "len_$frames.wav" 32000 F64
done
make_input long.wav 96000 2 24 2000000
run long_down long.wav 44100 24
run long_down_f long.wav 48000 F32
run long_up long.wav 192000 24

# The benchmark's files (3 and 30 seconds, stereo 24-bit), inputs whose
# length comes from a raw file's size and from a FLAC header, and one whose
# length is not known.
for seconds in 3 30; do
  make_input "up_$seconds.wav" 44100 2 24 $((44100 * seconds))
  make_input "down_$seconds.wav" 96000 2 24 $((96000 * seconds))
  for depth in 24 F64; do
    run "bench_up_${seconds}_$depth" "up_$seconds.wav" 48000 "$depth"
    run "bench_down_${seconds}_$depth" "down_$seconds.wav" 44100 "$depth"
  done
done
sox up_3.wav -t raw up_3.raw
run raw_up up_3.raw 48000 24 -sr 44100 -c 2 -bi 24
mkfifo up_3.fifo
run fifo_up up_3.fifo 48000 F64 -sr 44100 -c 2 -bi 24
# (flac warns of the "fact" chunk sox adds to this WAVE file.)
if flac -s -o down_3.flac down_3.wav 2>/dev/null; then
  run flac_down down_3.flac 44100 16
else
  echo "FAIL flac_down: flac cannot encode the input"
  fails=$((fails + 1))
fi

# A refused pair prints the same lines.
run refused in_44100_1.wav 44107 16

echo "$cases cases, $fails failed"
[ "$fails" = 0 ]
