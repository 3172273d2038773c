#!/usr/bin/env bash
# The shaping tools against sox doing the same job, on a 10-minute stereo
# 16-bit 44.1 kHz WAVE file (BENCH_MINUTES changes the length), in one run:
#   SnDownmix                 sox remix -
#   SnWiden -w 2              sox remix with the same 2x2 matrix
#   SnQuadrature (1024 taps)  the same job in sox: the input delayed by 1023
#                             frames merged with its hilbert -n 2047 (the
#                             same span of 2047 frames, 1024 taps that are
#                             not zero) into four channels; and hilbert alone
#                             on the two channels
#   SnRateConv -a 0.5         sox vol 0.5 (the plain gain copy)
# Prints the best wall and CPU time of three runs of each and their ratios
# (target: at most 1.0). With BENCH_BEFORE set to the bin directory of an
# earlier build, its SnRateConv runs the gain copy too (the copy before a
# change of the frame loop).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${SN_BIN:-$here/build/bin}
minutes=${BENCH_MINUTES:-10}
for tool in SnDownmix SnWiden SnQuadrature SnRateConv; do
  [ -x "$bin/$tool" ] || { echo "missing $bin/$tool: build first" >&2; exit 1; }
done
command -v sox >/dev/null || { echo "sox is needed" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# best "COMMAND" -> "wall cpu" (the run with the best wall time of three;
# the CPU time includes the command's child processes)
best() {
  local result=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o t.txt bash -c "$1" >/dev/null 2>&1
    local line
    line=$(awk '{printf "%.2f %.2f", $1, $2 + $3}' t.txt)
    if [ -z "$result" ] || awk -v a="$line" -v b="$result" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      result=$line
    fi
  done
  echo "$result"
}

row() {  # row LABEL "SONITRA COMMAND" "SOX COMMAND"
  local sn sx snw snc sxw sxc
  sn=$(best "$2")
  sx=$(best "$3")
  read -r snw snc <<<"$sn"
  read -r sxw sxc <<<"$sx"
  printf '%-28s %7.2f %7.2f | %7.2f %7.2f | %5.2f %5.2f\n' "$1" "$snw" "$snc" "$sxw" "$sxc" \
    "$(awk -v a="$snw" -v b="$sxw" 'BEGIN{print (b > 0 ? a / b : 0)}')" \
    "$(awk -v a="$snc" -v b="$sxc" 'BEGIN{print (b > 0 ? a / b : 0)}')"
}

sox -n -r 44100 -b 16 -c 2 in.wav synth "$((minutes * 60))" sine 440 sine 1000 noise gain -6
frames=$(soxi -s in.wav)
echo "$minutes min stereo 16-bit 44.1 kHz; seconds, best of three"
printf '%-28s %7s %7s | %7s %7s | %5s %5s\n' "" "wall" "cpu" "sox wall" "cpu" "ratio" "cpu"
row "SnDownmix / remix -" "$bin/SnDownmix in.wav -o out.wav -overwrite" \
  "sox -D in.wav out.wav remix -"
row "SnWiden -w 2 / remix" "$bin/SnWiden in.wav -o out.wav -w 2 -overwrite" \
  "sox -D in.wav out.wav remix 1v0.75,2v-0.25 2v0.75,1v-0.25"
row "SnQuadrature / same job" "$bin/SnQuadrature in.wav -o out.wav -overwrite" \
  "sox -D -M '|sox in.wav -p delay 1023s 1023s' '|sox in.wav -p hilbert -n 2047' out.wav trim 0 ${frames}s"
row "SnQuadrature / hilbert" "$bin/SnQuadrature in.wav -o out.wav -overwrite" \
  "sox -D in.wav out.wav hilbert -n 2047"
row "SnRateConv -a 0.5 / vol" "$bin/SnRateConv in.wav -o out.wav -a 0.5 -overwrite" \
  "sox -D in.wav out.wav vol 0.5"
if [ -n "${BENCH_BEFORE:-}" ]; then
  row "earlier SnRateConv / vol" "$BENCH_BEFORE/SnRateConv in.wav -o out.wav -a 0.5 -overwrite" \
    "sox -D in.wav out.wav vol 0.5"
fi
