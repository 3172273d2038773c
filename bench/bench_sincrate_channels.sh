#!/usr/bin/env bash
# SnSincRate's channels on states of two against one state for all
# channels (bench_sincrate_lib: the library called directly, in the same
# blocks) and against sox rate -v, 44.1 to 48 kHz on 10 minutes (or
# BENCH_MINUTES) of 16-bit audio with 1, 2 and 6 channels. The three take
# turns BENCH_RUNS times (default 3); printed are the medians of the wall
# and CPU times and the ratios of SnSincRate's wall time to the others',
# with the cores and the load. Targets: stereo at most 0.55 of the one-state
# run, 6 channels at most 0.25.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnSincRate bench_sincrate_lib
runs=${BENCH_RUNS:-3}
seconds=$((minutes * 60))

measure() {
  /usr/bin/time -f "%e %U %S" -o time.txt bash -c "$1" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
  awk '{printf "%.3f %.3f", $1, $2 + $3}' time.txt
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

echo "cores: $(nproc)   load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)   median of $runs"
printf '%-9s | %15s | %15s | %15s | %9s %9s | %5s\n' "" "SnSincRate" "one state" "sox rate -v" "ours /" "ours /" ""
printf '%-9s | %7s %7s | %7s %7s | %7s %7s | %9s %9s | %5s\n' channels wall cpu wall cpu wall cpu "1 state" sox load
for channels in 1 2 6; do
  remix=$(seq -s ' ' 1 "$channels" | awk '{for (i = 1; i <= NF; ++i) printf "%d ", (i - 1) % 2 + 1}')
  sox -D -q -r 44100 -c 2 -n -b 16 two.wav synth "$seconds" pinknoise vol 0.25 synth "$seconds" sine mix 1000 vol 0.5
  sox -D -q two.wav in.wav remix $remix
  load=$(cut -d' ' -f1 /proc/loadavg)
  ow=() oc=() lw=() lc=() sw=() sc=()
  for ((i = 0; i < runs; ++i)); do
    read -r w c <<<"$(measure "'$bin/SnSincRate' in.wav ours.wav -sro 48000 -overwrite")"; ow+=("$w"); oc+=("$c")
    read -r w c <<<"$(measure "'$bin/bench_sincrate_lib' in.wav lib.wav 48000")"; lw+=("$w"); lc+=("$c")
    read -r w c <<<"$(measure "sox -D in.wav sox.wav rate -v 48000")"; sw+=("$w"); sc+=("$c")
  done
  m() { printf '%s\n' "$@" | median; }
  a=$(m "${ow[@]}") b=$(m "${lw[@]}") s=$(m "${sw[@]}")
  printf '%-9s | %7.2f %7.2f | %7.2f %7.2f | %7.2f %7.2f | %9.2f %9.2f | %5s\n' "$channels" \
    "$a" "$(m "${oc[@]}")" "$b" "$(m "${lc[@]}")" "$s" "$(m "${sc[@]}")" \
    "$(awk -v x="$a" -v y="$b" 'BEGIN{print x / y}')" "$(awk -v x="$a" -v y="$s" 'BEGIN{print x / y}')" "$load"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
