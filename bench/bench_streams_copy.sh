#!/usr/bin/env bash
# Equal-rate copy with gain: SnRateConv "-a 0.5" against "sox vol 0.5" on a
# 10-minute stereo 16-bit 44.1 kHz WAVE file (BENCH_MINUTES changes the
# length). Prints wall and CPU times, their ratio (target: at most 1.0) and
# the peak memory of both, which must not grow with the file: a second run
# on a file of a fifth of the length shows it.
. "$(dirname "$0")/bench_common.bash"
bench_begin SnRateConv

# run NAME -> "wall cpu maxrss_kb" (best wall of three runs)
run() {
  local best=""
  for _ in 1 2 3; do
    case $1 in
      SnRateConv) /usr/bin/time -f "%e %U %S %M" -o t.txt "$bin/SnRateConv" in.wav -o out.wav -a 0.5 -overwrite >/dev/null 2>&1 ;;
      sox) /usr/bin/time -f "%e %U %S %M" -o t.txt sox -D in.wav out.wav vol 0.5 ;;
    esac
    local line
    line=$(awk '{printf "%.2f %.2f %d", $1, $2 + $3, $4}' t.txt)
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      best=$line
    fi
  done
  echo "$best"
}

measure() {  # measure MINUTES
  sox -n -r 44100 -b 16 -c 2 in.wav synth "$(($1 * 60))" sine 440 sine 1000 gain -3
  sn=$(run SnRateConv)
  sx=$(run sox)
  read -r snw snc snm <<<"$sn"
  read -r sxw sxc sxm <<<"$sx"
  printf '%2d min: SnRateConv %6.2f s wall %6.2f s cpu %6d KiB | sox %6.2f s wall %6.2f s cpu %6d KiB | ratio wall %.2f cpu %.2f\n' \
    "$1" "$snw" "$snc" "$snm" "$sxw" "$sxc" "$sxm" \
    "$(awk -v a="$snw" -v b="$sxw" 'BEGIN{print (b > 0 ? a / b : 0)}')" \
    "$(awk -v a="$snc" -v b="$sxc" 'BEGIN{print (b > 0 ? a / b : 0)}')"
}

short=$(( minutes / 5 > 0 ? minutes / 5 : 1 ))
measure "$short"
measure "$minutes"
