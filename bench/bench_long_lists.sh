#!/usr/bin/env bash
# Long number lists on the command line: a 1 s stereo copy by SnRateConv
# with a "-a" or "-dc" list, and SnSquash with a "-compress" curve, of 20,000
# and 32,000 values, against the same run without the list. A list is parsed
# in time that grows with its length, and values beyond the channels cost
# nothing per frame; the curve is walked per frame, so a long one costs in
# proportion to its length and the audio's.
#   bench/bench_long_lists.sh [build dir]   (default: SN_BIN, else build/bin)
. "$(dirname "$0")/bench_common.bash"
[ $# -eq 0 ] || bin=$(realpath -m "$1/bin")
bench_begin SnRateConv SnSquash
sox -D -q -r 44100 -c 2 -b 16 -n in.wav synth 1 sine 440 vol 0.5

list() { /usr/bin/python3 -c "import sys; print(':'.join([sys.argv[2]] * int(sys.argv[1])))" "$@"; }
line() {
  local label=$1 wall cpu
  shift
  read -r wall cpu <<<"$(best "$@")"
  printf '%-34s %6.2f s wall %6.2f s cpu\n' "$label" "$wall" "$cpu"
}
line "SnRateConv, no list" "$bin/SnRateConv" in.wav out.wav -overwrite
line "SnSquash, default curve" "$bin/SnSquash" in.wav out.wav -overwrite
for n in 20000 32000; do
  line "SnRateConv -a, $n values" "$bin/SnRateConv" in.wav out.wav -overwrite -a "$(list "$n" 1)"
  line "SnRateConv -dc, $n values" "$bin/SnRateConv" in.wav out.wav -overwrite -dc "$(list "$n" 0)"
  line "SnSquash -compress, $n values" "$bin/SnSquash" in.wav out.wav -overwrite \
    -compress "$(list "$n" 1)"
done
