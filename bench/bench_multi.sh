#!/usr/bin/env bash
# The multi-file tools against sox doing the same job, on 10-minute stereo
# 16-bit 44.1 kHz WAVE files (BENCH_MINUTES changes the length), in one run:
#   SnBlend of two files        sox -m
#   SnBundle of two mono files  sox -M
#   SnChain of two files        sox a.wav b.wav
#   SnUnbundle of a stereo file two sox ... remix N runs
# Prints the best wall and CPU time of three runs of each and their ratios
# (target: at most 1.0).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${SN_BIN:-$here/build/bin}
minutes=${BENCH_MINUTES:-10}
for tool in SnBlend SnBundle SnChain SnUnbundle; do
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

s=$((minutes * 60))
sox -n -r 44100 -b 16 -c 2 a.wav synth "$s" sine 440 sine 1000 noise gain -6
sox -n -r 44100 -b 16 -c 2 b.wav synth "$s" sine 300 sine 700 noise gain -6
sox -n -r 44100 -b 16 -c 1 m1.wav synth "$s" sine 440 noise gain -6
sox -n -r 44100 -b 16 -c 1 m2.wav synth "$s" sine 700 noise gain -6
echo "$minutes min stereo 16-bit 44.1 kHz; seconds, best of three"
printf '%-28s %7s %7s | %7s %7s | %5s %5s\n' "" "wall" "cpu" "sox wall" "cpu" "ratio" "cpu"
row "SnBlend / sox -m" "$bin/SnBlend -i:wav a.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D -m a.wav b.wav out.wav"
row "SnBundle / sox -M" "$bin/SnBundle -i:wav m1.wav -i:wav m2.wav -o:wav out.wav -overwrite" \
  "sox -D -M m1.wav m2.wav out.wav"
row "SnChain / sox a b" "$bin/SnChain -i:wav a.wav -i:wav b.wav -o:wav out.wav -overwrite" \
  "sox -D a.wav b.wav out.wav"
row "SnUnbundle / 2x remix" "$bin/SnUnbundle a.wav -o:wav l.wav -o:wav r.wav -overwrite" \
  "sox -D a.wav l.wav remix 1 && sox -D a.wav r.wav remix 2"
