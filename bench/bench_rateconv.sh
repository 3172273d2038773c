#!/usr/bin/env bash
# SnRateConv against sox's very-high-quality "rate -v" and libsamplerate's
# best sinc converter (through bench_rateconv_tool), 44.1 to 48 kHz and
# 96 to 44.1 kHz.
#
# Speed: stereo 16-bit and 24-bit files of 3 s, 30 s and 10 minutes (a
# tone and pink noise), each converted by SnRateConv and by sox in the same
# run; printed are the wall and CPU (user + system) times, their ratios to
# sox and the peak memory of both. Targets: wall ratio at most 1.0 at 3 s
# and 30 s, at most 0.5 at 10 minutes with two or more cores; peak memory
# for 3 s at most twice sox's. The number of cores and the load of the
# machine are printed with the table: on a machine busy with other work the
# times vary by tens of percent from run to run, so every conversion runs
# BENCH_RUNS times (default 3) and the best wall time counts, the two
# programs taking turns.
#
# Quality (64-bit float files, measured with the suite's own FFT):
#   - stopband: highest spectral peak (dB against the -1 dBFS tone) away
#     from a 20 kHz tone (44.1 to 48: its image) or of a 30 kHz tone
#     (96 to 44.1: out of band, must vanish);
#   - THD+N of a 1 kHz tone at -1 dBFS;
#   - passband ripple: spread of the levels of tones from 20 Hz to 20 kHz.
# BENCH_MINUTES changes the length of the long file (default 10);
# BENCH_SKIP_QUALITY=1 prints the speed table only.
. "$(dirname "$0")/bench_common.bash"
runs=${BENCH_RUNS:-3}
tool=$bin/bench_rateconv_tool
bench_begin SnRateConv bench_rateconv_tool

# One run of a command: "wall cpu peak-KiB".
measure() {
  /usr/bin/time -f "%e %U %S %M" -o time.txt "$@" >/dev/null 2>&1
  awk '{printf "%.3f %.3f %d", $1, $2 + $3, $4}' time.txt
}

# The run with the best wall time of $runs runs of each of two commands,
# taking turns: sets ours and theirs to "wall cpu peak-KiB".
best_pair() {  # best_pair "OUR COMMAND" "PEER COMMAND"
  ours= theirs=
  local a b
  for ((i = 0; i < runs; ++i)); do
    a=$(measure bash -c "$1")
    b=$(measure bash -c "$2")
    if [ -z "$ours" ] || awk -v x="$a" -v y="$ours" 'BEGIN { split(x, p); split(y, q); exit !(p[1] < q[1]) }'; then ours=$a; fi
    if [ -z "$theirs" ] || awk -v x="$b" -v y="$theirs" 'BEGIN { split(x, p); split(y, q); exit !(p[1] < q[1]) }'; then theirs=$b; fi
  done
}

convert() {  # convert NAME IN OUT RATE
  case $1 in
    SnRateConv) "$bin/SnRateConv" "$2" -o "$3" -sro "$4" -bo F64 -overwrite >/dev/null ;;
    sox) sox -V1 -D "$2" -e floating-point -b 64 "$3" rate -v "$4" ;;
    libsamplerate) "$tool" src "$2" "$3" "$4" ;;
  esac
}

echo "cores: $(nproc)   load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)   best of $runs runs"
printf '%-14s %-7s %-7s | %-26s | %-26s | %s\n' "" "" "" "SnRateConv" "sox" "ratio SnRateConv / sox"
printf '%-14s %-7s %-7s | %8s %8s %8s | %8s %8s %8s | %6s %6s %6s\n' pair length depth \
  "wall s" "cpu s" "MiB" "wall s" "cpu s" "MiB" wall cpu memory
for pair in "44100 48000" "96000 44100"; do
  read -r in out <<<"$pair"
  for length in 3 30 $((minutes * 60)); do
    for depth in 16 24; do
      sox -D -q -r "$in" -c 2 -n -b "$depth" speed.wav synth "$length" sine 1000 pinknoise vol -6dB
      best_pair "exec '$bin/SnRateConv' speed.wav -o ours.wav -sro $out -overwrite" \
        "exec sox -D -q speed.wav theirs.wav rate -v $out"
      read -r ow oc om <<<"$ours"
      read -r tw tc tm <<<"$theirs"
      label=$length\ s
      [ "$length" -lt 60 ] || label="$((length / 60)) min"
      printf '%-14s %-7s %-7s | %8.3f %8.3f %8.1f | %8.3f %8.3f %8.1f | %6.2f %6.2f %6.2f\n' \
        "$in->$out" "$label" "$depth-bit" "$ow" "$oc" "$(awk -v m="$om" 'BEGIN { print m / 1024 }')" \
        "$tw" "$tc" "$(awk -v m="$tm" 'BEGIN { print m / 1024 }')" \
        "$(awk -v a="$ow" -v b="$tw" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
        "$(awk -v a="$oc" -v b="$tc" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
        "$(awk -v a="$om" -v b="$tm" 'BEGIN { print (b > 0 ? a / b : 0) }')"
    done
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f speed.wav ours.wav theirs.wav
[ "${BENCH_SKIP_QUALITY:-0}" = 1 ] && exit 0

echo
freqs=(20 100 1000 5000 10000 15000 19000 20000)
printf '%-14s %-14s %13s %9s %12s\n' pair converter "stopband dB" "THD+N dB" "ripple dB"
for pair in "44100 48000 20000" "96000 44100 30000"; do
  read -r in out stopfreq <<<"$pair"
  "$tool" tone "$in" 1000 4 -1 tone1k.wav
  "$tool" tone "$in" "$stopfreq" 4 -1 stop.wav
  for f in "${freqs[@]}"; do "$tool" tone "$in" "$f" 4 -1 "pass$f.wav"; done
  for name in sox SnRateConv libsamplerate; do
    convert "$name" tone1k.wav out1k.wav "$out"
    thdn=$("$tool" thdn out1k.wav 1000)
    convert "$name" stop.wav outstop.wav "$out"
    if [ "$in" -lt "$out" ]; then
      stop=$("$tool" stopband outstop.wav "$stopfreq" -1)
    else
      stop=$("$tool" stopband outstop.wav 0 -1)
    fi
    levels=()
    for f in "${freqs[@]}"; do
      convert "$name" "pass$f.wav" outpass.wav "$out"
      levels+=("$("$tool" level outpass.wav "$f")")
    done
    ripple=$(printf '%s\n' "${levels[@]}" | awk 'NR == 1 { lo = hi = $1 } { if ($1 < lo) lo = $1; if ($1 > hi) hi = $1 } END { printf "%.2e", hi - lo }')
    # An output without any trace of the tone measures as "silent".
    stop=$(awk -v s="$stop" 'BEGIN { print (s < -300 ? "silent" : s) }')
    printf '%-14s %-14s %13s %9s %12s\n' "$in->$out" "$name" "$stop" "$thdn" "$ripple"
  done
done
