#!/usr/bin/env bash
# SnSincRate converts pairs of channels on libsamplerate states of their
# own; this checks that its output is the very output of one state for all the
# channels (bench_sincrate_lib, the library called directly in the blocks
# the tool uses), byte for byte: both write 32-bit float samples, the
# library's values exactly. Cases: 1, 2, 3 and 6 channels; every converter
# type; rates up, down and far down; inputs of a few frames, of exactly
# three blocks of 16384 frames and of half a minute. Prints one line per
# case and exits 1 when any differ.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnSincRate bench_sincrate_lib

# The samples of a WAVE file's data chunk, to standard output.
data() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(b):
    tag, size = b[pos:pos + 4], struct.unpack("<I", b[pos + 4:pos + 8])[0]
    if tag == b"data":
        sys.stdout.buffer.write(b[pos + 8:pos + 8 + size])
        break
    pos += 8 + size + (size & 1)
PY
}

failed=0
check() {  # check CHANNELS FRAMES RATE TYPE
  local name=in_$1_$2.wav
  [ -f "$name" ] || sox -D -q -r 44100 -c "$1" -n -b 16 "$name" synth "$2s" pinknoise vol 0.3 \
    synth "$2s" sine mix 1000-3000 vol 0.8
  "$bin/SnSincRate" "$name" ours.wav -sro "$3" -contype "$4" -bo F32 -overwrite >/dev/null
  "$bin/bench_sincrate_lib" "$name" lib.wav "$3" "$4" f32
  local verdict=same
  cmp -s <(data ours.wav) <(data lib.wav) || { verdict=DIFFERENT; failed=1; }
  printf '%d channels, %8d frames, 44100 -> %6d Hz, converter %d: %s (%d bytes)\n' \
    "$1" "$(soxi -s "$name")" "$3" "$4" "$verdict" "$(data ours.wav | wc -c)"
}

for channels in 1 2 3 6; do
  for type in 0 1 2 3 4; do check "$channels" 49152 48000 "$type"; done
  check "$channels" 1000 48000 0
  check "$channels" 49152 8000 0
  check "$channels" 49152 96000 2
  check "$channels" 49147 22050 1
  check "$channels" 1323000 48000 0
done
exit "$failed"
