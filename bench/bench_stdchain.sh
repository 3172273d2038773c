#!/usr/bin/env bash
# A chain of two tools over the standard streams against sox's WAVE pipe on
# 10 minutes of 16-bit stereo at 44.1 kHz, in one run:
#   SnRateConv in.wav -stdout | SnRateConv -stdin -o out.wav
#   sox in.wav -t wav - | sox -t wav - out.wav
# and each side of the chain alone, as protocol text per second: the writer
# into /dev/null, the reader from the text in a file (page cache) into a raw
# /dev/null output. Targets: the chain within 3x of sox, each side at least
# 1.5 GB/s. Times are the best wall time of $BENCH_RUNS runs (default 3).
#   bench/bench_stdchain.sh [build dir]   (default: SN_BIN, else build/bin)
. "$(dirname "$0")/bench_common.bash"
[ $# -eq 0 ] || bin=$(realpath -m "$1/bin")
bench_begin SnRateConv
conv=$bin/SnRateConv

sox -D -q -r 44100 -c 2 -b 16 -n in.wav synth 600 whitenoise vol 0.5
"$conv" in.wav -stdout >text.txt
bytes=$(stat -c %s text.txt)

# Both chains must carry every sample.
"$conv" in.wav -stdout | "$conv" -stdin -o ours.wav >/dev/null
sox in.wav -t wav - | sox -t wav - sox.wav
cmp -s <(sox in.wav -t raw -) <(sox ours.wav -t raw -) || { echo "standard-stream chain changed the samples"; exit 1; }
cmp -s <(sox in.wav -t raw -) <(sox sox.wav -t raw -) || { echo "sox chain changed the samples"; exit 1; }

read -r write_wall _ <<<"$(best bash -c "'$conv' in.wav -stdout >/dev/null")"
read -r read_wall _ <<<"$(best bash -c "'$conv' -stdin -o:raw /dev/null -overwrite <text.txt")"
read -r chain_wall chain_cpu <<<"$(best bash -c "'$conv' in.wav -stdout | '$conv' -stdin -o ours.wav -overwrite")"
read -r sox_wall sox_cpu <<<"$(best bash -c "sox in.wav -t wav - | sox -t wav - sox.wav")"

rate() { awk -v b="$bytes" -v t="$1" 'BEGIN{printf "%.2f", (t > 0 ? b / t / 1e9 : 0)}'; }
printf 'protocol text of 10 min stereo 16-bit 44.1 kHz: %d bytes; %d cores, load %s\n' \
  "$bytes" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)"
printf 'writer  SnRateConv in.wav -stdout         %6.2f s  %5s GB/s (target >= 1.5)\n' "$write_wall" "$(rate "$write_wall")"
printf 'reader  SnRateConv -stdin -o:raw ...      %6.2f s  %5s GB/s (target >= 1.5)\n' "$read_wall" "$(rate "$read_wall")"
printf 'chain   -stdout | -stdin -o out.wav       %6.2f s wall %6.2f s cpu\n' "$chain_wall" "$chain_cpu"
printf 'sox     -t wav - | sox -t wav - out.wav   %6.2f s wall %6.2f s cpu\n' "$sox_wall" "$sox_cpu"
printf 'ratio chain / sox: wall %.2f cpu %.2f (target <= 3)\n' \
  "$(awk -v a="$chain_wall" -v b="$sox_wall" 'BEGIN{print (b > 0 ? a / b : 0)}')" \
  "$(awk -v a="$chain_cpu" -v b="$sox_cpu" 'BEGIN{print (b > 0 ? a / b : 0)}')"
