#!/usr/bin/env bash
# SnRateConv against sox's very-high-quality "rate -v" and libsamplerate's
# best sinc converter (through bench_rateconv_tool), 44.1 to 48 kHz and
# 96 to 44.1 kHz:
#   - CPU time (user + system) converting a 10-minute stereo 16-bit file,
#     and its ratio to sox (at most 1.0 is the target);
#   - stopband: highest spectral peak (dB against the -1 dBFS tone) away
#     from a 20 kHz tone (44.1 to 48: its image) or of a 30 kHz tone
#     (96 to 44.1: out of band, must vanish);
#   - THD+N of a 1 kHz tone at -1 dBFS;
#   - passband ripple: spread of the levels of tones from 20 Hz to 20 kHz.
# Quality runs use 64-bit float files; every figure is measured with the
# suite's own FFT. BENCH_MINUTES shortens the timed file. On a machine
# busy with other work CPU times vary by tens of percent from run to run:
# sox and SnRateConv are timed BENCH_RUNS times (default 3) and the least
# time counts (libsamplerate, far slower, once).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${SN_BIN:-$here/build/bin}
minutes=${BENCH_MINUTES:-10}
runs=${BENCH_RUNS:-3}
tool=$bin/bench_rateconv_tool
for p in "$bin/SnRateConv" "$tool"; do
  [ -x "$p" ] || { echo "missing $p: build first" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

cpu() {  # seconds of user + system time of a command
  /usr/bin/time -f "%U %S" -o time.txt "$@" >/dev/null 2>&1
  awk '{printf "%.2f", $1 + $2}' time.txt
}

least() {  # the least CPU time of $runs runs of a command
  local best= t
  for ((i = 0; i < runs; ++i)); do
    t=$(cpu "$@")
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  echo "$best"
}

convert() {  # convert NAME IN OUT RATE
  case $1 in
    SnRateConv) "$bin/SnRateConv" "$2" -o "$3" -sro "$4" -bo F64 -overwrite >/dev/null ;;
    sox) sox -V1 -D "$2" -e floating-point -b 64 "$3" rate -v "$4" ;;
    libsamplerate) "$tool" src "$2" "$3" "$4" ;;
  esac
}

freqs=(20 100 1000 5000 10000 15000 19000 20000)
printf '%-14s %-14s %8s %7s %13s %9s %12s\n' pair converter "cpu s" ratio "stopband dB" "THD+N dB" "ripple dB"
for pair in "44100 48000 20000" "96000 44100 30000"; do
  read -r in out stopfreq <<<"$pair"
  sox -D -q -r "$in" -c 2 -n -b 16 long.wav synth "$minutes:00" sine 1000 pinknoise vol -6dB
  "$tool" tone "$in" 1000 4 -1 tone1k.wav
  "$tool" tone "$in" "$stopfreq" 4 -1 stop.wav
  for f in "${freqs[@]}"; do "$tool" tone "$in" "$f" 4 -1 "pass$f.wav"; done
  soxcpu=
  for name in sox SnRateConv libsamplerate; do
    case $name in
      SnRateConv) t=$(least "$bin/SnRateConv" long.wav -o timed.wav -sro "$out" -overwrite) ;;
      sox) t=$(least sox -D -q long.wav timed.wav rate -v "$out") ;;
      libsamplerate) t=$(cpu "$tool" src long.wav timed.wav "$out") ;;
    esac
    [ -n "$soxcpu" ] || soxcpu=$t
    ratio=$(awk -v a="$t" -v b="$soxcpu" 'BEGIN { printf "%.2f", a / b }')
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
    printf '%-14s %-14s %8s %7s %13s %9s %12s\n' "$in->$out" "$name" "$t" "$ratio" "$stop" "$thdn" "$ripple"
  done
done
